/*
 * Draws the folders that hold skills, one page at a time, and lets a folder open into the routes
 * that lead to its stored files. SkillLocationMap::build turns the records into locations and
 * duplicate ids; the rows are drawn from these together with the paging and the set of open ids.
 * The methods that change any of this finish in rebuild(), which drops the rows and makes new
 * ones, so a row widget holds no state of its own. Routes are looked up in records_, so the
 * records and the locations built from them have to be replaced together.
 */
#include "app/Skills/SkillLocationMapView.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Skills/SkillsLedgerLayout.h"

#include "ContextCore/Skills/SkillInventoryAnswers.h"
#include "ContextCore/Skills/SkillOwnership.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace Ferrowind {

using ContextCore::AIContextScope;
using ContextCore::SkillExposure;
using ContextCore::SkillRecord;
using SkillLocationMap::Location;
using SkillLocationMap::Route;

namespace {

// A selectable label is constructed from its text alone, so font and colour are set afterwards for
// both kinds; for the plain kind this repeats what makeText() was given.
QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color, bool selectable = false)
{
    QLabel* label = selectable ? new SelectableLabel(text) : makeText(text, font, color);
    label->setFont(font);
    setTextColor(label, color);
    label->setWordWrap(true);
    // This replaces the whole set of flags, so text can be selected with the mouse but not by
    // keyboard, whatever the label started with.
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// The heading, hints and paging row are made once here, from top to bottom; later changes only
// refill rows_. The map is built last because rebuild() writes to empty_, pagingRow_, both buttons
// and pageLabel_, so they all have to exist by then.
SkillLocationMapView::SkillLocationMapView(
    std::vector<SkillRecord> records, OnSelect onSelect, OnReviewCopies onReviewCopies, QWidget* parent)
    : Panel(16, parent)
    , records_(std::move(records))
    , onSelect_(std::move(onSelect))
    , onReviewCopies_(std::move(onReviewCopies))
{
    setObjectName(QStringLiteral("skillLocationMap"));
    // The card aligns its content to the top at the content's size hint, and Qt then never gives it
    // more than that hint even when wrapped or stacked lines need more: fill the card instead.
    contentLayout()->setAlignment(Qt::AlignLeft);
    QVBoxLayout* column = contentLayout();
    column->setSpacing(12);
    column->addWidget(makeText(QStringLiteral("Where these skills come from"), textFont(TextStyle::headline),
        FerrowindTheme::palette().foreground, this));
    column->addWidget(wrappingText(QStringLiteral("Expand a folder to trace its entries to stored files. Linked "
                                                  "routes can share one source; they are not extra copies."),
        textFont(TextStyle::caption), FerrowindTheme::muted()));
    empty_ = wrappingText(QStringLiteral("No skill locations found in this scan. Add a search location from More."),
        textFont(TextStyle::caption), FerrowindTheme::palette().foreground);
    empty_->setObjectName(QStringLiteral("mapEmpty"));
    column->addWidget(empty_);
    // The rows get a container and layout of their own, so rebuild() can empty that layout without
    // touching the texts and the paging row around it.
    auto* rows = new QWidget(this);
    rows_ = new QVBoxLayout(rows);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(12);
    column->addWidget(rows);

    pagingRow_ = new QWidget(this);
    pagingRow_->setObjectName(QStringLiteral("mapPaging"));
    auto* paging = new QHBoxLayout(pagingRow_);
    paging->setContentsMargins(0, 0, 0, 0);
    paging->setSpacing(10);
    previous_ = new FerrowindButton(QStringLiteral("Previous locations"), {}, pagingRow_);
    connect(previous_, &QAbstractButton::clicked, this, &SkillLocationMapView::previousPage);
    paging->addWidget(previous_);
    pageLabel_ = makeText({}, textFont(TextStyle::caption), FerrowindTheme::palette().foreground, pagingRow_);
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    paging->addWidget(pageLabel_);
    next_ = new FerrowindButton(QStringLiteral("Next locations"), {}, pagingRow_);
    connect(next_, &QAbstractButton::clicked, this, &SkillLocationMapView::nextPage);
    paging->addWidget(next_);
    paging->addStretch(1);
    column->addWidget(pagingRow_);

    column->addWidget(wrappingText(QStringLiteral("Scope follows the folder selector above. Unknown folders, caches "
                                                  "outside this scope and unreadable locations are not implied to be "
                                                  "empty."),
        textFont(TextStyle::caption2), FerrowindTheme::muted()));
    // build() reads the member, not the constructor's parameter, which was moved from in the
    // initialiser list. Both halves are then moved out of the local map, which is not used again.
    SkillLocationMap::Map map = SkillLocationMap::build(records_);
    locations_ = std::move(map.locations);
    duplicateIDs_ = std::move(map.duplicateIDs);
    rebuild();
}

void SkillLocationMapView::setRecords(std::vector<SkillRecord> records)
{
    // Compared by value, and before the move below empties the argument. An equal list keeps the
    // page, the route limits and the widgets on screen.
    if (records == records_)
        return;
    records_ = std::move(records);
    SkillLocationMap::Map map = SkillLocationMap::build(records_);
    locations_ = std::move(map.locations);
    duplicateIDs_ = std::move(map.duplicateIDs);
    // The page number and the route limits belonged to the old locations. They are reset before
    // rebuild(), which reads the page straight away.
    paging_.reset();
    rebuild();
}

// The pointers are good only until the next rebuild(), which replaces the rows. A layout item
// without a widget, such as a spacer, gives null here and is skipped.
QList<QWidget*> SkillLocationMapView::locationRows() const
{
    QList<QWidget*> rows;
    for (int index = 0; index < rows_->count(); ++index) {
        if (QWidget* row = rows_->itemAt(index)->widget())
            rows.push_back(row);
    }
    return rows;
}

void SkillLocationMapView::setLocationOpen(const std::string& locationID, bool open)
{
    // Each branch makes the change and also tells whether there was one: insert().second is false
    // for an id already present, and erase() returns 0 for one that is absent. Opening a folder
    // that is already open therefore returns without a rebuild.
    if (open ? !open_.insert(locationID).second : open_.erase(locationID) == 0)
        return;
    rebuild();
}

bool SkillLocationMapView::isLocationOpen(const std::string& locationID) const
{
    return open_.contains(locationID);
}

void SkillLocationMapView::showMoreRoutes(const std::string& locationID)
{
    // The new limit is kept in paging_ under the folder's id; locationContent() reads it back
    // through routeLimit() when the row is made again.
    paging_.showMore(locationID);
    rebuild();
}

void SkillLocationMapView::previousPage()
{
    // Paging itself decides whether there is a page to go to. Comparing the number before and
    // after means that a call which moves nowhere leaves the open folders and the widgets alone.
    const int before = paging_.page();
    paging_.previous();
    if (paging_.page() != before) {
        open_.clear();
        rebuild();
    }
}

void SkillLocationMapView::nextPage()
{
    const int before = paging_.page();
    paging_.next(locations_.size());
    if (paging_.page() != before) {
        // Folders are closed when their page is left, so coming back to it finds them closed.
        open_.clear();
        rebuild();
    }
}

void SkillLocationMapView::rebuild()
{
    // A folder's header and its button for more entries both lead here while they are still
    // delivering their click, so the old rows must outlive this call. Deleting them at once would
    // destroy the sender and the id captured in its handler.
    ScreenScaffold::removeWidgetsLater(rows_);
    empty_->setVisible(locations_.empty());
    // The range is half open: end is one past the last location drawn.
    const std::size_t first = SkillLocationMap::pageStart(paging_.page(), locations_.size());
    const std::size_t end = SkillLocationMap::pageEnd(paging_.page(), locations_.size());
    for (std::size_t index = first; index < end; ++index)
        rows_->addWidget(locationRow(locations_[index]));
    // Exactly one full page still hides the paging row; it takes one location more to show it.
    const bool paged = locations_.size() > static_cast<std::size_t>(SkillLocationMap::locationsPerPage);
    pagingRow_->setVisible(paged);
    previous_->setEnabled(SkillLocationMap::hasPreviousPage(paging_.page()));
    next_->setEnabled(SkillLocationMap::hasNextPage(paging_.page(), locations_.size()));
    // Pages count from zero inside, so the first of three reads "1 / 3".
    pageLabel_->setText(QString::number(paging_.page() + 1) + QStringLiteral(" / ")
        + QString::number(SkillLocationMap::pageCount(locations_.size())));
}

// Builds one folder: a header that is there in either state, and the content below it only while
// the folder is open. The row has no parent until rebuild() adds it to the layout.
QWidget* SkillLocationMapView::locationRow(const Location& location)
{
    const bool open = open_.contains(location.id);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("locationRow"));
    row->setProperty("locationID", QString::fromStdString(location.id));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new HeaderButton(row);
    header->setObjectName(QStringLiteral("locationHeader"));
    header->row()->setSpacing(8);
    // The path can wrap over several lines, so the chevron is held at the first line rather than
    // centred on the block.
    header->row()->setAlignment(Qt::AlignTop);
    auto* chevron = new SymbolView(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
        FerrowindTheme::muted(), pixelSize(TextStyle::caption), header);
    chevron->setFrameWidth(12);
    header->row()->addWidget(chevron, 0, Qt::AlignTop);
    auto* label = new QVBoxLayout;
    label->setSpacing(4);
    // The shortened path is for reading and for the accessible name; state and callbacks go by the
    // raw id.
    const QString shownPath = displayPath(location.id);
    auto* path = wrappingText(shownPath, textFont(TextStyle::callout, std::nullopt, FontDesign::monospaced),
        FerrowindTheme::palette().foreground);
    path->setObjectName(QStringLiteral("locationPath"));
    label->addWidget(path);
    const std::set<std::string> sources = SkillLocationMap::sourceIDs(location, records_);
    auto* counts = makeText(fromUtf8(SkillLocationMap::locationCounts(location, records_)),
        textFont(TextStyle::caption), FerrowindTheme::muted());
    counts->setObjectName(QStringLiteral("locationCounts"));
    label->addWidget(counts);
    // Counts this folder's sources that are also in duplicateIDs_. With sources a, b, c and
    // duplicates b, c, d the result is 2.
    const auto copies = static_cast<int>(std::count_if(
        sources.begin(), sources.end(), [this](const std::string& id) { return duplicateIDs_.contains(id); }));
    if (copies > 0) {
        auto* warning = makeText(QStringLiteral("Matching instructions elsewhere: ") + QString::number(copies)
                + QStringLiteral(" sources · review before merging"),
            textFont(TextStyle::caption), FerrowindTheme::amber());
        warning->setObjectName(QStringLiteral("matchingElsewhere"));
        label->addWidget(warning);
    }
    header->row()->addLayout(label, 1);
    header->setAccessibleName(shownPath);
    // The id is copied because location refers into locations_, which setRecords() replaces.
    // Whether the folder is open is looked up at the time of the click.
    connect(header, &QAbstractButton::clicked, this,
        [this, id = location.id] { setLocationOpen(id, !open_.contains(id)); });
    column->addWidget(header);
    if (open) {
        column->addSpacing(8);
        column->addWidget(locationContent(location));
    }
    column->addSpacing(12);
    column->addWidget(ScreenScaffold::divider(row));
    return row;
}

