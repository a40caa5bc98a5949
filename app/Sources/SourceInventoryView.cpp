/*
 * Draws the source groups of the current discovery report as a paged list of panels, with search,
 * filter and sort controls above them. User input goes through a setter into state_, and refresh
 * then filters, groups and pages the report's items anew and builds fresh panels for the current
 * page. Model signals lead straight to refresh, except the start of a load, which updates the
 * banner alone. Which group is open is kept in state_ by its source, so it outlasts the panels
 * that a refresh replaces.
 */
#include "app/Sources/SourceInventoryView.h"

#include "ContextCore/Support/ByteCountFormat.h"
#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/ContextDocumentPreviewSheet.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/ListScreenScaffold.h"
#include "app/Shell/PaginatedContextFiles.h"
#include "app/Shell/ReflowRow.h"
#include "app/Shell/RefreshBannerSlot.h"
#include "app/Shell/ScreenHeader.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SearchField.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Shell/WrapWhenNarrowLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AIContextFileSort;
using ContextCore::AIContextItem;
using ContextCore::AIContextKind;
using ContextCore::AIContextProvider;
using ContextCore::AIContextScope;

namespace {

// Value and label are both the text from toString, the same text filteredItems compares a choice
// with. A label changed for display must leave the value as it is, or the filter would match
// nothing. The "All" entry comes first and lets every item through.
template <typename E> QList<ContextChoice<QString>> rawValueChoices()
{
    QList<ContextChoice<QString>> choices {{SourceInventoryState::allChoice(), SourceInventoryState::allChoice()}};
    for (E value : ContextCore::allCases<E>()) {
        const QString raw = fromUtf8(ContextCore::toString(value));
        choices.push_back({raw, raw});
    }
    return choices;
}

// Gives refresh an lvalue to bind its reference to when there is no report. A temporary in that
// conditional expression would make the other branch copy the report's whole item list.
const std::vector<AIContextItem>& noItems()
{
    static const std::vector<AIContextItem> empty;
    return empty;
}

} // namespace

SourceInventoryView::SourceInventoryView(FerrowindModel* model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("sourceInventory"));
    scaffold_ = new ListScreenScaffold(this,
        {.header = new ScreenHeader(QStringLiteral("Raw evidence"), QStringLiteral("Where context definitions live"),
             QStringLiteral("These are discovery groups, not separate skill stores. One physical file can have "
                            "several agent exposures."),
             ContextDoodleTopic::sources, false, false),
            .addControls = [this](QVBoxLayout* column) { buildControls(column); },
            .listName = QStringLiteral("sourceGroups"),
            .page = {[this] { return static_cast<std::int64_t>(state_.page()); },
                [this](const std::int64_t& page) { setPage(static_cast<int>(page)); }},
            .pageSize = SourceInventoryState::pageSize,
            .pageNoun = QStringLiteral("sources")});

    connect(&model_->context(), &ContextModel::discoveryReportChanged, this, &SourceInventoryView::refresh);
    // The empty notice has a different title during a load, so the end of a load needs a redraw
    // even if the report stayed the same.
    connect(&model_->context(), &ContextModel::isLoadingChanged, this, &SourceInventoryView::refresh);
    connect(&model_->context(), &ContextModel::loadStartedChanged, this, &SourceInventoryView::refreshBanner);
    // refresh writes to counts_ and direction_, so buildControls must have run through the
    // scaffold by now.
    refresh();
}

