/*
 * Keeps one child screen in step with the model's skills mode. A mode change runs showMode, which
 * drops the old screen, clears the pointers into it and takes the next one from a factory,
 * pendingScreen or makeFrame. Smaller changes leave the frame standing: a new runtime replaces the
 * header, a new catalog rewrites the inventory time, and a resize across the compact threshold
 * adjusts spacing, header and content. The signals stay connected while a mode without a frame is
 * shown, so the refresh functions test their frame pointer before doing anything.
 */
#include "app/Skills/SkillsLedgerView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"
#include "app/Shell/PendingScreen.h"
#include "app/Shell/ReflowRow.h"
#include "app/Shell/ScreenHeader.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/Skills/PolicyLedgerView.h"
#include "app/Skills/RedundancyReviewView.h"
#include "app/Skills/SkillsLedgerLayout.h"
#include "app/Skills/SkillsModePicker.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace Ferrowind {

namespace {

// Rounds to the nearest millisecond instead of truncating: 1.0006 s after the epoch becomes 1001
// ms, not 1000.
QDateTime dateTime(ContextCore::AIContextDate date)
{
    const auto milliseconds = std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(milliseconds)));
}

// What a framed mode shows until its screen is part of the application.
QWidget* pendingPanel()
{
    auto* panel = new Panel(18);
    panel->setObjectName(QStringLiteral("emptyPanel"));
    panel->setMinimumHeight(180);
    return panel;
}

} // namespace