// Made only for an open folder: the buttons that act on all its sources come first, then as many
// routes as its limit allows.
QWidget* SkillLocationMapView::locationContent(const Location& location)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("locationContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 0, 0);
    column->setSpacing(10);
    const std::set<std::string> sources = SkillLocationMap::sourceIDs(location, records_);
    auto* show = new FerrowindButton(
        QStringLiteral("Show these ") + QString::number(sources.size()) + QStringLiteral(" sources in the library"), {},
        content);
    show->setObjectName(QStringLiteral("showSources"));
    // The handler keeps its own copy of the ids. The test matters because calling an empty
    // std::function throws.
    connect(show, &QAbstractButton::clicked, this, [this, id = location.id, sources] {
        if (onSelect_)
            onSelect_(fromUtf8(id), sources);
    });
    column->addWidget(show, 0, Qt::AlignLeft);
    // The lookup gets this folder's ids and the full record list, so the copies it reports are not
    // limited to this folder's routes. With no match there is no button.
    const std::set<std::string> matching = ContextCore::SkillInventoryAnswers::matchingCopyIDs(sources, records_);
    if (!matching.empty()) {
        auto* compare = new FerrowindButton(QStringLiteral("Compare matching copies across locations (")
                + QString::number(matching.size()) + QStringLiteral(" sources)"),
            {}, content);
        compare->setObjectName(QStringLiteral("compareCopies"));
        connect(compare, &QAbstractButton::clicked, this, [this, matching] {
            if (onReviewCopies_)
                onReviewCopies_(matching);
        });
        column->addWidget(compare, 0, Qt::AlignLeft);
    }
    const int limit = paging_.routeLimit(location.id);
    // With 20 routes and a limit of 8, 8 rows are made and the button below says 12 remaining;
    // with 5 routes all are shown and the button is left out.
    const auto shown = std::min<std::size_t>(location.routes.size(), static_cast<std::size_t>(limit));
    for (std::size_t index = 0; index < shown; ++index)
        column->addWidget(routeRow(location.routes[index]));
    if (location.routes.size() > shown) {
        auto* more = new FerrowindButton(QStringLiteral("Show more entries (")
                + QString::number(location.routes.size() - shown) + QStringLiteral(" remaining)"),
            {}, content);
        more->setObjectName(QStringLiteral("showMore"));
        connect(more, &QAbstractButton::clicked, this, [this, id = location.id] { showMoreRoutes(id); });
        column->addWidget(more, 0, Qt::AlignLeft);
    }
    return content;
}

