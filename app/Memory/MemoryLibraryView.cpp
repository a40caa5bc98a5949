#include "app/Memory/MemoryLibraryView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Memory/MemoryEditorSheet.h"
#include "app/Memory/MemoryHistorySheet.h"
#include "app/Memory/MemoryInspector.h"
#include "app/Memory/MemoryLibraryScan.h"
#include "app/Memory/MemoryRow.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FlowLayout.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ReflowRow.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ScrollPositionKeeper.h"
#include "app/Shell/SearchField.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/Shell/WrapWhenNarrowLabel.h"

#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/SupportFolder.h"

#include "QuillonUI/Components/QNSectionHeader.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::AIContextItem;
using ContextCore::MemoryComparison;
using ContextCore::MemoryEntry;
using ContextCore::MemoryInventory;

namespace {

constexpr int padding = 22;

QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = makeText(text, font, color);
    label->setWordWrap(true);
    return label;
}

QVBoxLayout* plainColumn(QWidget* host, int spacing)
{
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

const std::vector<AIContextItem>& discoveredItems(const FerrowindModel& model)
{
    static const std::vector<AIContextItem> none;
    const auto& report = model.context().discoveryReport();
    return report ? report->items : none;
}

QString checkedText(ContextCore::AIContextDate date, const QLocale& locale = QLocale())
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QStringLiteral("Checked ")
        + locale.toString(QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime(), QLocale::ShortFormat);
}

} // namespace

