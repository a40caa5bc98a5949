/*
 * Builds the body of an unfolded project: estimate cards, an explanatory note and a list of
 * location blocks. The constructor lays out the fixed parts once and leaves one inner layout that
 * is filled again on each change of folding. The folding state is a single optional location id,
 * so at most one id is open at a time. A block reads that id only while it is being made, which is
 * why a change rebuilds the whole list. Header clicks come back through the toggle, and file rows
 * receive the caller's preview callback.
 */
#include "app/Sources/ProjectDetail.h"

#include "app/Shell/AdaptiveGridLayout.h"
#include "app/Shell/ContextFileRow.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/LocalizedText.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Sources/AgentLoadCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AIContextItem;
using ContextCore::AIContextProjectLocation;
using ContextCore::AIContextProjectLocationScope;
using ContextCore::AIContextProvider;

namespace {

// Joins the names in the order given, with no dot before the first or after the last; an empty
// list gives an empty string.
QString providerNames(const std::vector<AIContextProvider>& providers)
{
    QStringList names;
    for (AIContextProvider provider : providers)
        names.push_back(fromUtf8(ContextCore::toString(provider)));
    return names.join(QStringLiteral(" · "));
}

// The rounded, faintly raised background of one location.
class LocationBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints the shape itself, so the child labels and rows lie on top of it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = FerrowindTheme::raised();
        // Scales the theme colour's own alpha instead of replacing it: a theme alpha of 0.8
        // becomes 0.8 * 0.45 = 0.36, and an opaque colour becomes 0.45.
        fill.setAlphaF(fill.alphaF() * 0.45f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, fill);
    }
};

} // namespace

// Keeps its own copy of the project, because the location blocks are built from it again long
// after the caller's reference may be gone. The loads and the callback are moved into members, so
// the body must read loads_ and not the emptied parameter.
ProjectDetail::ProjectDetail(const ContextCore::AIContextProject& project,
    std::vector<ContextCore::AIContextFolderRanking> loads, Preview preview, QWidget* parent)
    : QWidget(parent)
    , project_(project)
    , loads_(std::move(loads))
    , preview_(std::move(preview))
{
    const QColor foreground = FerrowindTheme::palette().foreground;
    const QColor muted = FerrowindTheme::muted();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    column->addWidget(
        makeText(QStringLiteral("Agent startup estimates"), textFont(TextStyle::headline), foreground, this));
    // An empty list gets a sentence in place of the grid, so the headline above never stands over
    // nothing.
    if (loads_.empty()) {
        auto* none = makeText(QStringLiteral("No agent-specific instruction estimate is available for this directory."),
            textFont(TextStyle::caption), muted, this);
        none->setObjectName(QStringLiteral("noEstimate"));
        none->setWordWrap(true);
        column->addWidget(none);
    } else {
        auto* cards = new QWidget(this);
        cards->setObjectName(QStringLiteral("loadCards"));
        auto* grid = new AdaptiveGridLayout(210, QWIDGETSIZE_MAX, 10, 10, cards);
        grid->setContentsMargins(0, 0, 0, 0);
        for (const auto& load : loads_)
            grid->addWidget(new AgentLoadCard(load, cards));
        column->addWidget(cards);
    }
    auto* note
        = makeText(QStringLiteral("Estimates use four bytes per token and exclude skill bodies, which usually load on "
                                  "demand. Rules, tools, memory, and conversation history can add more; this is not "
                                  "a live prompt measurement."),
            textFont(TextStyle::caption2), muted, this);
    note->setWordWrap(true);
    column->addWidget(note);

    column->addWidget(
        makeText(QStringLiteral("Attributed locations"), textFont(TextStyle::headline), foreground, this));
    // The blocks get a widget and layout of their own, so that a rebuild can empty that layout
    // without touching the cards, the note or the headlines.
    auto* locations = new QWidget(this);
    locations_ = new QVBoxLayout(locations);
    locations_->setContentsMargins(0, 0, 0, 0);
    locations_->setSpacing(16);
    column->addWidget(locations);
    // No location is open yet, so this first pass builds the blocks folded. A caller that wants
    // one open calls setExpandedLocation afterwards.
    rebuildLocations();
}

void ProjectDetail::toggleLocation(const std::string& locationID)
{
    // Comparing an empty optional with a string is false, so with nothing open the else branch
    // runs. With "a" open, passing "a" closes it, while passing "b" closes "a" and opens "b" in
    // one step.
    if (expandedLocation_ == locationID)
        expandedLocation_.reset();
    else
        expandedLocation_ = locationID;
    rebuildLocations();
}

