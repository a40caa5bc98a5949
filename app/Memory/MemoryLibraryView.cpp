/*
 * The constructor builds the fixed widgets once, and from then on the controller's changed signal
 * brings refresh() to redraw the variable parts from its state. User actions run the other way: a
 * widget's signal reaches one of the short public methods, which hands the request to the
 * controller and leaves the drawing to the next refresh(). Only the list area and the coverage
 * text are torn down and rebuilt, so pointers to the ledger, its rows, the pager and the inspector
 * hold only until the next rebuildList(). The editor and history sheets report a change through a
 * callback that starts a recheck, and after an edit the focus returns to the edited row once a
 * newer scan is shown. refresh() uses the built widgets without null checks, so the build methods
 * must all have run before its first call.
 */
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
#include "app/Shell/ReadingOrder.h"
#include "app/Shell/ReflowRow.h"
#include "app/Shell/ScreenFocus.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ScrollPositionKeeper.h"
#include "app/Shell/SearchField.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/Shell/WrapWhenNarrowLabel.h"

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
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::MemoryEntry;
using ContextCore::MemoryInventory;

namespace {

// Used for the content margins and subtracted twice in contentWidth(), so the wide or narrow
// decision follows when this value changes.
constexpr int padding = 22;

// Word wrap makes the label's height depend on its width, which is why scrollToInspector() has to
// ask the content for its height at a given width.
QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = makeText(text, font, color);
    label->setWordWrap(true);
    return label;
}

// Passing the host to the constructor installs the layout on it, so the host must not have a
// layout yet and becomes the parent of every widget added later. Margins are zeroed here; a caller
// that wants some must set them afterwards, as rebuildCoverage() does.
QVBoxLayout* plainColumn(QWidget* host, int spacing)
{
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// The date is cut to whole milliseconds, the unit QDateTime takes, so 1500.7 ms becomes 1500. The
// text is in local time and in the short format of the locale passed in, by default the
// application's.
QString checkedText(ContextCore::AIContextDate date, const QLocale& locale = QLocale())
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QStringLiteral("Checked ")
        + locale.toString(QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime(), QLocale::ShortFormat);
}

} // namespace

