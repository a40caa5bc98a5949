/*
 * Lays out the skill library screen as one scrolling column and keeps it in step with a
 * SkillLibraryState that it owns. The constructor builds the widgets, connects the state's signals
 * to the refresh functions and then runs the main ones once for the first picture. User actions go
 * into the state, and its signals bring the result back to the widgets. Widths take another path:
 * each resize of the viewport goes through applyWidth, which places the guide, table and
 * inspector. Dialogs follow the state too, opened or closed by comparing what it asks for with the
 * sheets held here.
 */
#include "app/SkillLibrary/SkillLibraryView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FolderChoice.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/InventoryAnswersView.h"
#include "app/SkillLibrary/OrganizationLedgerView.h"
#include "app/SkillLibrary/RecordedActivityPanel.h"
#include "app/SkillLibrary/SkillChangePreviewSheet.h"
#include "app/SkillLibrary/SkillChangeTray.h"
#include "app/SkillLibrary/SkillContentEditorSheet.h"
#include "app/SkillLibrary/SkillDetailView.h"
#include "app/SkillLibrary/SkillFilterBar.h"
#include "app/SkillLibrary/SkillFolderControl.h"
#include "app/SkillLibrary/SkillGuide.h"
#include "app/SkillLibrary/SkillLibraryGuide.h"
#include "app/SkillLibrary/SkillLibraryHeader.h"
#include "app/SkillLibrary/SkillLibraryLayout.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryText.h"
#include "app/SkillLibrary/SourceAuditPanel.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::SkillRecord;

namespace {

// Makes a wrapping message line that starts hidden; refreshMessages decides when it shows. It has
// no parent until the caller adds it to a layout.
QLabel* message(const QColor& color)
{
    auto* label = new SelectableLabel;
    label->setFont(textFont(TextStyle::callout));
    setTextColor(label, color);
    label->setWordWrap(true);
    label->hide();
    return label;
}

} // namespace