MemoryLibraryView::MemoryLibraryView(FerrowindModel* model, std::optional<MemoryInventory> fixture, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , fixture_(fixture.has_value())
    , home_(ContextCore::currentHomeFolder())
    , manager_(std::make_shared<ContextCore::MemoryDocumentManager>(
          ContextCore::supportFolder(home_) / "MemoryHistory", home_))
    , jobs_(model_ ? std::make_unique<BackgroundJobs>(BackgroundJobs::inside(model_->jobs()))
                   : std::make_unique<BackgroundJobs>(QThreadPool::globalInstance()))
{
    setObjectName(QStringLiteral("memoryLibrary"));
    if (fixture)
        state_.setFixture(std::move(*fixture));
    folder_ = model_ ? model_->workingFolder().skillWorkingFolder()
                     : QSettings().value(QLatin1String(workingFolderKey)).toString();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setObjectName(QStringLiteral("memoryScroll"));
    scroll_->viewport()->setObjectName(QStringLiteral("memoryViewport"));
    scroll_->setStyleSheet(
        QStringLiteral("#memoryScroll, #memoryViewport, #memoryContent { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    // The layout follows the width the content gets, which the scroll bar narrows.
    scroll_->viewport()->installEventFilter(this);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("memoryContent"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(18);
    buildHeader(column);
    buildFolderControls(column);

    progress_ = new QWidget;
    progress_->setObjectName(QStringLiteral("memoryProgress"));
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(8);
    progressRow->addWidget(new BusyIndicator(16), 0, Qt::AlignVCenter);
    progressRow->addWidget(makeText(QStringLiteral("Finding instructions and saved memory…"), textFont(TextStyle::body),
                               FerrowindTheme::muted()),
        0, Qt::AlignVCenter);
    progressRow->addStretch(1);
    column->addWidget(progress_);

    failure_ = wrappingText({}, textFont(TextStyle::body), FerrowindTheme::amber());
    failure_->setObjectName(QStringLiteral("memoryFailure"));
    failure_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(failure_);

    buildInventoryBlock(column);
    column->addStretch(1);
    scroll_->setWidget(content_);
    new ScrollPositionKeeper(scroll_->verticalScrollBar());
    outer->addWidget(scroll_);

    if (model_) {
        watchedItems_ = discoveredItems(*model_);
        connect(&model_->context(), &ContextModel::discoveryReportChanged, this, &MemoryLibraryView::discoveryChanged);
        connect(&model_->context(), &ContextModel::isLoadingChanged, this, &MemoryLibraryView::refresh);
    }
    refresh();
    startTask();
}

MemoryLibraryView::~MemoryLibraryView()
{
    // Leaving the section stops the scan and the comparison; a change already handed to the
    // manager completes on its own and lowers the update counter when its call returns.
    if (scanStop_)
        scanStop_->request_stop();
    stopComparison();
    if (editorSheet_)
        editorSheet_->deleteLater();
    if (historySheet_)
        historySheet_->deleteLater();
}

void MemoryLibraryView::buildHeader(QVBoxLayout* column)
{
    auto* titles = new QWidget;
    auto* titleColumn = plainColumn(titles, 5);
    auto* title = new QuillonUI::QNSectionHeader(
        std::nullopt, QStringLiteral("memory"), std::nullopt, std::nullopt, Qt::AlignLeft, 22);
    title->setObjectName(QStringLiteral("memoryTitle"));
    title->setAccessibleName(QStringLiteral("Memory"));
    titleColumn->addWidget(title);
    // Its preferred width is the whole line, so the header stacks before the line wraps.
    auto* subtitle = new WrapWhenNarrowLabel;
    subtitle->setObjectName(QStringLiteral("memorySubtitle"));
    subtitle->setText(QStringLiteral("See what agents can remember. Keep the useful context."));
    subtitle->setFont(textFont(TextStyle::callout));
    setTextColor(subtitle, FerrowindTheme::muted());
    titleColumn->addWidget(subtitle);

    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    history_ = new FerrowindButton(QStringLiteral("history"));
    history_->setObjectName(QStringLiteral("history"));
    history_->setAccessibleName(QStringLiteral("History"));
    connect(history_, &QAbstractButton::clicked, this, &MemoryLibraryView::openHistory);
    actionRow->addWidget(history_);
    recheck_ = new FerrowindButton(QStringLiteral("recheck"));
    recheck_->setObjectName(QStringLiteral("recheck"));
    recheck_->setAccessibleName(QStringLiteral("Recheck"));
    connect(recheck_, &QAbstractButton::clicked, this, &MemoryLibraryView::recheck);
    actionRow->addWidget(recheck_);
    column->addWidget(
        new ReflowRow(titles, actions, {.wide = 12, .narrow = 12, .flexibleGap = 12, .naturalWidthWhenStacked = true}));
}

void MemoryLibraryView::buildFolderControls(QVBoxLayout* column)
{
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("folderControls"));
    auto* blockColumn = plainColumn(block, 8);
    folderField_ = new SearchField(QStringLiteral("Folder path · leave empty for discovered projects"), 240, 16777215);
    folderField_->setObjectName(QStringLiteral("memoryFolderField"));
    folderField_->setAccessibleName(QStringLiteral("Folder path"));
    connect(folderField_, &QLineEdit::returnPressed, this, &MemoryLibraryView::submitFolder);
    blockColumn->addWidget(folderField_);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    inspect_ = new FerrowindButton(QStringLiteral("inspect folder"));
    inspect_->setObjectName(QStringLiteral("inspectFolder"));
    inspect_->setAccessibleName(QStringLiteral("Inspect folder"));
    connect(inspect_, &QAbstractButton::clicked, this, &MemoryLibraryView::submitFolder);
    row->addWidget(inspect_);
    choose_ = new FerrowindButton(QStringLiteral("Choose folder"));
    choose_->setObjectName(QStringLiteral("chooseFolder"));
    choose_->setAccessibleName(QStringLiteral("Choose folder"));
    chooseMenu_ = new QMenu(choose_);
    chooseMenu_->setObjectName(QStringLiteral("chooseFolderMenu"));
    connect(chooseMenu_, &QMenu::aboutToShow, this, &MemoryLibraryView::rebuildChooseMenu);
    choose_->setMenu(chooseMenu_);
    row->addWidget(choose_);
    row->addStretch(1);
    blockColumn->addLayout(row);

    folderCaption_ = wrappingText({}, textFont(TextStyle::caption), FerrowindTheme::muted());
    folderCaption_->setObjectName(QStringLiteral("folderCaption"));
    blockColumn->addWidget(folderCaption_);
    column->addWidget(block);
    rebuildChooseMenu();
}

void MemoryLibraryView::rebuildChooseMenu()
{
    chooseMenu_->clear();
    QAction* browseAction = chooseMenu_->addAction(QStringLiteral("browse…"), this, &MemoryLibraryView::browse);
    browseAction->setObjectName(QStringLiteral("browse"));
    QAction* all
        = chooseMenu_->addAction(QStringLiteral("all discovered projects"), this, [this] { setFolder(QString()); });
    all->setObjectName(QStringLiteral("allDiscoveredProjects"));
    if (!model_)
        return;
    int count = 0;
    for (const auto& project : model_->context().projects()) {
        if (count++ == menuProjectLimit)
            break;
        const QString path = fromUtf8(project.path);
        QAction* action = chooseMenu_->addAction(displayName(project.name), this, [this, path] { setFolder(path); });
        action->setData(path);
    }
}

void MemoryLibraryView::buildInventoryBlock(QVBoxLayout* column)
{
    inventory_ = new QWidget;
    inventory_->setObjectName(QStringLiteral("memoryInventory"));
    auto* block = plainColumn(inventory_, 18);

    auto* summary = new Panel(16);
    summary->setObjectName(QStringLiteral("memorySummary"));
    auto* summaryColumn = summary->contentLayout();
    // The card keeps its content at its ideal width by default; these texts wrap across the card.
    summaryColumn->setAlignment(Qt::Alignment());
    summaryColumn->setSpacing(8);
    headline_ = wrappingText({}, textFont(TextStyle::title3, QFont::DemiBold), QColor(Qt::white));
    headline_->setObjectName(QStringLiteral("summaryHeadline"));
    summaryColumn->addWidget(headline_);
    summaryColumn->addWidget(wrappingText(
        QStringLiteral("Start with the largest files below. Open a document to remove stale guidance, or compare exact "
                       "copies before deciding what to keep."),
        textFont(TextStyle::callout), FerrowindTheme::muted()));
    compare_ = new FerrowindButton(QStringLiteral("Compare document contents for duplicates"));
    compare_->setObjectName(QStringLiteral("compare"));
    connect(compare_, &QAbstractButton::clicked, this, &MemoryLibraryView::compare);
    summaryColumn->addWidget(compare_, 0, Qt::AlignLeft);
    summaryColumn->addWidget(wrappingText(
        QStringLiteral("Comparison reads up to 256 KiB per document locally. Contents are never sent to a service."),
        textFont(TextStyle::caption), FerrowindTheme::muted()));
    compareNote_ = wrappingText({}, textFont(TextStyle::caption), FerrowindTheme::amber());
    compareNote_->setObjectName(QStringLiteral("compareNote"));
    summaryColumn->addWidget(compareNote_);
    block->addWidget(summary);

    auto* filters = new QWidget;
    auto* filterColumn = plainColumn(filters, 10);
    search_ = new SearchField(QStringLiteral("Search filenames, folders or agents"), 240, 16777215);
    search_->setObjectName(QStringLiteral("memorySearch"));
    connect(search_, &QLineEdit::textChanged, this, &MemoryLibraryView::setQuery);
    filterColumn->addWidget(search_);
    QList<ContextChoice<std::optional<AgentRuntime>>> agents {{std::nullopt, QStringLiteral("All agents")}};
    for (AgentRuntime runtime : ContextCore::allAgentRuntimes)
        agents.push_back({runtime, fromUtf8(ContextCore::toString(runtime))});
    auto* pickers = new QWidget;
    auto* pickerFlow = new FlowLayout(pickers, 10, 10);
    auto* agentPicker = new ContextChoiceMenu<std::optional<AgentRuntime>>(QStringLiteral("Agent"),
        Binding<std::optional<AgentRuntime>> {
            [this] { return state_.agent(); }, [this](const std::optional<AgentRuntime>& value) { setAgent(value); }},
        agents, 240);
    agentPicker->setObjectName(QStringLiteral("Agent"));
    pickerRefreshers_.push_back([agentPicker] { agentPicker->refresh(); });
    QList<ContextChoice<QString>> kinds;
    for (const QString& kind : MemoryLibraryState::typeChoices())
        kinds.push_back({kind, kind});
    auto* typePicker = new ContextChoiceMenu<QString>(QStringLiteral("Type"),
        Binding<QString> {[this] { return state_.kind(); }, [this](const QString& value) { setKind(value); }}, kinds,
        240);
    typePicker->setObjectName(QStringLiteral("Type"));
    pickerRefreshers_.push_back([typePicker] { typePicker->refresh(); });
    pickerFlow->addWidget(agentPicker);
    pickerFlow->addWidget(typePicker);
    filterColumn->addWidget(pickers);
    exactCopies_ = new QCheckBox(QStringLiteral("Exact copies only"));
    exactCopies_->setObjectName(QStringLiteral("exactCopiesOnly"));
    exactCopies_->setFont(textFont(TextStyle::body));
    setTextColor(exactCopies_, QColor(Qt::white));
    connect(exactCopies_, &QCheckBox::toggled, this, &MemoryLibraryView::setDuplicatesOnly);
    filterColumn->addWidget(exactCopies_, 0, Qt::AlignLeft);
    block->addWidget(filters);

    agentNote_ = wrappingText({}, textFont(TextStyle::callout), FerrowindTheme::amber());
    agentNote_->setObjectName(QStringLiteral("agentNote"));
    block->addWidget(agentNote_);

    listArea_ = new QWidget;
    listArea_->setObjectName(QStringLiteral("memoryList"));
    listLayout_ = plainColumn(listArea_, 0);
    block->addWidget(listArea_);

    coverage_ = new Disclosure(QStringLiteral("Coverage and agent differences"));
    coverage_->setObjectName(QStringLiteral("coverageDisclosure"));
    block->addWidget(coverage_);
    column->addWidget(inventory_);
}

int MemoryLibraryView::contentWidth() const
{
    return std::max(scroll_->viewport()->width() - 2 * padding, 250);
}

bool MemoryLibraryView::isWide() const
{
    return contentWidth() >= wideWidth;
}

std::optional<QString> MemoryLibraryView::chooseWithOpenPanel(QWidget* parent)
{
    QFileDialog panel(parent, QStringLiteral("Choose a folder to inspect its instructions and saved memory."));
    panel.setDirectory(QDir::homePath());
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setWindowModality(Qt::ApplicationModal);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return panel.selectedFiles().front();
}

void MemoryLibraryView::submitFolder()
{
    setFolder(MemoryLibraryScan::expandedFolder(folderField_->text(), fromUtf8(home_.string())));
}

void MemoryLibraryView::setFolder(const QString& folder)
{
    folder_ = folder;
    // Through the model, so the other screens that share the folder hear of the change.
    if (model_)
        model_->workingFolder().setSkillWorkingFolder(folder_);
    else
        QSettings().setValue(QLatin1String(workingFolderKey), folder_);
    startTask();
    refresh();
}

void MemoryLibraryView::browse()
{
    const std::optional<QString> chosen = chooser_ ? chooser_(window()) : std::nullopt;
    if (chosen && !chosen->isEmpty())
        setFolder(*chosen);
}

void MemoryLibraryView::startTask()
{
    const QString key = folder_ + QLatin1Char('#') + QString::number(revision_);
    if (taskKey_ == key)
        return;
    taskKey_ = key;
    // A new key cancels the running scan; its result, should it still arrive, is dropped.
    if (scanStop_)
        scanStop_->request_stop();
    ++scanGeneration_;
    folderField_->setText(folder_);
    scan();
}

void MemoryLibraryView::scan()
{
    if (fixture_)
        return;
    stopComparison();
    state_.beginScan();
    const std::string folder = folder_.toStdString();
    std::vector<AIContextItem> items
        = folder.empty() && model_ ? discoveredItems(*model_) : std::vector<AIContextItem> {};
    scanStop_ = std::make_shared<std::stop_source>();
    const std::uint64_t generation = scanGeneration_;
    using Outcome = std::expected<MemoryLibraryScan::Result, MemoryLibraryScanError>;
    jobs_->run<Outcome>({
        .work =
            [folder, items = std::move(items), home = home_, source = scanStop_](std::stop_token stop) {
                // Stopping the screen's jobs stops the scan as a newer scan would.
                const std::stop_callback forward(stop, [&source] { source->request_stop(); });
                return MemoryLibraryScan::run(folder, items, home, source->get_token());
            },
        .apply =
            [this, generation](Outcome& outcome) {
                if (scanGeneration_ != generation)
                    return;
                if (!outcome) {
                    if (outcome.error().kind == MemoryLibraryScanError::Kind::cancelled)
                        return;
                    state_.failScan(fromUtf8(outcome.error().message));
                } else {
                    state_.finishScan(std::move(outcome->inventory), outcome->extraNotes);
                }
                ++snapshotVersion_;
                refresh();
            },
    });
    refresh();
}

void MemoryLibraryView::discoveryChanged()
{
    if (!model_)
        return;
    const auto& items = discoveredItems(*model_);
    if (items == watchedItems_)
        return;
    watchedItems_ = items;
    if (!folder_.isEmpty())
        return;
    ++revision_;
    startTask();
}

void MemoryLibraryView::recheck()
{
    if (!folder_.isEmpty() || !model_) {
        ++revision_;
        startTask();
        return;
    }
    jobs_->whenFinished(model_->refreshSkillLibrary(), [this] {
        ++revision_;
        startTask();
    });
    refresh();
}

void MemoryLibraryView::stopComparison()
{
    if (compareStop_)
        compareStop_->request_stop();
    compareStop_.reset();
}

void MemoryLibraryView::compare()
{
    if (state_.comparing() || state_.loading() || !state_.snapshot())
        return;
    const QUuid id = state_.beginComparison();
    stopComparison();
    compareStop_ = std::make_shared<std::stop_source>();
    using Outcome = std::expected<MemoryComparison, ContextCore::CancellationError>;
    jobs_->run<Outcome>({
        .work =
            [entries = state_.snapshot()->entries, home = home_, source = compareStop_](std::stop_token stop) {
                const std::stop_callback forward(stop, [&source] { source->request_stop(); });
                return MemoryInventory::compare(entries, home, source->get_token());
            },
        .apply =
            [this, id](Outcome& outcome) {
                const bool applied = outcome ? state_.finishComparison(id, *outcome)
                                             : state_.failComparison(id, fromUtf8(errorDescription(outcome.error())));
                if (applied)
                    refresh();
            },
    });
    refresh();
}

void MemoryLibraryView::setQuery(const QString& query)
{
    if (state_.setQuery(query))
        refresh();
}

void MemoryLibraryView::setAgent(const std::optional<AgentRuntime>& agent)
{
    if (state_.setAgent(agent))
        refresh();
}

void MemoryLibraryView::setKind(const QString& kind)
{
    if (state_.setKind(kind))
        refresh();
}

void MemoryLibraryView::setDuplicatesOnly(bool value)
{
    if (state_.setDuplicatesOnly(value))
        refresh();
}

void MemoryLibraryView::setPage(std::int64_t page)
{
    state_.setPage(page);
    refresh();
}

void MemoryLibraryView::select(const MemoryEntry& entry)
{
    const bool moved = !state_.selected() || state_.selected()->path != entry.path;
    state_.select(entry);
    refresh();
    if (moved && !isWide())
        scrollToInspector();
}

void MemoryLibraryView::openEditor(const MemoryEntry& entry)
{
    if (editorSheet_)
        return;
    editing_ = entry;
    QPointer<MemoryLibraryView> self(this);
    auto* sheet = new MemoryEditorSheet(
        *jobs_, entry, manager_, home_,
        [self] {
            if (self)
                self->recheck();
        },
        window());
    editorSheet_ = sheet;
    connect(sheet, &QDialog::finished, this, [this] {
        editing_.reset();
        editorSheet_ = nullptr;
    });
    sheet->present();
}

void MemoryLibraryView::openHistory()
{
    if (historySheet_)
        return;
    historyOpen_ = true;
    QPointer<MemoryLibraryView> self(this);
    auto* sheet = new MemoryHistorySheet(
        *jobs_, manager_,
        [self] {
            if (self)
                self->recheck();
        },
        window());
    historySheet_ = sheet;
    connect(sheet, &QDialog::finished, this, [this] {
        historyOpen_ = false;
        historySheet_ = nullptr;
    });
    sheet->present();
}

void MemoryLibraryView::reveal(const MemoryEntry& entry)
{
    FileManagerReveal::reveal(fromUtf8(entry.path), revealBackend_);
}

bool MemoryLibraryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        if (isWide() != wideShown_ && state_.selected())
            rebuildList();
        else if (wideShown_ && inspector_ && ledger_)
            ledger_->setFixedWidth(contentWidth() - 390);
    }
    return QWidget::eventFilter(watched, event);
}

void MemoryLibraryView::refresh()
{
    const bool loading = state_.loading();
    recheck_->setEnabled(!loading && !(model_ && model_->context().isLoading()));
    folderCaption_->setText(folder_.isEmpty()
            ? QStringLiteral("All discovered instruction locations + default saved-memory stores")
            : QStringLiteral("Instructions for this folder + saved stores with unverified folder mapping"));
    progress_->setVisible(loading);
    failure_->setVisible(state_.failure().has_value());
    failure_->setText(state_.failure().value_or(QString()));

    const auto& snapshot = state_.snapshot();
    inventory_->setVisible(snapshot.has_value());
    if (snapshot) {
        headline_->setText(MemoryLibraryState::summaryHeadline(*snapshot));
        compare_->setText(state_.comparing() ? QStringLiteral("Comparing…")
                                             : QStringLiteral("Compare document contents for duplicates"));
        compare_->setEnabled(!state_.comparing() && !loading);
        compareNote_->setVisible(state_.compareNote().has_value());
        compareNote_->setText(state_.compareNote().value_or(QString()));
        exactCopies_->setVisible(state_.duplicatePaths().has_value());
        {
            const QSignalBlocker blocker(exactCopies_);
            exactCopies_->setChecked(state_.duplicatesOnly());
        }
        for (const auto& refresher : pickerRefreshers_)
            refresher();
        const QString note = MemoryLibraryState::agentNote(state_.agent());
        agentNote_->setVisible(!note.isEmpty());
        agentNote_->setText(note);
        rebuildList();
        if (coverageShown_ != snapshotVersion_ || !coverage_->content())
            rebuildCoverage();
    }
    emit stateChanged();
}

void MemoryLibraryView::rebuildList()
{
    ScreenScaffold::removeWidgetsLater(listLayout_);
    ledger_ = nullptr;
    ledgerCount_ = nullptr;
    pageLabel_ = nullptr;
    previous_ = nullptr;
    next_ = nullptr;
    noMatches_ = nullptr;
    inspector_ = nullptr;
    rows_.clear();
    wideShown_ = isWide();

    const std::vector<MemoryEntry> matches = state_.matches();
    if (matches.empty()) {
        noMatches_ = wrappingText(QStringLiteral("No matching local documents in the checked sources. Managed or cloud "
                                                 "memory may still exist."),
            textFont(TextStyle::body), FerrowindTheme::muted());
        noMatches_->setObjectName(QStringLiteral("noMatches"));
        listLayout_->addWidget(noMatches_);
        return;
    }

    const auto count = static_cast<std::int64_t>(matches.size());
    auto* ledger = new Panel(12);
    ledger->setObjectName(QStringLiteral("memoryLedger"));
    ledger_ = ledger;
    auto* ledgerColumn = ledger->contentLayout();
    ledgerColumn->setAlignment(Qt::Alignment());
    ledgerColumn->setSpacing(8);
    ledgerCount_
        = makeText(MemoryLibraryState::countLine(count), textFont(TextStyle::caption), FerrowindTheme::muted());
    ledgerCount_->setObjectName(QStringLiteral("ledgerCount"));
    ledgerColumn->addWidget(ledgerCount_);
    for (const MemoryEntry& entry : state_.visibleRows(matches)) {
        const bool selected = state_.selected() && state_.selected()->path == entry.path;
        auto* row = new MemoryRow(entry, selected, state_.hasDuplicate(entry.path));
        connect(row, &QAbstractButton::clicked, this, [this, entry] { select(entry); });
        ledgerColumn->addWidget(row);
        ledgerColumn->addWidget(dividerLine(Qt::Horizontal));
        rows_.push_back(row);
    }
    auto* pager = new QHBoxLayout;
    previous_ = new FerrowindButton(QStringLiteral("previous"));
    previous_->setObjectName(QStringLiteral("previous"));
    previous_->setAccessibleName(QStringLiteral("Previous"));
    previous_->setEnabled(state_.page() > 0);
    connect(previous_, &QAbstractButton::clicked, this, [this] { setPage(state_.page() - 1); });
    pager->addWidget(previous_);
    pager->addStretch(1);
    pageLabel_ = makeText(
        MemoryLibraryState::pageLabel(state_.page(), count), textFont(TextStyle::caption), QColor(Qt::white));
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    pager->addWidget(pageLabel_);
    pager->addStretch(1);
    next_ = new FerrowindButton(QStringLiteral("next"));
    next_->setObjectName(QStringLiteral("next"));
    next_->setAccessibleName(QStringLiteral("Next"));
    next_->setEnabled((state_.page() + 1) * MemoryLibraryState::pageSize < count);
    connect(next_, &QAbstractButton::clicked, this, [this] { setPage(state_.page() + 1); });
    pager->addWidget(next_);
    ledgerColumn->addLayout(pager);

    if (state_.selected()) {
        const MemoryEntry entry = *state_.selected();
        inspector_ = new MemoryInspector(entry, state_.identicalCopies(entry.path),
            {.open = [this, entry] { openEditor(entry); },
                .reveal = [this, entry] { reveal(entry); },
                .select = [this](const MemoryEntry& copy) { select(copy); }});
    }
    if (inspector_ && wideShown_) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(20);
        const int width = contentWidth();
        ledger_->setFixedWidth(width - 390);
        inspector_->setFixedWidth(inspectorWidth);
        rowLayout->addWidget(ledger_, 0, Qt::AlignTop);
        rowLayout->addWidget(inspector_, 0, Qt::AlignTop);
        rowLayout->addStretch(1);
        listLayout_->addWidget(row);
        return;
    }
    auto* stack = new QWidget;
    auto* stackLayout = plainColumn(stack, 18);
    stackLayout->addWidget(ledger_);
    if (inspector_)
        stackLayout->addWidget(inspector_);
    listLayout_->addWidget(stack);
}