void SourceInventoryView::buildControls(QVBoxLayout* column)
{
    search_ = new SearchField(QStringLiteral("Search files, paths, or sources"), 240, 360);
    search_->setObjectName(QStringLiteral("sourceSearch"));
    // setSearch returns false for text equal to the stored search, which spares rebuilding the
    // rows.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (state_.setSearch(text))
            refresh();
    });

    auto* filters = new QWidget;
    auto* filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(8);
    // Builds one filter menu on a pair of state accessors. The setters passed in are the view's
    // own, not those of state_, so a choice in the menu also redraws the list.
    const auto addMenu
        = [&](const QString& title, auto get, auto set, QList<ContextChoice<QString>> choices, int width) {
              auto* menu = new ContextChoiceMenu<QString>(
                  title, Binding<QString> {get, set}, std::move(choices), width, filters);
              menu->setObjectName(title);
              // The filter menus and the sort menu are different template types, so each is kept
              // as a closure that refreshMenus can call alike. The pointer is captured by value
              // because the local variable ends with this call.
              menuRefreshers_.push_back([menu] { menu->refresh(); });
              filterRow->addWidget(menu);
          };
    addMenu(
        QStringLiteral("Agent"), [this] { return state_.provider(); }, [this](const QString& v) { setProvider(v); },
        rawValueChoices<AIContextProvider>(), 140);
    addMenu(
        QStringLiteral("Kind"), [this] { return state_.kind(); }, [this](const QString& v) { setKind(v); },
        rawValueChoices<AIContextKind>(), 135);
    addMenu(
        QStringLiteral("Scope"), [this] { return state_.scope(); }, [this](const QString& v) { setScope(v); },
        rawValueChoices<AIContextScope>(), 135);
    filterRow->addStretch(1);
    column->addWidget(new ReflowRow(search_, filters, {.wide = 10, .narrow = 8}));

    auto* sortControls = new QWidget;
    auto* sortRow = new QHBoxLayout(sortControls);
    sortRow->setContentsMargins(0, 0, 0, 0);
    sortRow->setSpacing(8);
    QList<ContextChoice<AIContextFileSort>> sortChoices;
    for (AIContextFileSort sort : ContextCore::allCases<AIContextFileSort>())
        sortChoices.push_back({sort, fromUtf8(ContextCore::toString(sort))});
    // Built separately because addMenu handles QString choices, while this one carries the enum
    // value itself and uses the text for its label.
    auto* sortMenu = new ContextChoiceMenu<AIContextFileSort>(QStringLiteral("Sort"),
        Binding<AIContextFileSort> {
            [this] { return state_.sort(); }, [this](const AIContextFileSort& value) { setSort(value); }},
        sortChoices, 155, sortControls);
    sortMenu->setObjectName(QStringLiteral("Sort"));
    menuRefreshers_.push_back([sortMenu] { sortMenu->refresh(); });
    sortRow->addWidget(sortMenu);
    direction_ = new FerrowindButton(QStringLiteral("arrow.up"), QStringLiteral("Ascending"), {}, sortControls);
    direction_->setObjectName(QStringLiteral("direction"));
    connect(direction_, &QAbstractButton::clicked, this, &SourceInventoryView::toggleAscending);
    sortRow->addWidget(direction_);

    counts_ = new WrapWhenNarrowLabel;
    counts_->setFont(textFont(TextStyle::caption));
    setTextColor(counts_, FerrowindTheme::muted());
    counts_->setObjectName(QStringLiteral("inventoryCount"));
    counts_->setToolTip(
        QStringLiteral("Physical-file counts collapse resolved links. Cached versions remain separate."));
    column->addWidget(new ReflowRow(sortControls, counts_, {.wide = 10, .narrow = 8, .flexibleGap = 8}));
}

// The state decides whether anything changed: choosing the current value again keeps the page and
// the open group and skips the redraw. A real change has already returned the state to page 0 and
// closed the group when refresh runs. The kind, scope and sort setters follow the same pattern.
void SourceInventoryView::setProvider(const QString& value)
{
    if (state_.setProvider(value))
        refresh();
}

void SourceInventoryView::setKind(const QString& value)
{
    if (state_.setKind(value))
        refresh();
}

void SourceInventoryView::setScope(const QString& value)
{
    if (state_.setScope(value))
        refresh();
}

void SourceInventoryView::setSort(AIContextFileSort value)
{
    if (state_.setSort(value))
        refresh();
}

void SourceInventoryView::toggleAscending()
{
    // Flipping the value is a change by definition, so the result needs no check. The page and the
    // open group are reset as with the other setters.
    state_.setAscending(!state_.ascending());
    refresh();
}