void ProjectDetail::setExpandedLocation(const std::optional<std::string>& locationID)
{
    // Two empty optionals compare equal, so passing "none" while nothing is open costs no rebuild.
    // An id that matches no location is stored all the same and leaves the blocks folded.
    if (expandedLocation_ == locationID)
        return;
    expandedLocation_ = locationID;
    rebuildLocations();
}

void ProjectDetail::rebuildLocations()
{
    // The old blocks include the header whose click may have led here and is still being
    // delivered, so they must not be destroyed on the spot.
    ScreenScaffold::removeWidgetsLater(locations_);
    for (const AIContextProjectLocation& location : project_.locations)
        locations_->addWidget(locationBlock(location));
}

QWidget* ProjectDetail::locationBlock(const AIContextProjectLocation& location)
{
    const bool expanded = expandedLocation_ == location.id;
    const QColor muted = FerrowindTheme::muted();
    // The parent is the widget that carries locations_, not this detail, so the block belongs to
    // the same widget as the layout it is added to.
    auto* block = new LocationBlock(locations_->parentWidget());
    block->setObjectName(QStringLiteral("location"));
    block->setProperty("locationID", QString::fromStdString(location.id));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(0);

    auto* header = new HeaderButton(block);
    header->setObjectName(QStringLiteral("locationHeader"));
    header->setAccessibleName(displayName(location.path));
    header->row()->setContentsMargins(0, 9, 0, 9);
    header->row()->setSpacing(10);
    auto* chevron = new SymbolView(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
        FerrowindTheme::palette().foreground, pixelSize(TextStyle::caption), header);
    chevron->setObjectName(QStringLiteral("chevron"));
    chevron->setFrameWidth(12);
    header->row()->addWidget(chevron, 0, Qt::AlignVCenter);

    auto* scope = makeText(
        scopeWord(location.scope), textFont(TextStyle::caption2, QFont::Bold), scopeColor(location.scope), header);
    scope->setFixedWidth(64);
    header->row()->addWidget(scope, 0, Qt::AlignVCenter);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    auto* path = new SelectableLabel(displayName(location.path), header);
    path->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    setTextColor(path, FerrowindTheme::palette().foreground);
    path->setElideMode(Qt::ElideMiddle);
    // Part of the header: a click folds or unfolds instead of selecting.
    path->setTextInteractionFlags(Qt::NoTextInteraction);
    // With the Ignored policy the path's text width doesn't count in the layout's size hint: a
    // long path elides in the middle instead of widening the page. The stretch of 1 given to these
    // lines hands them the width left over by the fixed parts.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(path);
    lines->addWidget(makeText(providerNames(location.providers), textFont(TextStyle::caption2), muted, header));
    header->row()->addLayout(lines, 1);

    auto* count = makeText(QString::number(location.items.size()) + QStringLiteral(" files"),
        textFont(TextStyle::caption), FerrowindTheme::palette().foreground, header);
    header->row()->addWidget(count, 0, Qt::AlignVCenter);
    // The callback holds its own copy of the id, so it depends on neither the location reference
    // nor its place in the vector.
    const std::string id = location.id;
    connect(header, &QAbstractButton::clicked, this, [this, id] { toggleLocation(id); });
    column->addWidget(header);

    // File rows exist only for the open location; a folded block holds nothing below its header.
    if (expanded) {
        column->addWidget(ScreenScaffold::divider(block));
        for (std::size_t index = 0; index < location.items.size(); ++index) {
            const AIContextItem& item = location.items[index];
            column->addWidget(new ContextFileRow(item, preview_, block));
            // Dividers go between rows and not after the last one: three files get two, a single
            // file gets none.
            if (index + 1 < location.items.size())
                column->addWidget(ScreenScaffold::divider(block));
        }
    }
    return block;
}

QString ProjectDetail::scopeWord(AIContextProjectLocationScope scope)
{
    return fromUtf8(ContextCore::toString(scope));
}

QColor ProjectDetail::scopeColor(AIContextProjectLocationScope scope)
{
    // There is no default case, so a compiler can warn when a new scope is added without a colour.
    // The return after the switch covers a value outside the enumerators.
    switch (scope) {
    case AIContextProjectLocationScope::project:
        return FerrowindTheme::mint();
    case AIContextProjectLocationScope::inherited:
        return FerrowindTheme::blue();
    case AIContextProjectLocationScope::global:
        return FerrowindTheme::amber();
    case AIContextProjectLocationScope::installed:
        return FerrowindTheme::muted();
    }
    return FerrowindTheme::muted();
}

} // namespace Ferrowind

#include "moc_ProjectDetail.cpp"
