/*
 * Keeps one snapshot of plugin evidence and redraws the screen from it. The constructor builds the
 * lasting widgets, then starts a scan; startScan() gathers its input from the model, runs the scan
 * as a background job and, on success, replaces snapshot_ and caches_ together. refresh() copies
 * state into the lasting widgets and ends in refreshContent(), which passes the snapshot through
 * the ledger and rebuilds the list and inspector. Control handlers change the ledger or the shared
 * model first and redraw afterwards. The coverage group is outside refresh(), so refreshCoverage()
 * has to be called whenever the snapshot changes.
 */
#include "app/Plugins/PluginInventoryView.h"

#include "ContextCore/Plugins/PluginCacheEvidence.h"
#include "ContextCore/Plugins/PluginInventory.h"
#include "ContextCore/Support/SupportFolder.h"
#include "app/Core/FerrowindModel.h"
#include "app/Plugins/PluginActionSheet.h"
#include "app/Plugins/PluginCountCopy.h"
#include "app/Plugins/PluginHistorySheet.h"
#include "app/Plugins/PluginInspector.h"
#include "app/Plugins/PluginLedgerView.h"
#include "app/Plugins/PluginPathRow.h"
#include "app/Plugins/PluginScrollColumn.h"
#include "app/Plugins/PluginText.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ReflowRow.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SearchField.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/Shell/WrapWhenNarrowLabel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::PluginCacheEvidence;
using ContextCore::PluginInventoryEntry;
using ContextCore::PluginInventorySnapshot;