// The state is created before any child, because the panels built below take a reference to it.
SkillLibraryView::SkillLibraryView(
    FerrowindModel& model, Parts parts, QWidget* parent, std::optional<std::filesystem::path> historyFolder)
    : QWidget(parent)
    , state_(std::make_unique<SkillLibraryState>(model, std::move(historyFolder)))
    , parts_(std::move(parts))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = std::make_unique<QScrollArea>(this);
    // The content follows the viewport's width. As the horizontal scroll bar is off, a part wider
    // than the viewport would be cut off, which is why applyWidth sets explicit widths.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always-present scroll bar keeps the usable width from changing with the content's height.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll_.get());
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(SkillLibraryLayout::contentPadding, SkillLibraryLayout::contentPadding,
        SkillLibraryLayout::contentPadding, SkillLibraryLayout::contentPadding);
    column->setSpacing(18);
    scroll_->setWidget(content_);
    // The viewport is watched rather than this widget, since its width is the one the layout is
    // computed from.
    scroll_->viewport()->installEventFilter(this);

    // The header with the quick actions, then the working-folder control.
    header_ = new SkillLibraryHeader(*state_, parts_.headerAccessory);
    column->addWidget(header_);
    folderControl_ = new SkillFolderControl(*state_);
    column->addWidget(folderControl_);

    // While the working folder is read, its progress stands in for the middle sections.
    loading_ = new QWidget;
    auto* loadingRow = new QHBoxLayout(loading_);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->addWidget(new BusyIndicator(16));
    loadingRow->addWidget(
        makeText(QStringLiteral("Reading this folder\u2026"), textFont(TextStyle::callout), FerrowindTheme::muted()));
    loadingRow->addStretch(1);
    column->addWidget(loading_);

    // These sections share one container so that refreshFolderLoading can swap them for the
    // progress row with a single call.
    middle_ = new QWidget;
    auto* middleColumn = new QVBoxLayout(middle_);
    middleColumn->setContentsMargins(0, 0, 0, 0);
    middleColumn->setSpacing(18);
    answers_ = new InventoryAnswersView(*state_);
    middleColumn->addWidget(answers_);
    sourceAudit_ = new SourceAuditPanel(*state_);
    middleColumn->addWidget(sourceAudit_);
    activity_ = new RecordedActivityPanel(*state_);
    middleColumn->addWidget(activity_);
    locations_ = new Disclosure(QStringLiteral("Where these skills come from"));
    locations_->header()->setFont(textFont(TextStyle::callout));
    // Opening or closing by hand is stored in the state, then the map is built or dropped. The
    // layoutChanged handler below carries the same flag the other way.
    connect(locations_, &Disclosure::expandedChanged, this, [this](bool open) {
        state_->setLocationsExpanded(open);
        refreshMap(false);
    });
    middleColumn->addWidget(locations_);
    column->addWidget(middle_);

    // The workspace.
    auto* workspace = new QWidget;
    auto* workspaceColumn = new QVBoxLayout(workspace);
    workspaceColumn->setContentsMargins(0, 0, 0, 0);
    workspaceColumn->setSpacing(18);
    filterBar_ = new SkillFilterBar(*state_);
    workspaceColumn->addWidget(filterBar_);
    notice_ = message(FerrowindTheme::mint());
    error_ = message(FerrowindTheme::coral());
    scanError_ = message(FerrowindTheme::amber());
    scanError_->setText(QStringLiteral("Scan needs attention. Showing the last available library."));
    for (QLabel* label : {notice_, error_, scanError_})
        workspaceColumn->addWidget(label);
    // Reserves the place above the table for the empty state, which refreshWorkspace creates when
    // it is needed.
    emptySlot_ = new QVBoxLayout;
    emptySlot_->setContentsMargins(0, 0, 0, 0);
    workspaceColumn->addLayout(emptySlot_);

    split_ = new QWidget;
    // A plain QBoxLayout, because applyWidth turns its direction when the inspector moves from
    // beside the table to below it.
    splitLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, split_);
    splitLayout_->setContentsMargins(0, 0, 0, 0);
    splitLayout_->setSpacing(SkillLibraryLayout::inspectorSpacing);
    ledger_ = new OrganizationLedgerView(*state_);
    splitLayout_->addWidget(ledger_, 0, Qt::AlignTop | Qt::AlignLeft);
    // Inspecting from the table takes the user to what they asked for, once the inspector shows it.
    connect(ledger_, &OrganizationLedgerView::inspectRequested, this,
        [this] { QTimer::singleShot(0, inspector_, [this] { inspector_->focusTitle(); }); });

    // The handler above reads inspector_ when the signal fires, not when it is connected, so the
    // inspector can be created after it.
    inspector_ = new SkillDetailView(*state_);
    splitLayout_->addWidget(inspector_, 0, Qt::AlignTop);
    splitLayout_->addStretch(1);
    workspaceColumn->addWidget(split_);
    workspaceColumn->addWidget(new SkillChangeTray(*state_, workspace));
    // The guide stands beside the workspace (after it) or above it: a bottom-to-top box puts the
    // second item first.
    workspace_ = workspace;
    // The callback gives the guide a way to put the cursor in the search field without knowing the
    // filter bar.
    guide_ = new SkillLibraryGuide(*state_, [this] { filterBar_->searchField()->setFocus(Qt::OtherFocusReason); });
    // Stays hidden until placeGuide finds the guide open in the state.
    guide_->hide();
    auto* guideRow = new QWidget;
    guideLayout_ = new QBoxLayout(QBoxLayout::BottomToTop, guideRow);
    guideLayout_->setContentsMargins(0, 0, 0, 0);
    guideLayout_->addWidget(workspace, 0, Qt::AlignTop | Qt::AlignLeft);
    guideLayout_->addWidget(guide_, 0, Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(guideRow);
    column->addStretch(1);

    // A new index can change both whether there are rows at all and which record is selected.
    connect(state_.get(), &SkillLibraryState::indexChanged, this, [this] {
        refreshWorkspace();
        refreshInspector();
    });
    // The map holds copies of the records, so a new record list has to force a new map even if the
    // filter is the same.
    connect(state_.get(), &SkillLibraryState::recordsChanged, this, [this] {
        refreshWorkspace();
        refreshMap(true);
    });
    // Not every filter affects the map; refreshMap compares the ownership itself and returns early
    // if it has not changed.
    connect(state_.get(), &SkillLibraryState::filtersChanged, this, [this] { refreshMap(false); });
    connect(state_.get(), &SkillLibraryState::messagesChanged, this, &SkillLibraryView::refreshMessages);
    connect(state_.get(), &SkillLibraryState::folderLoadingChanged, this, &SkillLibraryView::refreshFolderLoading);
    // The flag is compared first so that a change that came from the disclosure is not sent back
    // to it. The width is applied every time, because opening the guide changes the workspace's
    // width without any resize.
    connect(state_.get(), &SkillLibraryState::layoutChanged, this, [this] {
        if (locations_->isExpanded() != state_->locationsExpanded())
            locations_->setExpanded(state_->locationsExpanded());
        applyWidth();
    });
    connect(state_.get(), &SkillLibraryState::scrollRequested, this, [this](const QString& target) {
        // After the layout has taken the change in.
        QTimer::singleShot(0, this, [this, target] { scrollTo(target); });
    });
    // The inspector also shows the guide's back button and disables its changes while working.
    connect(state_.get(), &SkillLibraryState::messagesChanged, this, &SkillLibraryView::refreshInspector);
    connect(state_.get(), &SkillLibraryState::layoutChanged, this, &SkillLibraryView::refreshInspector);
    sheetHost_ = std::make_unique<SkillLibrarySheetHost>(*state_, this);
    connect(state_.get(), &SkillLibraryState::sheetsChanged, this, &SkillLibraryView::refreshSheets);
    // The state asks for a folder through this callback, so that the dialog gets this view as its
    // parent.
    state_->setFolderChooser([this](const QString& message) { return chooseExistingFolder(this, message); });
    // The connections report later changes only, so the state as it stands now has to be drawn
    // once by hand.
    refreshWorkspace();
    refreshInspector();
    refreshMessages();
    refreshFolderLoading();
}