void MemoryLibraryView::rebuildCoverage()
{
    coverageShown_ = snapshotVersion_;
    auto* content = new QWidget;
    auto* column = plainColumn(content, 10);
    column->setContentsMargins(0, 10, 0, 0);
    const auto& snapshot = state_.snapshot();
    if (snapshot) {
        for (const std::string& note : snapshot->notes)
            column->addWidget(wrappingText(fromUtf8(note), textFont(TextStyle::callout), FerrowindTheme::muted()));
        QLabel* checked = makeText(checkedText(snapshot->checkedAt), textFont(TextStyle::caption), QColor(Qt::white));
        checked->setObjectName(QStringLiteral("checkedAt"));
        column->addWidget(checked);
    }
    column->addWidget(wrappingText(
        QStringLiteral("Claude: use /memory to verify its active memory directory. Cursor: use its Rules settings. "
                       "Devin: review Knowledge in Devin. Grok: memory activation is not verified here."),
        textFont(TextStyle::callout), QColor(Qt::white)));
    coverage_->setContent(content);
}

void MemoryLibraryView::scrollToInspector()
{
    // Once the rebuilt list is laid out, the inspector's top goes to the top of the view. The scroll
    // area learns the content's new height only on its next layout pass, so the content is given
    // that height here first (which also sets the scroll bar's range).
    QTimer::singleShot(0, this, [this] {
        if (!inspector_)
            return;
        content_->layout()->activate();
        const int width = scroll_->viewport()->width();
        const int height
            = content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
        content_->resize(width, std::max(height, scroll_->viewport()->height()));
        content_->layout()->activate();
        scroll_->verticalScrollBar()->setValue(inspector_->mapTo(content_, QPoint(0, 0)).y());
    });
}

} // namespace Ferrowind

#include "moc_MemoryLibraryView.cpp"