namespace {

// Every field of every entry as scanned, except that the cached versions are compared as the action
// manager compares them: Claude Code's sessions coming and going are no change.
bool sameEvidence(const std::vector<PluginInventoryEntry>& before, const std::vector<PluginCacheEvidence>& beforeCaches,
    const std::vector<PluginInventoryEntry>& after, const std::vector<PluginCacheEvidence>& afterCaches)
{
    // The caches are compared as whole vectors, so their order counts as well as their content.
    if (before.size() != after.size() || beforeCaches != afterCaches)
        return false;
    // Takes the entry by value, so clearing the versions touches a copy and leaves the snapshot
    // intact. Without the clearing, a difference in the raw version data would count as a change
    // even when the cache evidence above is equal.
    const auto unversioned = [](PluginInventoryEntry entry) {
        entry.versions.clear();
        return entry;
    };
    // Entries are compared pairwise in scan order, each through the projection. The same entries
    // in another order therefore count as changed evidence.
    return std::ranges::equal(before, after, {}, unversioned, unversioned);
}

// Used for the column's margins and again, twice over, in contentWidth(). The two must agree, or
// the wide arrangement would be sized for space the column does not have.
constexpr int padding = 22;

QColor primary()
{
    return FerrowindTheme::palette().foreground;
}

QLabel* text(const QString& shown, const QFont& font, const QColor& color, const QString& name = {})
{
    QLabel* label = PluginText::label(shown, font, color);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// Returns nothing both when the dialog is dismissed and when it is accepted without a selection,
// so the caller has one "leave the folder alone" case to handle.
std::optional<QString> systemFolderChooser(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Inspect plugin settings for this folder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

// Wraps the inventory's scan so that its entry and time limits are filled in here and callers see
// just the four arguments of ScanFunction. A replacement given in the setup chooses its own
// limits.
PluginInventoryView::ScanFunction defaultScan()
{
    return [](const std::filesystem::path& home, const std::optional<std::filesystem::path>& folder,
               const std::vector<ContextCore::SkillRecord>& localSkills, std::stop_token stop) {
        return ContextCore::PluginInventory::scan(home, folder, localSkills,
            ContextCore::PluginInventory::defaultMaximumEntries, ContextCore::PluginInventory::defaultTimeoutSeconds,
            std::move(stop));
    };
}

} // namespace

// The snapshot is copied from the member setup_, since the parameter has already been moved from
// by then. setup_ keeps its own copy because startScan() tests that one to tell a fixed snapshot
// from a scanned one.
PluginInventoryView::PluginInventoryView(FerrowindModel& model, Setup setup, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , setup_(std::move(setup))
    , home_(QDir::homePath())
    , snapshot_(setup_.snapshot)
    , jobs_(BackgroundJobs::inside(model.jobs()))
{
    setObjectName(QStringLiteral("pluginInventory"));
    // Missing functions are filled in before anything can call them, so the rest of the class
    // invokes both without checking for an empty std::function.
    if (!setup_.chooseFolder)
        setup_.chooseFolder = systemFolderChooser;
    if (!setup_.scan)
        setup_.scan = defaultScan();
    const std::filesystem::path home = home_.toStdString();
    // Both sheets receive this same manager. Shared ownership lets work begun in a sheet hold on
    // to it after the screen has been destroyed.
    actionManager_
        = std::make_shared<ContextCore::PluginActionManager>(home, ContextCore::supportFolder(home) / "PluginHistory");

    // Also sets scroll_, which contentWidth() dereferences. It must therefore run before the first
    // refresh(), as must buildFixedParts(), whose labels and buttons refresh() uses without null
    // checks.
    QVBoxLayout* column = ScreenScaffold::scrollingColumn(this, 18, &scroll_);
    column->setContentsMargins(padding, padding, padding, padding);
    buildFixedParts(column);
    PluginScrollColumn::keepNaturalHeight(scroll_);

    // The explicit refresh() matters with a fixed snapshot: startScan() then returns at once, and
    // the scope label would otherwise keep showing the previous folder.
    connect(&model_.workingFolder(), &WorkingFolderModel::skillWorkingFolderChanged, this, [this] {
        refresh();
        startScan();
    });

    // The coverage group is hidden or filled here because refresh() does not touch it. The
    // refresh() that follows draws a fixed snapshot, for which startScan() does nothing.
    refreshCoverage();
    refresh();
    startScan();
}

// Both sheets are given window() rather than this widget, so they are deleted explicitly instead
// of relying on child ownership. Doing it in the destructor's body lets their destroyed handlers
// run while manage_ and historyOpen_ still exist. A sheet that has already gone leaves its
// QPointer null, and deleting null does nothing.
PluginInventoryView::~PluginInventoryView()
{
    // The sheets go with the screen. An apply they started runs on to its end without them.
    delete actionSheet_.data();
    delete historySheet_.data();
}

// Builds top to bottom the parts that live as long as the screen; later updates change just their
// text, visibility or enabled state. The exceptions are contentHost_, whose children
// refreshContent() replaces, and the coverage group, whose content refreshCoverage() replaces.
void PluginInventoryView::buildFixedParts(QVBoxLayout* column)
{
    // Header: titles, then the actions beside them when they fit.
    auto* titles = new QWidget;
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(5);
    titleColumn->addWidget(text(
        QStringLiteral("Plugins"), textFont(TextStyle::title2, QFont::Bold), primary(), QStringLiteral("screenTitle")));
    // Its preferred width is the whole line, so the header stacks before the line wraps.
    auto* subtitle = new WrapWhenNarrowLabel;
    subtitle->setText(QStringLiteral("Understand what each plugin adds. Review what you can remove."));
    subtitle->setFont(textFont(TextStyle::callout));
    setTextColor(subtitle, FerrowindTheme::muted());
    titleColumn->addWidget(subtitle);
    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    history_ = new FerrowindButton(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("History"));
    history_->setObjectName(QStringLiteral("history"));
    connect(history_, &QAbstractButton::clicked, this, &PluginInventoryView::openHistory);
    localSkills_ = new FerrowindButton(QStringLiteral("books.vertical"), QStringLiteral("Local skills"));
    localSkills_->setObjectName(QStringLiteral("localSkills"));
    connect(localSkills_, &QAbstractButton::clicked, this, &PluginInventoryView::showLocalSkills);
    recheck_ = new FerrowindButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Recheck"));
    recheck_->setObjectName(QStringLiteral("recheck"));
    connect(recheck_, &QAbstractButton::clicked, this, &PluginInventoryView::recheck);
    actionRow->addWidget(history_);
    actionRow->addWidget(localSkills_);
    actionRow->addWidget(recheck_);
    column->addWidget(
        new ReflowRow(titles, actions, {.wide = 10, .narrow = 12, .flexibleGap = 8, .naturalWidthWhenStacked = true}));

    // Scope.
    auto* scope = new QWidget;
    auto* scopeColumn = new QVBoxLayout(scope);
    scopeColumn->setContentsMargins(0, 0, 0, 0);
    scopeColumn->setSpacing(8);
    folderButton_ = new FerrowindButton(QStringLiteral("folder"), QStringLiteral("Folder"));
    folderButton_->setObjectName(QStringLiteral("folderButton"));
    folderMenu_ = new QMenu(this);
    folderMenu_->setObjectName(QStringLiteral("folderMenu"));
    // The menu is filled anew each time it is about to open, so it lists the projects the model
    // has at that moment.
    connect(folderMenu_, &QMenu::aboutToShow, this, [this] { folderMenu(); });
    folderButton_->setMenu(folderMenu_);
    scopeLabel_ = makeText({}, textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced), primary());
    scopeLabel_->setObjectName(QStringLiteral("scope"));
    scopeLabel_->setWordWrap(true);
    scopeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scopeColumn->addWidget(new ReflowRow(folderButton_, scopeLabel_, {.wide = 10, .narrow = 8}));
    scopeColumn->addWidget(text(QStringLiteral("Default Codex and Claude caches. Folder selection adds ancestor and "
                                               "local settings; explicit settings do not prove live loading."),
        textFont(TextStyle::caption), FerrowindTheme::muted()));
    column->addWidget(scope);

    // Summary.
    summaryBox_ = new QWidget;
    summaryBox_->setObjectName(QStringLiteral("summary"));
    auto* summaryColumn = new QVBoxLayout(summaryBox_);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(8);
    summary_ = text({}, textFont(TextStyle::headline), primary(), QStringLiteral("summaryCounts"));
    references_ = text({}, textFont(TextStyle::callout), FerrowindTheme::muted(), QStringLiteral("references"));
    summaryColumn->addWidget(summary_);
    summaryColumn->addWidget(references_);
    summaryColumn->addWidget(text(QStringLiteral("Unreferenced does not mean safe to delete. Plugin managers own "
                                                 "installation and removal."),
        textFont(TextStyle::caption), FerrowindTheme::amber()));
    // Sits inside the summary box, so it can appear only when there is a snapshot; refresh() then
    // shows it if that snapshot is partial.
    partial_ = text(QStringLiteral("Partial scan · inspect coverage below before relying on these counts."),
        textFont(TextStyle::caption), FerrowindTheme::amber(), QStringLiteral("partial"));
    summaryColumn->addWidget(partial_);
    column->addWidget(summaryBox_);

    progress_ = new QWidget;
    progress_->setObjectName(QStringLiteral("progress"));
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(8);
    progressRow->addWidget(new BusyIndicator(16));
    progressRow->addWidget(
        makeText(QStringLiteral("Reading plugin owners, versions and settings…"), textFont(TextStyle::body), primary()),
        1);
    column->addWidget(progress_);

    failureLabel_ = text({}, textFont(TextStyle::body), FerrowindTheme::coral(), QStringLiteral("failure"));
    column->addWidget(failureLabel_);
    noticeLabel_ = text({}, textFont(TextStyle::callout), FerrowindTheme::mint(), QStringLiteral("notice"));
    column->addWidget(noticeLabel_);

    // Filters.
    auto* filters = new QWidget;
    auto* filterColumn = new QVBoxLayout(filters);
    filterColumn->setContentsMargins(0, 0, 0, 0);
    filterColumn->setSpacing(10);
    search_ = new SearchField(QStringLiteral("Search plugins, marketplaces or capabilities"), 240, 16777215);
    search_->setObjectName(QStringLiteral("pluginSearch"));
    search_->setAccessibleName(QStringLiteral("Search plugins"));
    connect(search_, &QLineEdit::textChanged, this, &PluginInventoryView::setQuery);
    filterColumn->addWidget(search_);
    // An empty optional stands for no owner filter and is a choice in its own right, so "All
    // agents" goes through setOwner() like the named agents.
    QList<ContextChoice<std::optional<AgentRuntime>>> owners {{std::nullopt, QStringLiteral("All agents")}};
    for (AgentRuntime runtime : ContextCore::allCases<AgentRuntime>())
        owners.push_back({runtime, fromUtf8(ContextCore::toString(runtime))});
    // The picker holds no owner of its own here: it reads the ledger's and writes through
    // setOwner(), which keeps the ledger the single source for the filter.
    auto* picker = new ContextChoiceMenu<std::optional<AgentRuntime>>(QStringLiteral("Agent"),
        Binding<std::optional<AgentRuntime>> {
            [this] { return ledger_.owner(); }, [this](const std::optional<AgentRuntime>& value) { setOwner(value); }},
        owners, 200);
    picker->setObjectName(QStringLiteral("ownerPicker"));
    ownerPicker_ = picker;
    // ownerPicker_ is stored as a plain QWidget, which has no refresh() for the choices. The
    // closure keeps the concrete type, so setOwner() can update the picker without naming the
    // template.
    refreshOwnerPicker_ = [picker] { picker->refresh(); };
    review_ = new QCheckBox(QStringLiteral("Repeated versions or local overlap"));
    review_->setObjectName(QStringLiteral("reviewOnly"));
    review_->setFont(textFont(TextStyle::body));
    setTextColor(review_, primary());
    // The desktop style draws the box dark on the dark canvas; outline it in the theme's colours.
    review_->setStyleSheet(
        QStringLiteral("QCheckBox { spacing: 8px; }"
                       "QCheckBox::indicator { width: 13px; height: 13px; border-radius: 3px;"
                       " border: 1px solid %1; background: %2; }"
                       "QCheckBox::indicator:checked { border-color: %3; background: %3; }")
            .arg(FerrowindTheme::muted().name(), FerrowindTheme::raised().name(), FerrowindTheme::mint().name()));
    connect(review_, &QCheckBox::toggled, this, &PluginInventoryView::setReviewOnly);
    filterColumn->addWidget(new ReflowRow(picker, review_, {.wide = 16, .narrow = 8}));
    column->addWidget(filters);

    contentHost_ = new QWidget;
    contentHost_->setObjectName(QStringLiteral("pluginContent"));
    contentLayout_ = new QVBoxLayout(contentHost_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    contentLayout_->setSpacing(0);
    column->addWidget(contentHost_);

    coverage_ = new Disclosure(QStringLiteral("Scan coverage & evidence"));
    coverage_->setObjectName(QStringLiteral("coverage"));
    // Remembers whether the group is open, so refreshCoverage() can restore that after it swaps
    // the content.
    connect(coverage_, &Disclosure::expandedChanged, this, [this](bool open) { coverageOpen_ = open; });
    column->addWidget(coverage_);
    column->addStretch(1);
}

PluginActionSheet* PluginInventoryView::actionSheet() const
{
    return actionSheet_;
}

PluginHistorySheet* PluginInventoryView::historySheet() const
{
    return historySheet_;
}

// An empty string means user settings only. The value lives in the shared model and is read afresh
// on each call, so no copy here can go stale.
QString PluginInventoryView::folder() const
{
    return model_.workingFolder().skillWorkingFolder();
}

// Subtracts the scroll bar's preferred width whether or not it is showing. Were its visibility to
// count, a bar appearing could flip the arrangement, change the height and make the bar vanish
// again. With a 16 pixel bar, a 1110 pixel screen gives 1110 - 16 - 44 = 1050, just enough for the
// wide arrangement; very narrow screens give 0.
int PluginInventoryView::contentWidth() const
{
    const int scrollBar = scroll_->verticalScrollBar()->sizeHint().width();
    return std::max(0, width() - scrollBar - 2 * padding);
}

// Before the first successful scan the ledger gets a null pointer in place of a snapshot.
std::vector<PluginInventoryEntry> PluginInventoryView::matches() const
{
    return ledger_.matches(snapshot_ ? &*snapshot_ : nullptr);
}

std::vector<PluginInventoryEntry> PluginInventoryView::visible() const
{
    return ledger_.visible(matches());
}

std::optional<PluginInventoryEntry> PluginInventoryView::selection() const
{
    return ledger_.selection(matches());
}

// Serves typing as well as calls from code. For a call from code, setText() emits textChanged and
// re-enters this method with the field already holding the query, so the inner call does not set
// the text again. The ledger's answer decides whether a redraw is needed.
void PluginInventoryView::setQuery(const QString& query)
{
    if (search_->text() != query)
        search_->setText(query);
    if (ledger_.setQuery(query))
        refresh();
}

// The picker is refreshed even if the ledger reports no change, so that it shows the ledger's
// owner when the call did not come from the picker itself.
void PluginInventoryView::setOwner(std::optional<AgentRuntime> owner)
{
    if (ledger_.setOwner(owner))
        refresh();
    refreshOwnerPicker_();
}

// Like setQuery(), a call from code re-enters through the toggled signal; by then the box matches
// the value, which ends the recursion.
void PluginInventoryView::setReviewOnly(bool reviewOnly)
{
    if (review_->isChecked() != reviewOnly)
        review_->setChecked(reviewOnly);
    if (ledger_.setReviewOnly(reviewOnly))
        refresh();
}

// Clicking the entry already selected neither redraws nor scrolls. Otherwise the redraw comes
// first, because the inspector to scroll to does not exist until refreshContent() has built it.
void PluginInventoryView::select(const std::string& id)
{
    if (ledger_.selected() == id)
        return;
    ledger_.select(id);
    refresh();
    // In the stacked arrangement the inspector lies below the ledger and may be out of view; side
    // by side, there is nothing to scroll to.
    if (!isWide()) {
        // Again a few turns later, as nested rows settle and move the panel; by then only while the
        // same entry is still the clicked one.
        const auto reveal = [this, id] {
            if (ledger_.selected() == id)
                scrollToDetails();
        };
        // With this as the context object, Qt drops both timers if the screen is destroyed before
        // they fire. The id is captured by value, since the caller's string may be gone by then.
        QTimer::singleShot(0, this, reveal);
        QTimer::singleShot(120, this, reveal);
    }
}

void PluginInventoryView::previousPage()
{
    ledger_.previous();
    refresh();
}

void PluginInventoryView::nextPage()
{
    ledger_.next(snapshot_ ? &*snapshot_ : nullptr);
    refresh();
}

// Counts requests rather than finished scans: the revision rises even if the scan fails, is
// replaced by a newer one or is skipped for a fixed snapshot.
void PluginInventoryView::recheck()
{
    ++revision_;
    startScan();
}

// An empty folder returns to user settings only. No redraw is needed here, because the
// constructor's connection to the model performs it.
void PluginInventoryView::setFolder(const QString& folder)
{
    // The model part notifies only on a change, and its notification starts the scan.
    model_.workingFolder().setSkillWorkingFolder(folder);
}

// Tests whether the optional holds a value, not whether the string is empty, so cancelling leaves
// the current folder untouched.
void PluginInventoryView::chooseFolder()
{
    if (const auto chosen = setup_.chooseFolder(window()))
        setFolder(*chosen);
}

// Clears and refills the same menu object, so calling it directly gives the same entries as
// opening it from the button.
QMenu* PluginInventoryView::folderMenu()
{
    folderMenu_->clear();
    folderMenu_->addAction(QStringLiteral("User settings only"), this, [this] { setFolder({}); });
    folderMenu_->addAction(QStringLiteral("Choose folder…"), this, [this] {
        // After the menu has closed, so the open panel is not stacked under it.
        QTimer::singleShot(0, this, &PluginInventoryView::chooseFolder);
    });
    const auto& projects = model_.context().projects();
    // The list is capped at the first 20 projects: 25 projects show 20, and 3 show 3. The explicit
    // template argument brings the container's size and the int limit to one type.
    const auto shown = std::min<std::size_t>(projects.size(), maximumFolderProjects);
    for (std::size_t index = 0; index < shown; ++index)
        folderMenu_->addAction(menuText(displayName(projects[index].name)), this,
            [this, path = fromUtf8(projects[index].path)] { setFolder(path); });
    return folderMenu_;
}

// One action sheet at a time: while it exists, further calls are ignored, so manage_ keeps
// describing the entry that sheet is working on.
void PluginInventoryView::openManage(const PluginInventoryEntry& entry)
{
    if (actionSheet_)
        return;
    manage_ = entry;
    // An apply can outlast the screen, and its completion callback with it. The QPointer becomes
    // null when the screen is destroyed, which turns the late recheck into a no-op.
    QPointer<PluginInventoryView> self(this);
    auto* sheet = new PluginActionSheet(
        jobs_, entry, actionManager_, home_.toStdString(),
        [self] {
            if (self)
                self->recheck();
        },
        window());
    actionSheet_ = sheet;
    // State follows the sheet's destruction, however it was closed. Using this as the receiver
    // disconnects the handler if the screen goes first.
    connect(sheet, &QObject::destroyed, this, [this] { manage_.reset(); });
    sheet->present();
}

// Follows the same one-at-a-time pattern as openManage(), but needs no completion callback because
// it asks for no recheck.
void PluginInventoryView::openHistory()
{
    if (historySheet_)
        return;
    historyOpen_ = true;
    auto* sheet = new PluginHistorySheet(jobs_, actionManager_, window());
    historySheet_ = sheet;
    connect(sheet, &QObject::destroyed, this, [this] { historyOpen_ = false; });
    sheet->present();
}

void PluginInventoryView::showLocalSkills()
{
    if (model_.navigation().skillsMode() != SkillsMode::library)
        model_.navigation().setSkillsMode(SkillsMode::library);
}

void PluginInventoryView::startScan()
{
    // Tests the setup's snapshot and not snapshot_, which is also filled by ordinary scans;
    // testing that one would block every recheck after the first success.
    if (setup_.snapshot)
        return;
    // A newer scan stops the running one, which then changes nothing.
    loading_ = true;
    // The old failure is cleared and the redraw done before the job starts, so the progress row
    // appears and Recheck is disabled at once. The previous snapshot stays on screen meanwhile.
    failure_.reset();
    refresh();

    // The skill records are copied out of the model before the job starts, so the worker need not
    // read the model while it may be changing. Without a catalog the scan simply gets an empty
    // list.
    std::vector<ContextCore::SkillRecord> localSkills;
    if (const auto& catalog = model_.context().catalog())
        localSkills = catalog->records;
    const QString chosen = folder();
    // An empty folder becomes an absent path, not an empty one, so the scan can tell "no folder
    // chosen" from a path.
    std::optional<std::filesystem::path> folderPath;
    if (!chosen.isEmpty())
        folderPath = std::filesystem::path(chosen.toStdString());
    struct Found {
        PluginInventorySnapshot snapshot;
        std::vector<PluginCacheEvidence> caches; // one per entry
    };
    using Scanned = std::expected<Found, ContextCore::CancellationError>;
    // The work captures values and not this, so it touches neither members nor widgets; those are
    // changed in apply alone. scans_ ties successive runs together, so that a newer scan can
    // supersede an older one.
    jobs_.run<Scanned>({
        .work = [scan = setup_.scan, home = std::filesystem::path(home_.toStdString()), folderPath,
                    localSkills = std::move(localSkills)](std::stop_token stop) -> Scanned {
            auto scanned = scan(home, folderPath, localSkills, std::move(stop));
            if (!scanned)
                return std::unexpected(scanned.error());
            Found found {.snapshot = std::move(*scanned)};
            // Evidence is gathered within the same job as the scan and in entry order, so
            // caches[i] belongs to entries[i]. It is kept for comparison with the next scan.
            for (const PluginInventoryEntry& entry : found.snapshot.entries)
                found.caches.push_back(PluginCacheEvidence::of(entry));
            return found;
        },
        .apply =
            [this](Scanned& scanned) {
                if (scanned) {
                    // The first successful scan has nothing to compare with and gives no notice.
                    // The comparison must come before the moves below, which overwrite the old
                    // snapshot and caches.
                    if (snapshot_)
                        notice_ = sameEvidence(snapshot_->entries, caches_, scanned->snapshot.entries, scanned->caches)
                            ? QStringLiteral("Rechecked. No changes detected in the inspected plugin evidence.")
                            : QStringLiteral(
                                "Rechecked. Plugin evidence changed; the list now shows the current snapshot.");
                    // Replaced together, since the next comparison relies on the caches describing
                    // this very snapshot.
                    snapshot_ = std::move(scanned->snapshot);
                    caches_ = std::move(scanned->caches);
                    refreshCoverage();
                } else {
                    // The earlier snapshot and caches are kept, so the list remains usable beside
                    // the failure message and the next successful scan is compared with the last
                    // good one.
                    failure_
                        = QStringLiteral("Plugin scan could not finish. Recheck when directory access is available.");
                }
                // Must be cleared before refresh(), which enables Recheck and permits the "nothing
                // found" placeholder only when no scan is running. The signal comes last, so
                // listeners see the finished state.
                loading_ = false;
                refresh();
                emit scanApplied();
            },
        .sequence = &scans_,
    });
}

// Writes all the state it covers each time instead of tracking what changed, so it can be called
// after any change and in any number.
void PluginInventoryView::refresh()
{
    recheck_->setEnabled(!loading_);
    const QString chosen = folder();
    scopeLabel_->setText(chosen.isEmpty() ? QStringLiteral("User settings") : displayName(chosen));

    summaryBox_->setVisible(snapshot_.has_value());
    if (snapshot_) {
        summary_->setText(PluginCountCopy::summary(*snapshot_));
        references_->setText(PluginCountCopy::references(*snapshot_));
        partial_->setVisible(snapshot_->isPartial());
    }
    progress_->setVisible(loading_);
    failureLabel_->setVisible(failure_.has_value());
    failureLabel_->setText(failure_.value_or(QString()));
    noticeLabel_->setVisible(notice_.has_value());
    noticeLabel_->setText(notice_.value_or(QString()));
    refreshContent();
}

void PluginInventoryView::refreshContent()
{
    const bool wide = isWide();
    // Records which arrangement is being built, so resizeEvent() can rebuild only when the width
    // crosses the limit.
    shownWide_ = wide;
    // The matches are computed once, and both the page and the selection are taken from them.
    // Calling visible() and selection() here would filter the snapshot again for each.
    const auto found = matches();
    const auto shown = ledger_.visible(found);
    const auto chosen = ledger_.selection(found);

    // The inspector is rebuilt only when its entry changes, so its open groups stay open while the
    // ledger around it is redrawn.
    QWidget* keptInspector = nullptr;
    // Compares whole entries, not ids: if a rescan finds the same plugin with any compared field
    // changed, the inspector is rebuilt instead of showing old details.
    if (inspectorPanel_ && chosen && inspectorEntry_ == chosen) {
        keptInspector = inspectorPanel_;
    }
    // A kept inspector still sits inside the old arrangement at this point and is used again
    // below, so the removal must not destroy widgets at once. The call may also come from a click
    // inside the very ledger being replaced.
    ScreenScaffold::removeWidgetsLater(contentLayout_);
    // These pointed into the removed widgets. Clearing them keeps the accessors and resizeEvent()
    // from reaching widgets that are on their way out.
    ledgerView_ = nullptr;
    ledgerPanel_ = nullptr;
    placeholder_ = nullptr;
    if (!keptInspector) {
        inspectorPanel_ = nullptr;
        inspector_ = nullptr;
        inspectorEntry_.reset();
    }

    // While a scan is running, an empty result is not yet an answer, so the code goes on to draw
    // an empty ledger instead of claiming that nothing was found.
    if (found.empty() && !loading_) {
        // The early return skips the step that moves a kept panel into the new arrangement, so its
        // pointers are cleared here whatever was decided above.
        inspectorPanel_ = nullptr;
        inspector_ = nullptr;
        inspectorEntry_.reset();
        const auto owner = ledger_.owner();
        // For these agents an empty list means the inventory cannot tell, so the text must not
        // suggest that they have no plugins. The owner filter alone decides this; the search text
        // plays no part.
        const bool unsupported = owner
            && (*owner == AgentRuntime::cursor || *owner == AgentRuntime::devin || *owner == AgentRuntime::grok);
        placeholder_ = unsupported
            ? new ContentUnavailableView(QStringLiteral("Plugin inventory unavailable"),
                QStringLiteral("puzzlepiece.extension"),
                QStringLiteral("This agent’s plugin inventory is not supported yet. This is not evidence that it has "
                               "no plugins."))
            : new ContentUnavailableView(QStringLiteral("No plugins found for this view"),
                QStringLiteral("puzzlepiece.extension"),
                QStringLiteral("Try another search or inspect scan coverage below."));
        placeholder_->setObjectName(QStringLiteral("placeholder"));
        contentLayout_->addWidget(placeholder_);
        return;
    }

    // matchCount covers every match, while visible holds the current page, so the ledger view can
    // report the total without receiving all entries.
    PluginLedgerView::Content content {
        .matchCount = static_cast<qsizetype>(found.size()),
        .visible = shown,
        .selectionID = chosen ? std::optional(chosen->id()) : std::nullopt,
        .pageLabel = ledger_.pageLabel(static_cast<qsizetype>(found.size())),
        .previousEnabled = ledger_.previousEnabled(),
        .nextEnabled = ledger_.nextEnabled(static_cast<qsizetype>(found.size())),
    };
    ledgerView_ = new PluginLedgerView(
        content, [this](const std::string& id) { select(id); }, [this] { previousPage(); }, [this] { nextPage(); });
    auto* ledgerPanel = new Panel(14);
    ledgerPanel->setObjectName(QStringLiteral("ledgerPanel"));
    ledgerPanel->contentLayout()->addWidget(ledgerView_);
    ledgerPanel_ = ledgerPanel;

    // Skipped when a panel was kept; the code below then places that one in the new arrangement.
    if (chosen && !keptInspector) {
        auto* panel = new Panel(18);
        panel->setObjectName(QStringLiteral("plugin-details"));
        inspector_ = new PluginInspector(*chosen, home_, [this](const PluginInventoryEntry& entry) {
            // Opens the sheet after the button's click handler has returned. The entry is copied
            // into the closure, because the inspector that passed the reference may be replaced
            // before the timer fires.
            QTimer::singleShot(0, this, [this, entry] { openManage(entry); });
        });
        panel->contentLayout()->addWidget(inspector_);
        inspectorPanel_ = panel;
        inspectorEntry_ = chosen;
    }

    auto* arrangement = new QWidget;
    arrangement->setObjectName(wide ? QStringLiteral("wideArrangement") : QStringLiteral("stackedArrangement"));
    // The casts are needed because the two layout pointer types have no common type the
    // conditional operator could choose by itself.
    QBoxLayout* box = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(arrangement))
                           : static_cast<QBoxLayout*>(new QVBoxLayout(arrangement));
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(wide ? 20 : 18);
    const int width = contentWidth();
    if (wide) {
        // 390 is the inspector's 370 plus the gap of 20. At the narrowest wide layout, 1050, the
        // ledger gets 660, and 660 + 20 + 370 fills the width exactly.
        ledgerPanel_->setFixedWidth(std::max(0, width - 390));
        box->addWidget(ledgerPanel_, 0, Qt::AlignTop);
        if (inspectorPanel_) {
            inspectorPanel_->setFixedWidth(370);
            box->addWidget(inspectorPanel_, 0, Qt::AlignTop);
            // Moving a widget to a new parent can leave it hidden, so a kept panel is shown
            // explicitly.
            inspectorPanel_->show();
        }
        box->addStretch(1);
    } else {
        box->addWidget(ledgerPanel_);
        if (inspectorPanel_) {
            // Undoes the fixed width of 370 that a kept panel carries over from the wide
            // arrangement; without this it would stay that narrow when stacked.
            inspectorPanel_->setMinimumWidth(0);
            inspectorPanel_->setMaximumWidth(QWIDGETSIZE_MAX);
            box->addWidget(inspectorPanel_);
            inspectorPanel_->show();
        }
    }
    contentLayout_->addWidget(arrangement);
}

// Builds fresh content from the current snapshot and reapplies the remembered open state, so a
// rescan does not fold a group the user has opened.
void PluginInventoryView::refreshCoverage()
{
    coverage_->setVisible(snapshot_.has_value());
    if (!snapshot_)
        return;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    column->addWidget(text(QStringLiteral("Checked ") + PluginText::abbreviatedDateTime(snapshot_->generatedAt),
        textFont(TextStyle::caption), primary(), QStringLiteral("checked")));
    for (const std::string& note : snapshot_->notes)
        column->addWidget(text(fromUtf8(note), textFont(TextStyle::callout), FerrowindTheme::amber()));
    for (const std::string& source : snapshot_->checkedSources)
        column->addWidget(new PluginPathRow(fromUtf8(source), home_));
    coverage_->setContent(content);
    coverage_->setExpanded(coverageOpen_);
}

void PluginInventoryView::scrollToDetails()
{
    // Checked again here because the calls come from timers: by the time they fire, the panel may
    // have gone or the window may have grown wide.
    if (!inspectorPanel_ || isWide())
        return;
    QWidget* content = scroll_->widget();
    if (!content)
        return;
    // The new inspector is laid out, and the scroll range follows, only once pending layout
    // requests have run.
    content->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar* bar = scroll_->verticalScrollBar();
    // A position inside the scrolled content equals the scroll value that brings it to the top of
    // the view. If the panel starts at 900 but the range ends at 700, the clamp gives 700 and the
    // panel shows lower down.
    const int top = inspectorPanel_->mapTo(content, QPoint(0, 0)).y();
    bar->setValue(std::clamp(top, bar->minimum(), bar->maximum()));
}

void PluginInventoryView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Crossing 1050 in either direction needs the other arrangement, so the content is rebuilt.
    // Within the wide range only the ledger stretches: growing from 1200 to 1300 takes it from 810
    // to 910 while the inspector stays at 370. The null check covers the placeholder, which has no
    // ledger panel.
    if (shownWide_ != isWide())
        refreshContent();
    else if (isWide() && ledgerPanel_)
        ledgerPanel_->setFixedWidth(std::max(0, contentWidth() - 390));
}

} // namespace Ferrowind

#include "moc_PluginInventoryView.cpp"