// Defined here, where the types held by unique_ptr are complete, as deleting them requires.
SkillLibraryView::~SkillLibraryView() = default;

void SkillLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window brought back from the minimised state is no new appearance.
    if (!event->spontaneous()) {
        // The width comes before appeared(), so the state already knows the usable width when it
        // is told that the screen is shown.
        applyWidth();
        state_->appeared();
    }
}

// Mirrors showEvent: minimising the window is a spontaneous event and does not count as leaving
// the screen.
void SkillLibraryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        state_->disappeared();
}

// Only observes the resize; the event still goes on to the viewport.
bool SkillLibraryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        applyWidth();
    return QWidget::eventFilter(watched, event);
}

// Read from the layout itself, so there is no separate flag that could disagree with what
// applyWidth last set.
bool SkillLibraryView::inspectorBeside() const
{
    return splitLayout_->direction() == QBoxLayout::LeftToRight;
}

// Turns the viewport's width into the widths of the workspace, guide, table and inspector. It runs
// on resize, on show and on each layout change, so it has to be cheap when nothing moved.
void SkillLibraryView::applyWidth()
{
    // The viewport's width already leaves out a scroll bar that takes room.
    const int usable = std::max(0, scroll_->viewport()->width());
    state_->setUsableWidth(usable);
    const int workspace = SkillLibraryLayout::workspaceWidth(usable, state_->guideOpen());
    // Has to come before the early return: the guide can open, close or change sides while the
    // workspace keeps the same width.
    placeGuide(usable, workspace);
    if (workspace == workspaceWidth_)
        return;
    workspaceWidth_ = workspace;
    const bool beside = SkillLibraryLayout::inspectorBeside(workspace);
    splitLayout_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    ledger_->setLedgerWidth(SkillLibraryLayout::ledgerWidth(workspace));
    // Beside the table the inspector has its fixed width; below it, it takes the whole workspace.
    // Padding is then taken off both sides, so if the padding were 16, a card 400 wide would wrap
    // its texts at 368.
    const int inspectorWidth = beside ? SkillLibraryLayout::inspectorWidth : workspace;
    // The card lays its content out at natural widths: wrapped texts get the card's inner width.
    inspector_->setInnerWidth(std::max(0, inspectorWidth - 2 * SkillDetailView::padding));
    inspector_->setFixedWidth(inspectorWidth);
}

// Sets direction, spacing, widths and visibility together, so that the guide is never left with
// the width of its other position. Above the workspace it is as wide as the workspace; beside it,
// it has its own width.
void SkillLibraryView::placeGuide(int usable, int workspace)
{
    const bool beside = SkillLibraryLayout::guideBeside(usable, state_->guideOpen());
    guideLayout_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
    guideLayout_->setSpacing(beside ? SkillLibraryLayout::guideSpacing : 18);
    workspace_->setFixedWidth(workspace);
    guide_->setFixedWidth(beside ? SkillLibraryLayout::guideWidth : workspace);
    guide_->setVisible(state_->guideOpen());
}

bool SkillLibraryView::guideBeside() const
{
    return guideLayout_->direction() == QBoxLayout::LeftToRight;
}