// Resolves the route to its record and exposure, then lays out name, origin, agents and path. Both
// are needed only while the row is built, since the labels are given finished text.
QWidget* SkillLocationMapView::routeRow(const Route& route)
{
    const SkillRecord& skill = SkillLocationMap::skill(route, records_);
    const SkillExposure& exposure = SkillLocationMap::exposure(route, records_);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("routeRow"));
    row->setProperty("routeID", fromUtf8(SkillLocationMap::routeID(route, records_)));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    const QFont caption2 = textFont(TextStyle::caption2);
    const QFont monospaced = textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced);
    auto* name = wrappingText(displayName(skill.name), textFont(TextStyle::caption, QFont::DemiBold),
        FerrowindTheme::palette().foreground, true);
    name->setObjectName(QStringLiteral("routeName"));
    column->addWidget(name);
    const QString scope
        = exposure.scope == AIContextScope::project ? QStringLiteral("Project") : QStringLiteral("Global");
    auto* origin = wrappingText(scope + QStringLiteral(" · ") + displayText(exposure.provider) + QStringLiteral(" · ")
            + displayText(ContextCore::classifySkillOwnership(skill.id)),
        caption2, FerrowindTheme::muted(), true);
    origin->setObjectName(QStringLiteral("routeOrigin"));
    column->addWidget(origin);
    QStringList agents;
    // The agents are those of the whole skill, not of this route, so two routes to one skill list
    // the same names.
    for (ContextCore::AgentRuntime runtime : skill.exposedRuntimes())
        agents.push_back(SkillsLedgerLayout::agentName(runtime));
    auto* available = wrappingText(QStringLiteral("Available to: ")
            + (agents.isEmpty() ? QStringLiteral("no known agent") : agents.join(QStringLiteral(", "))),
        caption2, FerrowindTheme::muted(), true);
    available->setObjectName(QStringLiteral("routeAgents"));
    column->addWidget(available);
    auto* logical = wrappingText(displayPath(exposure.logicalPath), monospaced, FerrowindTheme::muted(), true);
    logical->setObjectName(QStringLiteral("routePath"));
    column->addWidget(logical);
    // The stored paths are compared, not their shortened display forms. When they are equal the
    // path above already names the file, and a second line would repeat it.
    if (exposure.logicalPath != exposure.resolvedPath) {
        auto* target = new QHBoxLayout;
        target->setSpacing(5);
        target->addWidget(new SymbolView(QStringLiteral("arrow.turn.down.right"), FerrowindTheme::blue(),
                              pixelSize(TextStyle::caption2)),
            0, Qt::AlignTop);
        auto* resolved = wrappingText(displayPath(exposure.resolvedPath), monospaced, FerrowindTheme::blue(), true);
        resolved->setObjectName(QStringLiteral("routeTarget"));
        target->addWidget(resolved, 1);
        column->addLayout(target);
    }
    return row;
}

} // namespace Ferrowind

#include "moc_SkillLocationMapView.cpp"