SkillsLedgerView::SkillsLedgerView(FerrowindModel& model, Screens screens, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , screens_(std::move(screens))
    , shownMode_(model.navigation().skillsMode())
    , layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("skillsLedger"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Has to precede showMode, because makeFrame reads compact_ for its padding and passes it on
    // to the header and content. resizeEvent corrects it once the real size is known.
    compact_ = SkillsLedgerLayout::isCompact(size());
    NavigationModel& navigation = model_.navigation();
    connect(&navigation, &NavigationModel::skillsModeChanged, this, &SkillsLedgerView::showMode);
    connect(&navigation, &NavigationModel::selectedRuntimeChanged, this, &SkillsLedgerView::refreshHeader);
    connect(&model_.context(), &ContextModel::catalogChanged, this, &SkillsLedgerView::refreshTimestamp);
    // shownMode_ already equals the model's mode, but screen_ is still null, so showMode does not
    // return early and builds the first screen.
    showMode();
}

QWidget* SkillsLedgerView::screen() const
{
    return screen_;
}

QScrollArea* SkillsLedgerView::frameScroll() const
{
    return scroll_;
}

ScreenHeader* SkillsLedgerView::header() const
{
    return header_;
}

SkillsModePicker* SkillsLedgerView::modePicker() const
{
    return picker_;
}

QLabel* SkillsLedgerView::inventoryTimestamp() const
{
    return timestamp_;
}

PolicyLedgerView* SkillsLedgerView::ledger() const
{
    return ledger_;
}

QWidget* SkillsLedgerView::pendingScreen(FerrowindModel& model, SkillsMode mode)
{
    auto* screen = new PendingScreen(QStringLiteral("Skills"), displayText(mode), {}, ContextDoodleTopic::skills);
    screen->setObjectName(QStringLiteral("pendingSkillsScreen"));
    screen->insertBelowHeader(new SkillsModePicker(model));
    return screen;
}

void SkillsLedgerView::showMode()
{
    const SkillsMode mode = model_.navigation().skillsMode();
    // A repeated signal for the mode on show keeps the screen with whatever state it has gathered.
    if (screen_ && mode == shownMode_)
        return;
    shownMode_ = mode;
    if (screen_) {
        // The control that changed the mode may be inside the old screen: it goes once control
        // returns to the event loop.
        layout_->removeWidget(screen_);
        // The deferred delete leaves the old screen a child of this view for a while, so it is
        // hidden now to keep it from showing beside its successor.
        screen_->hide();
        screen_->deleteLater();
    }
    // The QPointers would become null only when the old widgets are really destroyed, which is
    // later than this. Clearing them by hand stops the refresh functions from touching the
    // outgoing frame, and makes refreshHeader insert a header into a new frame instead of
    // replacing the old one.
    scroll_ = nullptr;
    header_ = nullptr;
    picker_ = nullptr;
    timestamp_ = nullptr;
    ledger_ = nullptr;
    content_ = nullptr;
    frameColumn_ = nullptr;
    QWidget* shown = nullptr;
    switch (mode) {
    case SkillsMode::plugins:
        shown = screens_.plugins ? screens_.plugins() : pendingScreen(model_, mode);
        break;
    case SkillsMode::cleanup:
        shown = screens_.cleanup ? screens_.cleanup() : pendingScreen(model_, mode);
        break;
    case SkillsMode::library:
        shown = screens_.library ? screens_.library() : pendingScreen(model_, mode);
        break;
    case SkillsMode::ledger:
    case SkillsMode::redundancy:
        shown = makeFrame();
        break;
    }
    screen_ = shown;
    // Adding the screen to the layout makes it a child of this view, which owns it from here on. A
    // factory must return a widget, since the result is used without a null test.
    layout_->addWidget(shown, 1);
    shown->show();
}

QWidget* SkillsLedgerView::makeFrame()
{
    // Relies on showMode having stored the new mode already; refreshHeader reads the same field.
    const SkillsMode mode = shownMode_;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("skillsFrame"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The window's canvas shows through: neither the viewport nor the content paints a background.
    // (No style sheet of its own for that: a style sheet here would be resolved again for every
    // widget of the frame, a frame's worth of time on every rebuild.)
    scroll->viewport()->setObjectName(QStringLiteral("skillsFrameViewport"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("skillsFrameContent"));
    auto* column = new QVBoxLayout(content);
    const int padding = SkillsLedgerLayout::framePadding(compact_);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(SkillsLedgerLayout::frameSpacing(compact_));
    // The scroll area takes ownership of the content, whose column layout is already in place.
    scroll->setWidget(content);
    // The scroll view turns its widget's background on; the canvas shows through instead.
    content->setAutoFillBackground(false);
    // Both pointers are set before the parts are filled in, because refreshHeader does nothing
    // while frameColumn_ is null.
    scroll_ = scroll;
    frameColumn_ = column;

    // header_ is null at this point, so the new header is inserted at index 0 of the empty column
    // and the picker row follows it.
    refreshHeader();

    picker_ = new SkillsModePicker(model_);
    auto* timestamp = makeText({}, textFont(TextStyle::caption), FerrowindTheme::muted());
    timestamp->setObjectName(QStringLiteral("inventoryTimestamp"));
    timestamp_ = timestamp;
    refreshTimestamp();
    column->addWidget(new ReflowRow(picker_, timestamp, {.wide = 12, .narrow = 8, .flexibleGap = 0}));

    if (mode == SkillsMode::ledger) {
        ledger_ = new PolicyLedgerView(model_, compact_);
        content_ = ledger_.data();
    } else {
        // The factory is given the compact flag only when it is called, which is why resizeEvent
        // calls it again when the flag changes.
        content_ = screens_.redundancy ? screens_.redundancy(compact_) : pendingPanel();
    }
    column->addWidget(content_);
    // Takes up the spare height, so short content stays at the top of the frame.
    column->addStretch(1);
    return scroll;
}

// Builds a new header each time instead of updating the old one. It serves the first build, a
// runtime change and a compact change alike; only the ledger's texts depend on the runtime.
void SkillsLedgerView::refreshHeader()
{
    if (!frameColumn_)
        return;
    const ContextCore::AgentRuntime runtime = model_.navigation().selectedRuntime();
    auto* header = shownMode_ == SkillsMode::ledger
        ? new ScreenHeader(QStringLiteral("Skill access"), SkillsLedgerLayout::ledgerTitle(runtime),
            SkillsLedgerLayout::ledgerSubtitle(runtime), ContextDoodleTopic::skills, false, compact_,
            {SkillsLedgerLayout::agentName(runtime)})
        : new ScreenHeader(QStringLiteral("Decision support"), QStringLiteral("Redundancy review"),
            QStringLiteral("Evidence-ranked consolidation candidates across agents, with false-positive boundaries "
                           "left visible."),
            ContextDoodleTopic::skills, false, compact_);
    header->setObjectName(QStringLiteral("skillsHeader"));
    if (header_) {
        frameColumn_->replaceWidget(header_, header);
        // Already out of the layout but alive until the event loop runs, so it is hidden to keep
        // it from overlapping the new header.
        header_->hide();
        header_->deleteLater();
    } else {
        frameColumn_->insertWidget(0, header);
    }
    header_ = header;
}

void SkillsLedgerView::refreshTimestamp()
{
    if (!timestamp_)
        return;
    const auto& catalog = model_.context().catalog();
    // Without a catalog the label is hidden and emptied, so no earlier time lingers.
    timestamp_->setVisible(catalog.has_value());
    timestamp_->setText(catalog ? SkillsLedgerLayout::inventoryTimestamp(dateTime(catalog->generatedAt)) : QString());
}

void SkillsLedgerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool compact = SkillsLedgerLayout::isCompact(event->size());
    // Most resizes end here. At a height of 800, going from 849 to 850 wide passes, while going
    // from 900 to 1000 does not.
    if (compact == compact_)
        return;
    // Stored even when there is no frame, so that a frame made later starts out in the right size
    // class.
    compact_ = compact;
    if (!frameColumn_)
        return;
    // The frame keeps its content (rows stay unfolded, the search keeps its focus); only what the
    // size class decides follows.
    const int padding = SkillsLedgerLayout::framePadding(compact_);
    frameColumn_->setContentsMargins(padding, padding, padding, padding);
    frameColumn_->setSpacing(SkillsLedgerLayout::frameSpacing(compact_));
    refreshHeader();
    if (ledger_) {
        // The ledger switches in place, which is what keeps its rows and search as they are.
        ledger_->setCompact(compact_);
    } else if (content_) {
        // The redundancy content is built anew for the new flag and then takes the old one's place
        // in the column.
        QWidget* replaced = screens_.redundancy ? screens_.redundancy(compact_) : pendingPanel();
        auto* previousReview = qobject_cast<RedundancyReviewView*>(content_.data());
        // State moves over only when both old and new content are redundancy reviews; a pending
        // panel or another widget is simply swapped. This happens while the old review still
        // exists, ahead of its deferred delete.
        if (auto* review = qobject_cast<RedundancyReviewView*>(replaced); review && previousReview)
            review->takeOverFrom(*previousReview);
        frameColumn_->replaceWidget(content_, replaced);
        content_->hide();
        content_->deleteLater();
        // Reassigned last, because the replacing, hiding and deleting above still need the old
        // widget.
        content_ = replaced;
    }
}

} // namespace Ferrowind

#include "moc_SkillsLedgerView.cpp"