// Switches between the table with its inspector and the empty state, judged by the indexed
// records, meaning those left after indexing and not the whole library.
void SkillLibraryView::refreshWorkspace()
{
    const bool empty = state_->indexedRecords().empty();
    split_->setVisible(!empty);
    if (!empty) {
        if (empty_) {
            // deleteLater keeps the widget alive until control is back in the event loop. The
            // pointer and key are cleared now, so the next empty result builds a new view.
            empty_->deleteLater();
            empty_ = nullptr;
            emptyKey_.clear();
        }
        return;
    }
    const QString title = SkillLibraryText::emptyTitle(state_->model().context().isLoading());
    // Uses the full record list, unlike the check above. With 40 records and none indexed, the
    // text suggests another filter; with 0 records it suggests adding a folder.
    const QString description = SkillLibraryText::emptyDescription(state_->records().empty());
    // The two texts together identify the view on show, so repeated signals with the same wording
    // do not rebuild it.
    const QString key = title + QLatin1Char('\n') + description;
    if (empty_ && key == emptyKey_)
        return;
    if (empty_)
        empty_->deleteLater();
    empty_ = new ContentUnavailableView(title, QStringLiteral("books.vertical"), description);
    emptyKey_ = key;
    emptySlot_->addWidget(empty_);
    // A child added to a parent that is already visible has to be shown explicitly. Before the
    // first show, the parent's own show takes care of it.
    if (isVisible())
        empty_->show();
}

// Without a selection the inspector is left as it was.
void SkillLibraryView::refreshInspector()
{
    const SkillRecord* shown = state_->selection();
    if (shown)
        inspector_->showRecord(shown);
}

// Brings the open dialogs in line with the state. For each kind, a sheet that the state no longer
// asks for is closed, and a missing one is opened. Because it compares instead of toggling, it can
// run on every sheetsChanged without opening a second sheet of the same kind.
void SkillLibraryView::refreshSheets()
{
    // A sheet closed from here is forgotten first, so its closing reads as no user dismissal.
    const auto& plan = state_->plan();
    // Plans are told apart by id. If the sheet shows one plan and the state now holds another, the
    // old sheet closes here and the block below opens the new one in the same call.
    if (preview_ && (!plan || plan->id != preview_->plan().id)) {
        SkillChangePreviewSheet* old = preview_;
        preview_ = nullptr;
        old->close();
    }
    if (plan && !preview_) {
        auto* sheet = new SkillChangePreviewSheet(*state_, *plan, window());
        preview_ = sheet;
        // The id is captured by value, so a sheet that finishes late cancels its own plan and not
        // a newer one. The pointer test fails for sheets closed from here, since they were
        // forgotten first.
        connect(sheet, &QDialog::finished, this, [this, sheet, id = plan->id] {
            if (preview_ == sheet && state_->plan() && state_->plan()->id == id)
                state_->cancelPlan();
        });
        sheet->present();
    }
    // The editor is compared by presence alone; there is no id to match as there is for a plan.
    if (editorSheet_ && !state_->editor()) {
        SkillContentEditorSheet* old = editorSheet_;
        editorSheet_ = nullptr;
        old->close();
    }
    if (historySheet_ && !state_->showHistory()) {
        SheetDialog* old = historySheet_;
        historySheet_ = nullptr;
        old->close();
    }
    // The factory is optional: without one, the request stays in the state and no sheet opens.
    if (state_->showHistory() && !historySheet_ && parts_.historySheet) {
        // A restore rescans the library, or the model alone once this screen has gone.
        const QPointer<SkillLibraryState> state(state_.get());
        const QPointer<FerrowindModel> model(&state_->model());
        SheetDialog* sheet = parts_.historySheet(
            state_->sharedManager(),
            [state, model] {
                if (state)
                    state->refreshLibrary();
                else if (model)
                    model->refreshSkillLibrary();
            },
            window());
        historySheet_ = sheet;
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (historySheet_ == sheet && state_->showHistory())
                state_->setShowHistory(false);
        });
        sheet->present();
    }
    const auto& request = state_->organizationRequest();
    // Compared with the id remembered when the sheet was opened, so a new request replaces the
    // sheet instead of reusing one built for other records.
    if (organizationSheet_ && (!request || request->id != organizationSheetID_)) {
        SheetDialog* old = organizationSheet_;
        organizationSheet_ = nullptr;
        old->close();
    }
    if (request && !organizationSheet_ && parts_.organizationSheet) {
        // The sheet's refresh empties the ticks, then rescans; nothing once this screen has gone.
        const QPointer<SkillLibraryState> state(state_.get());
        SheetDialog* sheet = parts_.organizationSheet(
            request->action, request->records, state_->sharedManager(),
            [state] {
                // The caller expects a future in either case, so a finished one is returned when
                // there is nothing left to refresh.
                if (!state)
                    return QtFuture::makeReadyFuture();
                state->clearChecked();
                return state->refreshLibrary();
            },
            window());
        organizationSheet_ = sheet;
        organizationSheetID_ = request->id;
        // As with the plan, the request is cleared only if it is still the one this sheet was
        // opened for.
        connect(sheet, &QDialog::finished, this, [this, sheet, id = request->id] {
            if (organizationSheet_ == sheet && state_->organizationRequest() && state_->organizationRequest()->id == id)
                state_->setOrganizationRequest(std::nullopt);
        });
        sheet->present();
    }
    // Comes after the closing step above, so an editor sheet just dismissed by the state is not
    // mistaken for one that is still open.
    if (state_->editor() && !editorSheet_) {
        auto* sheet = new SkillContentEditorSheet(*state_, window());
        editorSheet_ = sheet;
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (editorSheet_ == sheet && state_->editor())
                state_->setEditor(false);
        });
        sheet->present();
    }
    // The sheet host gets the same change once the sheets held here are settled.
    sheetHost_->refresh();
}