// The controller is a member, so it exists before any widget asks for its state. The end of the
// body depends on order: the signals are connected before start(), so that no change it announces
// is missed, and refresh() runs before it, so that the screen already matches the initial state.
MemoryLibraryView::MemoryLibraryView(FerrowindModel* model, std::optional<MemoryInventory> fixture, QWidget* parent)
    : QWidget(parent)
    , controller_(model, std::move(fixture))
{
    setObjectName(QStringLiteral("memoryLibrary"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A permanent bar keeps the viewport width independent of the content's height. If it came and
    // went, a rebuild could show or hide it, resize the viewport and tip the layout across the
    // wide limit again.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setObjectName(QStringLiteral("memoryScroll"));
    scroll_->viewport()->setObjectName(QStringLiteral("memoryViewport"));
    // The selectors limit the transparent background to these three widgets; a rule without them
    // would cascade to all the controls inside. They match by object name, so renaming the scroll
    // area, its viewport or the content means changing this string too.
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
    // The scroll area stretches short content to the viewport's height; this takes the surplus, so
    // the blocks stay together at the top.
    column->addStretch(1);
    // QScrollArea expects the content's layout to be in place before setWidget(), so this follows
    // the building. The call also takes ownership of content_, which was created without a parent.
    scroll_->setWidget(content_);
    new ScrollPositionKeeper(scroll_->verticalScrollBar());
    outer->addWidget(scroll_);

    connect(&controller_, &MemoryLibraryController::changed, this, &MemoryLibraryView::refresh);
    // Shows the folder the controller is working on, wherever the request came from. setText()
    // does not emit returnPressed, so writing the field does not submit it again.
    connect(&controller_, &MemoryLibraryController::taskStarted, this,
        [this](const QString& folder) { folderField_->setText(folder); });
    refresh();
    controller_.start();
}

// Both sheets are given window() instead of this screen, so they are disposed of here. The guarded
// pointers are null when a sheet has closed or is already gone. deleteLater() leaves a sheet alive
// for a moment after the screen, which is why the callbacks handed to the sheets check a guarded
// pointer to the screen first.
MemoryLibraryView::~MemoryLibraryView()
{
    // Leaving the section stops the scan and the comparison (the controller goes with the screen).
    if (editorSheet_)
        editorSheet_->deleteLater();
    if (historySheet_)
        historySheet_->deleteLater();
}

// Titles and actions are two separate widgets so that ReflowRow can place them side by side or
// stacked. The buttons' visible labels are lower case, and the accessible names give assistive
// tools the capitalised form.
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

// Return in the field and the inspect button both go through submitFolder(), which expands the
// typed text. The menu's entries skip the field and pass their path straight to setFolder().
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
    // Refilling on every opening keeps the project entries in step with the model without
    // listening for its changes.
    connect(chooseMenu_, &QMenu::aboutToShow, this, &MemoryLibraryView::rebuildChooseMenu);
    choose_->setMenu(chooseMenu_);
    row->addWidget(choose_);
    row->addStretch(1);
    blockColumn->addLayout(row);

    folderCaption_ = wrappingText({}, textFont(TextStyle::caption), FerrowindTheme::muted());
    folderCaption_->setObjectName(QStringLiteral("folderCaption"));
    blockColumn->addWidget(folderCaption_);
    column->addWidget(block);
    // Fills the menu once up front, so it has entries before it is first opened. chooseMenu_ must
    // exist by now.
    rebuildChooseMenu();
}

// clear() deletes the old actions, since the menu owns them, so no pointer to one may be kept
// across openings. Without a model the menu still offers its first two entries.
void MemoryLibraryView::rebuildChooseMenu()
{
    chooseMenu_->clear();
    QAction* browseAction = chooseMenu_->addAction(QStringLiteral("browse…"), this, &MemoryLibraryView::browse);
    browseAction->setObjectName(QStringLiteral("browse"));
    // An empty folder is the value for "no single folder"; refresh() tests for the same value when
    // it picks the caption.
    QAction* all
        = chooseMenu_->addAction(QStringLiteral("all discovered projects"), this, [this] { setFolder(QString()); });
    all->setObjectName(QStringLiteral("allDiscoveredProjects"));
    const FerrowindModel* model = controller_.model();
    if (!model)
        return;
    int count = 0;
    for (const auto& project : model->context().projects()) {
        // The counter is compared before it is raised: the first 20 projects see 0 to 19 and are
        // added, the 21st sees 20 and ends the loop.
        if (count++ == menuProjectLimit)
            break;
        const QString path = fromUtf8(project.path);
        // The path is captured by value because the action stays in the menu after this loop's
        // reference to the project is gone.
        QAction* action
            = chooseMenu_->addAction(menuText(displayName(project.name)), this, [this, path] { setFolder(path); });
        action->setData(path);
    }
}

// Everything here is created once and shown or hidden as a whole through inventory_. Because the
// search field, pickers and check box are outside the list area, they keep their text and focus
// while rebuildList() replaces the rows below them.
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
    // The entry without a value stands for no agent filter and comes first; one entry per runtime
    // follows.
    QList<ContextChoice<std::optional<AgentRuntime>>> agents {{std::nullopt, QStringLiteral("All agents")}};
    for (AgentRuntime runtime : ContextCore::allAgentRuntimes)
        agents.push_back({runtime, fromUtf8(ContextCore::toString(runtime))});
    auto* pickers = new QWidget;
    auto* pickerFlow = new FlowLayout(pickers, 10, 10);
    // The picker keeps no choice of its own that the screen relies on: the binding reads the agent
    // from the controller's state and writes through setAgent().
    auto* agentPicker = new ContextChoiceMenu<std::optional<AgentRuntime>>(QStringLiteral("Agent"),
        Binding<std::optional<AgentRuntime>> {
            [this] { return state().agent(); }, [this](const std::optional<AgentRuntime>& value) { setAgent(value); }},
        agents, 240);
    agentPicker->setObjectName(QStringLiteral("Agent"));
    // The two pickers are different template types, so each is wrapped in a plain function that
    // refresh() can call in one loop. The raw pointers captured are good for the screen's
    // lifetime, as the pickers are never rebuilt.
    pickerRefreshers_.push_back([agentPicker] { agentPicker->refresh(); });
    QList<ContextChoice<QString>> kinds;
    for (const QString& kind : MemoryLibraryState::typeChoices())
        kinds.push_back({kind, kind});
    auto* typePicker = new ContextChoiceMenu<QString>(QStringLiteral("Type"),
        Binding<QString> {[this] { return state().kind(); }, [this](const QString& value) { setKind(value); }}, kinds,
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
    // toggled also fires when code changes the box, not just on a click, so refresh() has to block
    // signals when it sets the state.
    connect(exactCopies_, &QCheckBox::toggled, this, &MemoryLibraryView::setDuplicatesOnly);
    filterColumn->addWidget(exactCopies_, 0, Qt::AlignLeft);
    block->addWidget(filters);

    agentNote_ = wrappingText({}, textFont(TextStyle::callout), FerrowindTheme::amber());
    agentNote_->setObjectName(QStringLiteral("agentNote"));
    block->addWidget(agentNote_);

    // A permanent container with a replaceable inside: rebuildList() empties listLayout_ and fills
    // it again, and the list keeps its place between the agent note and the coverage section.
    listArea_ = new QWidget;
    listArea_->setObjectName(QStringLiteral("memoryList"));
    listLayout_ = plainColumn(listArea_, 0);
    block->addWidget(listArea_);

    coverage_ = new Disclosure(QStringLiteral("Coverage and agent differences"));
    coverage_->setObjectName(QStringLiteral("coverageDisclosure"));
    block->addWidget(coverage_);
    column->addWidget(inventory_);
}

// A viewport of 1100 gives 1100 - 44 = 1056, while one of 200 would give 156 and is raised to 250,
// so widths derived from this never start from a tiny or negative number.
int MemoryLibraryView::contentWidth() const
{
    return std::max(scroll_->viewport()->width() - 2 * padding, 250);
}

// The limit itself counts as wide: a viewport of 1094 leaves 1050 and is wide, 1093 leaves 1049
// and is not.
bool MemoryLibraryView::isWide() const
{
    return contentWidth() >= wideWidth;
}

// exec() runs its own event loop, so the call returns only when the dialog closes. Cancelling and
// accepting without a selection give the same empty result.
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

// Only typed text needs expanding against the home folder; paths from the menu or the dialog do
// not come through here.
void MemoryLibraryView::submitFolder()
{
    setFolder(MemoryLibraryScan::expandedFolder(folderField_->text(), fromUtf8(controller_.home().string())));
}

// The folder field is not written here. The taskStarted handler does that, so the field follows
// the controller and not the request.
void MemoryLibraryView::setFolder(const QString& folder)
{
    controller_.setFolder(folder);
}

// An unset chooser counts as a cancelled one. An empty path is dropped as well, because
// setFolder() would take it as a switch to all discovered projects.
void MemoryLibraryView::browse()
{
    const std::optional<QString> chosen = chooser_ ? chooser_(window()) : std::nullopt;
    if (chosen && !chosen->isEmpty())
        setFolder(*chosen);
}

// Reached from the button and from the change callbacks of both sheets, so an edit or a history
// action is followed by the same scan as a click.
void MemoryLibraryView::recheck()
{
    controller_.recheck();
}

void MemoryLibraryView::compare()
{
    controller_.compare();
}

void MemoryLibraryView::setQuery(const QString& query)
{
    controller_.setQuery(query);
}

void MemoryLibraryView::setAgent(const std::optional<AgentRuntime>& agent)
{
    controller_.setAgent(agent);
}

void MemoryLibraryView::setKind(const QString& kind)
{
    controller_.setKind(kind);
}

void MemoryLibraryView::setDuplicatesOnly(bool value)
{
    controller_.setDuplicatesOnly(value);
}

// The number is zero-based and is passed on as given; the pager's buttons are enabled only where a
// neighbouring page exists.
void MemoryLibraryView::setPage(std::int64_t page)
{
    controller_.setPage(page);
}

// In the narrow layout the inspector is stacked below the ledger and may be out of view, so a
// selection the controller reports with true scrolls to it. In the wide layout it stands beside
// the ledger and the position is left alone.
void MemoryLibraryView::select(const MemoryEntry& entry)
{
    if (controller_.select(entry) && !isWide())
        scrollToInspector();
}

// One editor at a time: while a sheet is open, further requests are ignored. editing_ holds a copy
// of the entry for as long as the sheet is open.
void MemoryLibraryView::openEditor(const MemoryEntry& entry)
{
    if (editorSheet_)
        return;
    editing_ = entry;
    // The sheet holds the callback and can briefly outlive the screen, so the callback captures a
    // guarded pointer that turns null with the screen, and a copy of the path.
    QPointer<MemoryLibraryView> self(this);
    auto* sheet = new MemoryEditorSheet(
        controller_.jobs(), entry, controller_.manager(), controller_.home(),
        [self, path = entry.path] {
            if (!self)
                return;
            const auto shown
                = std::ranges::find(self->rows_, path, [](const MemoryRow* row) { return row->entry().path; });
            // This must be recorded before recheck(): the scan number taken here is how
            // focusChangedRow() tells the old list from the rescanned one. A document that is not
            // on the current page gets place 0, so the first row is the fallback.
            self->changedRow_ = ChangedRow {
                path, shown == self->rows_.end() ? 0 : shown - self->rows_.begin(), self->controller_.scanVersion()};
            self->recheck();
        },
        window());
    editorSheet_ = sheet;
    // With this screen as the context object, the connection ends when the screen is destroyed, so
    // the handler never touches a dead screen.
    connect(sheet, &QDialog::finished, this, [this] {
        editing_.reset();
        editorSheet_ = nullptr;
    });
    sheet->present();
}

// Follows the pattern of openEditor(), with one sheet at a time and a guarded callback, but
// records no changed row, so the rescan it starts does not move the focus to a document.
void MemoryLibraryView::openHistory()
{
    if (historySheet_)
        return;
    historyOpen_ = true;
    QPointer<MemoryLibraryView> self(this);
    auto* sheet = new MemoryHistorySheet(
        controller_.jobs(), controller_.manager(),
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

// The viewport already has its new width when the resize event arrives, so isWide() gives the new
// answer. The event is passed on in every case, as the scroll area needs it too.
bool MemoryLibraryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        // wideShown_ is the layout the last rebuild used. Crossing the limit moves the inspector,
        // which takes a full rebuild, but only with a selection: without one both layouts show the
        // same single column. Within the wide layout only the ledger's width changes, by the same
        // formula as in rebuildList().
        if (isWide() != wideShown_ && state().selected())
            rebuildList();
        else if (wideShown_ && inspector_ && ledger_)
            ledger_->setFixedWidth(contentWidth() - 390);
    }
    return QWidget::eventFilter(watched, event);
}

// Runs at construction and after every controller change, and sets everything again from the state
// instead of tracking what differs. The order at the end matters: the rows must be rebuilt before
// focusChangedRow() searches them, and stateChanged comes last so that listeners find the finished
// screen.
void MemoryLibraryView::refresh()
{
    const bool loading = state().loading();
    const FerrowindModel* model = controller_.model();
    // A recheck has to wait for this screen's own scan and for the model's context to finish
    // loading. A missing model counts as not loading.
    recheck_->setEnabled(!loading && !(model && model->context().isLoading()));
    folderCaption_->setText(controller_.folder().isEmpty()
            ? QStringLiteral("All discovered instruction locations + default saved-memory stores")
            : QStringLiteral("Instructions for this folder + saved stores with unverified folder mapping"));
    progress_->setVisible(loading);
    failure_->setVisible(state().failure().has_value());
    failure_->setText(state().failure().value_or(QString()));

    const auto& snapshot = state().snapshot();
    // Without a snapshot the whole block is hidden and its contents are left as they were.
    inventory_->setVisible(snapshot.has_value());
    if (snapshot) {
        headline_->setText(MemoryLibraryState::summaryHeadline(*snapshot));
        compare_->setText(state().comparing() ? QStringLiteral("Comparing…")
                                              : QStringLiteral("Compare document contents for duplicates"));
        compare_->setEnabled(!state().comparing() && !loading);
        compareNote_->setVisible(state().compareNote().has_value());
        compareNote_->setText(state().compareNote().value_or(QString()));
        // Visibility depends on whether a set of duplicate paths exists, not on its size: an empty
        // set still shows the filter.
        exactCopies_->setVisible(state().duplicatePaths().has_value());
        {
            // Without the blocker, setChecked() would emit toggled, call setDuplicatesOnly() and
            // send the controller's own value back to it in the middle of a refresh.
            const QSignalBlocker blocker(exactCopies_);
            exactCopies_->setChecked(state().duplicatesOnly());
        }
        for (const auto& refresher : pickerRefreshers_)
            refresher();
        const QString note = MemoryLibraryState::agentNote(state().agent());
        agentNote_->setVisible(!note.isEmpty());
        agentNote_->setText(note);
        rebuildList();
        // The coverage text depends on the scan alone, so it is rebuilt once per scan version and
        // not on every search keystroke or page change. The content check covers the first time,
        // when the version may still equal the initial 0.
        if (coverageShown_ != controller_.scanVersion() || !coverage_->content())
            rebuildCoverage();
    }
    focusChangedRow();
    emit stateChanged();
}

// Called on every refresh, but it acts only once per edit. While the scan is loading, or its
// version is still the one recorded at the edit, the request stays pending.
void MemoryLibraryView::focusChangedRow()
{
    if (!changedRow_ || state().loading() || controller_.scanVersion() == changedRow_->scan)
        return;
    // The request is cleared before the rows are looked at, so a rescan that leaves no rows also
    // uses it up and no later refresh can pull the focus away.
    const ChangedRow changed = *std::exchange(changedRow_, std::nullopt);
    if (rows_.isEmpty())
        return;
    // The document's row where the new list shows it, else the row now in its place.
    const auto shown = std::ranges::find(rows_, changed.path, [](const MemoryRow* row) { return row->entry().path; });
    // The old place is limited to the last row: if the document was at index 7 and 5 rows remain,
    // row 4 takes the focus. The subtraction is sound because an empty list has already returned.
    ScreenFocus::handOver(shown != rows_.end() ? *shown : rows_[std::min(changed.index, rows_.size() - 1)]);
}

// Builds the list area from nothing for the current filters, page, selection and width. Every
// pointer to a part is cleared first, so a part that is not built this time reads as null, which
// eventFilter() and scrollToInspector() rely on.
void MemoryLibraryView::rebuildList()
{
    // A click on a row or a pager button can lead here while that widget is still delivering its
    // signal, so the old widgets must outlive this call.
    ScreenScaffold::removeWidgetsLater(listLayout_);
    ledger_ = nullptr;
    ledgerCount_ = nullptr;
    pageLabel_ = nullptr;
    previous_ = nullptr;
    next_ = nullptr;
    noMatches_ = nullptr;
    inspector_ = nullptr;
    rows_.clear();
    // Stored before the early return below, so eventFilter() compares later resizes with this
    // rebuild even when no document matches.
    wideShown_ = isWide();

    // This is the full filtered list. visibleRows() cuts the current page from it, while the count
    // line and the pager work with the full count.
    const std::vector<MemoryEntry> matches = state().matches();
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
    for (const MemoryEntry& entry : state().visibleRows(matches)) {
        // Rows and selection are matched by path, which identifies a document here.
        const bool selected = state().selected() && state().selected()->path == entry.path;
        auto* row = new MemoryRow(entry, selected, state().hasDuplicate(entry.path));
        // The entry is captured by value because matches is local and gone by the time the row is
        // clicked.
        connect(row, &QAbstractButton::clicked, this, [this, entry] { select(entry); });
        ledgerColumn->addWidget(row);
        ledgerColumn->addWidget(dividerLine(Qt::Horizontal));
        rows_.push_back(row);
    }
    auto* pager = new QHBoxLayout;
    previous_ = new FerrowindButton(QStringLiteral("previous"));
    previous_->setObjectName(QStringLiteral("previous"));
    previous_->setAccessibleName(QStringLiteral("Previous"));
    previous_->setEnabled(state().page() > 0);
    connect(previous_, &QAbstractButton::clicked, this, [this] { setPage(state().page() - 1); });
    pager->addWidget(previous_);
    pager->addStretch(1);
    pageLabel_ = makeText(
        MemoryLibraryState::pageLabel(state().page(), count), textFont(TextStyle::caption), QColor(Qt::white));
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    pager->addWidget(pageLabel_);
    pager->addStretch(1);
    next_ = new FerrowindButton(QStringLiteral("next"));
    next_->setObjectName(QStringLiteral("next"));
    next_->setAccessibleName(QStringLiteral("Next"));
    // True when documents remain after this page. On page 0 with exactly pageSize matches the test
    // is pageSize < pageSize, so the button is off; one more match turns it on.
    next_->setEnabled((state().page() + 1) * MemoryLibraryState::pageSize < count);
    connect(next_, &QAbstractButton::clicked, this, [this] { setPage(state().page() + 1); });
    pager->addWidget(next_);
    ledgerColumn->addLayout(pager);

    if (state().selected()) {
        // A copy, since the state's selection may change while the inspector is on screen; the
        // open and reveal callbacks each keep their own copy for the same reason.
        const MemoryEntry entry = *state().selected();
        inspector_ = new MemoryInspector(entry, state().identicalCopies(entry.path),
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
        // 390 is the inspector's 370 plus the 20 of spacing, so the two columns fill the content
        // exactly: at 1050 the ledger gets 660. A change to either figure must be repeated here
        // and in eventFilter().
        ledger_->setFixedWidth(width - 390);
        inspector_->setFixedWidth(inspectorWidth);
        rowLayout->addWidget(ledger_, 0, Qt::AlignTop);
        rowLayout->addWidget(inspector_, 0, Qt::AlignTop);
        rowLayout->addStretch(1);
        listLayout_->addWidget(row);
        return;
    }
    // Used in the narrow layout and whenever nothing is selected. The ledger has no fixed width
    // here, so it follows the column without help from eventFilter().
    auto* stack = new QWidget;
    auto* stackLayout = plainColumn(stack, 18);
    stackLayout->addWidget(ledger_);
    if (inspector_)
        stackLayout->addWidget(inspector_);
    listLayout_->addWidget(stack);
}

// Records the scan version it was built for, which is what refresh() compares before calling
// again. The notes and the time checked come from the snapshot; the closing advice is added even
// without one.
void MemoryLibraryView::rebuildCoverage()
{
    coverageShown_ = controller_.scanVersion();
    auto* content = new QWidget;
    auto* column = plainColumn(content, 10);
    // Must come after plainColumn(), which sets all margins to zero.
    column->setContentsMargins(0, 10, 0, 0);
    const auto& snapshot = state().snapshot();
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
        // Read when the timer fires, not when it was set: a rebuild in between may have replaced
        // the inspector or left none.
        if (!inspector_)
            return;
        content_->layout()->activate();
        const int width = scroll_->viewport()->width();
        const int height
            = content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
        // The viewport's height is the lower bound, as the scroll area itself stretches short
        // content: in a viewport of 700, content of 1800 stays 1800 and content of 500 becomes
        // 700.
        content_->resize(width, std::max(height, scroll_->viewport()->height()));
        // The first activation brings the size hints up to date for the measurement; this second
        // one places the children at the new size, so that the position read next is the final
        // one.
        content_->layout()->activate();
        // The scroll bar limits the value to its range. With content of 1800 in a viewport of 700
        // the maximum is 1100, so an inspector starting at 1300 ends up 200 below the top of the
        // view.
        scroll_->verticalScrollBar()->setValue(inspector_->mapTo(content_, QPoint(0, 0)).y());
        // The row scrolled away: the inspector it opened takes the focus, where the user now looks.
        if (const QList<QWidget*> stops = ReadingOrder::stops(inspector_); !stops.isEmpty())
            ScreenFocus::handOver(stops.front());
    });
}

} // namespace Ferrowind

#include "moc_MemoryLibraryView.cpp"