void SourceInventoryView::setPage(int page)
{
    if (state_.setPage(page))
        refresh();
}

void SourceInventoryView::toggleGroup(const std::string& source)
{
    state_.toggle(source);
    refresh();
}

void SourceInventoryView::preview(const AIContextItem& item)
{
    previewItem_ = item;
    sheet_ = ContextDocumentPreviewSheet::present(model_->jobs(), item, window());
    // Naming the view as context object ties the connection to its lifetime as well as to the
    // sheet's.
    if (sheet_)
        connect(sheet_, &QObject::destroyed, this, [this] { previewItem_.reset(); });
}

QList<QWidget*> SourceInventoryView::groupPanels() const
{
    return scaffold_->rows();
}

ContextPagination* SourceInventoryView::pagination() const
{
    return scaffold_->pagination();
}

// Brings the controls in line with state_, which can also be changed through the public setters
// without a click on a menu. The direction button has no binding, so its symbol and text are set
// here.
void SourceInventoryView::refreshMenus()
{
    for (const auto& refresher : menuRefreshers_)
        refresher();
    const bool ascending = state_.ascending();
    direction_->setSymbol(ascending ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down"));
    direction_->setText(ascending ? QStringLiteral("Ascending") : QStringLiteral("Descending"));
}

RefreshContinuityBanner* SourceInventoryView::banner() const
{
    return scaffold_->banner();
}

void SourceInventoryView::refreshBanner()
{
    scaffold_->bannerSlot()->update(*model_);
}

// Recomputes everything from the report and state_ on each call, with nothing cached between
// calls. It is the one place that fills the rows, so a method that changes state_ has to end here
// for the change to show.
void SourceInventoryView::refresh()
{
    const auto& report = model_->context().discoveryReport();
    const std::vector<AIContextItem>& items = report ? report->items : noItems();
    const std::vector<AIContextItem> filtered = state_.filteredItems(items);
    const std::vector<SourceGroup> groups = state_.groups(filtered);
    // Has to come before pageGroups below: when a filter leaves fewer pages, this moves page_ back
    // to the last one, and the rows are then cut from the right page.
    state_.groupCountChanged(static_cast<int>(groups.size()));

    // The counts cover everything that passed the filters, not just the current page. Three items
    // in two groups, two of them links to one file, read as 3 exposures, 2 physical files and 2
    // source groups.
    counts_->setText(SourceInventoryState::countsLine(static_cast<std::int64_t>(filtered.size()),
        SourceInventoryState::uniquePhysicalDocuments(filtered), static_cast<std::int64_t>(groups.size())));
    refreshMenus();
    refreshBanner();

    // The open group's file page survives a redraw that leaves its files as they were.
    std::optional<std::pair<std::string, std::int64_t>> openFilesPage;
    std::vector<std::string> openFileIDs;
    for (QWidget* panel : groupPanels())
        if (auto* files = panel->findChild<PaginatedContextFiles*>(QStringLiteral("groupFiles"))) {
            openFilesPage.emplace(panel->property("source").toString().toStdString(), files->page());
            for (const AIContextItem& file : files->items())
                openFileIDs.push_back(file.id);
        }

    scaffold_->clearRows();
    // The span refers to the local groups vector, which stays unchanged until the loop is done.
    for (const SourceGroup& group : state_.pageGroups(groups)) {
        QWidget* panel = groupPanel(group);
        scaffold_->addRow(panel);
        auto* files = panel->findChild<PaginatedContextFiles*>(QStringLiteral("groupFiles"));
        if (files && openFilesPage && openFilesPage->first == group.source) {
            std::vector<std::string> ids;
            for (const AIContextItem& file : group.items)
                ids.push_back(file.id);
            if (ids == openFileIDs)
                files->setPage(openFilesPage->second);
        }
    }

    // Tests all groups rather than the rows on the page. Without a report the list is empty too,
    // so the first load shows the discovering title.
    showEmptyNotice(groups.empty(),
        model_->context().isLoading() ? QStringLiteral("Discovering sources…") : QStringLiteral("No matching sources"));
    // The total counts groups, the unit of the pages, and not files.
    scaffold_->setTotal(static_cast<std::int64_t>(groups.size()));
}

ContentUnavailableView* SourceInventoryView::emptyNotice() const
{
    return scaffold_->emptyNotice();
}

// The title matters only when the notice is shown; otherwise an existing notice is cleared.
void SourceInventoryView::showEmptyNotice(bool shown, const QString& title)
{
    if (!shown) {
        scaffold_->clearEmptyNotice();
        return;
    }
    scaffold_->showEmptyNotice(title, QStringLiteral("doc.text.magnifyingglass"),
        QStringLiteral("Change the filters or add a custom discovery root in Diagnostics."));
}

// Builds the panel of one group: a clickable header with name, exposure count and size, and below
// it the file list if the group is open. The caller adds the returned panel to the scaffold.
QWidget* SourceInventoryView::groupPanel(const SourceGroup& group)
{
    // An empty optional equals no string, so with no open source each panel is closed. Sources are
    // unique among the groups, so at most one panel is open.
    const bool expanded = state_.expandedSource() == group.source;
    const QColor muted = FerrowindTheme::muted();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new HeaderButton(content);
    header->setObjectName(QStringLiteral("groupHeader"));
    header->row()->setSpacing(12);
    const QString source = displayName(group.source);
    const auto count = static_cast<qlonglong>(group.items.size());
    // The accessible name uses plain digits, while the visible label follows the locale: 1234
    // against 1,234 in US English.
    header->setAccessibleName(source + QStringLiteral(", ") + QString::number(count) + QStringLiteral(" exposures"));
    ShellAccessibility::setExpanded(header, expanded);
    auto* chevron = new SymbolView(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), muted,
        pixelSize(TextStyle::caption), header);
    chevron->setObjectName(QStringLiteral("chevron"));
    header->row()->addWidget(chevron, 0, Qt::AlignVCenter);
    header->row()->addWidget(
        new SymbolView(QStringLiteral("shippingbox.fill"), FerrowindTheme::blue(), pixelSize(TextStyle::body), header),
        0, Qt::AlignVCenter);
    auto* title = makeText(source, textFont(TextStyle::headline), FerrowindTheme::palette().foreground, header);
    title->setObjectName(QStringLiteral("groupSource"));
    header->row()->addWidget(title, 0, Qt::AlignVCenter);
    header->row()->addStretch(1);
    auto* exposures = makeText(
        QLocale().toString(count) + QStringLiteral(" exposures"), textFont(TextStyle::caption), muted, header);
    header->row()->addWidget(exposures, 0, Qt::AlignVCenter);
    // Sums exposures, not physical files: two links to one file, each with 4,000 logical bytes,
    // add 8,000 here although the counts line has them as one file.
    std::int64_t bytes = 0;
    for (const AIContextItem& item : group.items)
        bytes += item.logicalBytes;
    header->row()->addWidget(makeText(QString::fromStdString(ContextCore::ByteCountFormat::file(bytes)),
                                 textFont(TextStyle::caption), muted, header),
        0, Qt::AlignVCenter);
    // The handler needs its own copy, because group refers to a vector that is gone once refresh
    // returns.
    const std::string id = group.source;
    connect(header, &QAbstractButton::clicked, this, [this, id] { toggleGroup(id); });
    column->addWidget(header);

    if (expanded) {
        column->addSpacing(12);
        column->addWidget(ScreenScaffold::divider(content));
        auto* files = new PaginatedContextFiles(
            group.items, [this](const AIContextItem& item) { preview(item); }, content);
        // refresh looks the list up by this name. A closed panel has no such child, so the lookup
        // gives null there.
        files->setObjectName(QStringLiteral("groupFiles"));
        column->addWidget(files);
    }
    QWidget* panel = ScreenScaffold::panel(content, 18);
    panel->setObjectName(QStringLiteral("sourceGroup"));
    panel->setProperty("source", source);
    return panel;
}

} // namespace Ferrowind

#include "moc_SourceInventoryView.cpp"