// A message without a value is hidden and its text emptied, so no old wording remains in the
// label. The scan line keeps the fixed text from the constructor, and only its visibility follows
// the model's last error.
void SkillLibraryView::refreshMessages()
{
    notice_->setVisible(state_->notice().has_value());
    notice_->setText(state_->notice().value_or(QString()));
    error_->setVisible(state_->error().has_value());
    error_->setText(state_->error().value_or(QString()));
    scanError_->setVisible(state_->model().context().lastError().has_value());
}

// Exactly one of the two is shown: the progress row while the folder is read, the middle sections
// otherwise.
void SkillLibraryView::refreshFolderLoading()
{
    loading_->setVisible(state_->folderLoading());
    middle_->setVisible(!state_->folderLoading());
}

// Keeps the location map current while its disclosure is open. newRecords forces a rebuild;
// otherwise the map is replaced only if the ownership filter differs from the one it was built
// for.
void SkillLibraryView::refreshMap(bool newRecords)
{
    // Built only while open; a new record list or owner filter makes a new map.
    if (!locations_->isExpanded() || !parts_.locationMap) {
        // Closing drops the map, and the remembered filter with it, so the next opening starts
        // from the records of that moment.
        if (map_) {
            locations_->setContent(nullptr);
            map_ = nullptr;
        }
        mapOwnership_.reset();
        return;
    }
    if (map_ && !newRecords && mapOwnership_ == state_->ownership())
        return;
    std::vector<SkillRecord> owned;
    // The records are copied by value, so the map does not depend on pointers into the state's
    // list, which may be replaced while the map is open.
    for (const SkillRecord* record : state_->ownedRecords())
        owned.push_back(*record);
    map_ = parts_.locationMap(
        std::move(owned),
        [this](const QString& location, const std::set<std::string>& ids) { state_->selectMapLocation(location, ids); },
        [this](const std::set<std::string>& ids) { state_->reviewCopies(ids); });
    // Remembered for the comparison above: a later filter change that leaves the ownership alone
    // then returns before any copying.
    mapOwnership_ = state_->ownership();
    locations_->setContent(map_);
}

// Scrolls so that the target's top edge is at the top of the view, as far as the content's height
// allows. The target is one of the fixed names or a record's id.
void SkillLibraryView::scrollTo(const QString& target)
{
    // The inspector is also the fallback: an id that is not on the shown page leaves this choice
    // in place.
    QWidget* widget = inspector_;
    if (target == QLatin1String("skill-search")) {
        widget = filterBar_;
    } else if (target == QLatin1String(SkillGuide::scrollTarget)) {
        widget = guide_;
    } else if (target != QLatin1String("skill-inspector")) {
        // A record's id: its row on the shown page.
        const auto visible = state_->visible();
        const QList<QWidget*> rows = ledger_->rows();
        // Row n belongs to visible record n, so the two lists are walked together. The loop stops
        // at the shorter one, because the table may not yet have a row for each visible record.
        for (std::size_t index = 0; index < visible.size() && index < static_cast<std::size_t>(rows.size()); ++index) {
            if (QString::fromStdString(visible[index]->id) == target)
                widget = rows[static_cast<qsizetype>(index)];
        }
    }
    // A hidden widget has no useful position, for instance the guide after it was closed, so the
    // view stays where it is.
    if (!widget->isVisible())
        return;
    // The position is taken relative to the content and not the viewport, so it does not depend on
    // how far the view is already scrolled. The scroll bar limits the value to its own range.
    scroll_->verticalScrollBar()->setValue(widget->mapTo(content_, QPoint(0, 0)).y());
}

} // namespace Ferrowind

#include "moc_SkillLibraryView.cpp"
