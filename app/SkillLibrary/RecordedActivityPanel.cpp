/*
 * Shows what the last read of the agents' session logs found and lets the user start a read and
 * pick the window and filter. The constructor builds the widgets once and connects them to the
 * model's analysis and the library state; after that, each reported change runs through refresh(),
 * which sets texts and visibility from current state. The two menus write to the shared
 * SkillLibraryState rather than to the panel, and the result comes back through its filtersChanged
 * signal. The name count is kept between refreshes under the inputs it was made from, so handlers
 * for new data must drop it before they refresh.
 */
#include "app/SkillLibrary/RecordedActivityPanel.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/RecordedActivityRules.h"

#include "QuillonUI/Components/QNDisplay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

// Shared by both menus, so they stay equally wide.
constexpr int menuWidth = 170;

} // namespace

RecordedActivityPanel::RecordedActivityPanel(SkillLibraryState& state, QWidget* parent)
    : Panel(14, parent)
    , state_(state)
{
    setObjectName(QStringLiteral("recordedSkillActivity"));
    QVBoxLayout* column = contentLayout();
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QuillonUI::QNDisplay(QStringLiteral("recorded skill activity"), std::nullopt, 13, this);
    heading->setAccessibleName(QStringLiteral("Recorded skill activity"));
    head->addWidget(heading, 0, Qt::AlignVCenter);
    head->addStretch(1);
    // Made without a title: refresh() sets it, since the wording depends on loading and on whether
    // a snapshot exists.
    read_ = new FerrowindButton(QString(), {}, this);
    // The read belongs to the model and outlives this screen; its snapshot comes back as a model
    // change, which reaches this panel only while it exists.
    FerrowindModel* model = &state_.model();
    connect(read_, &QAbstractButton::clicked, this, [model] { model->refreshSkillActivity(); });
    head->addWidget(read_, 0, Qt::AlignVCenter);
    column->addLayout(head);

    progress_ = new BusyIndicator(14, this);
    column->addWidget(progress_, 0, Qt::AlignLeft);

    intro_ = makeWrappedText({}, textFont(TextStyle::callout), FerrowindTheme::muted(), this);
    intro_->setText(QStringLiteral("Scan existing agent sessions for skill tool calls, typed skill invocations and "
                                   "skill-file reads. This is local and read-only; prompts and responses are not "
                                   "retained."));
    column->addWidget(intro_);

    // Holds everything that makes sense only with a snapshot, so refresh() can swap it against the
    // intro with one visibility call.
    snapshotPart_ = new QWidget(this);
    auto* snapshotColumn = new QVBoxLayout(snapshotPart_);
    snapshotColumn->setContentsMargins(0, 0, 0, 0);
    snapshotColumn->setSpacing(8);
    count_ = makeWrappedText({}, textFont(TextStyle::callout), FerrowindTheme::palette().foreground, snapshotPart_);
    snapshotColumn->addWidget(count_);

    choices_ = new QWidget(snapshotPart_);
    auto* choiceRow = new QHBoxLayout(choices_);
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->setSpacing(8);
    // The choice is read from and written to the state through this pair of functions. The value 0
    // is the entry for all history, not a window of no days.
    window_ = new ContextChoiceMenu<int>(QStringLiteral("Window"),
        {[this] { return state_.activityWindow(); }, [this](const int& days) { state_.setActivityWindow(days); }},
        {{30, QStringLiteral("30 days")}, {90, QStringLiteral("90 days")}, {0, QStringLiteral("All history")}},
        menuWidth, choices_);
    QList<ContextChoice<SkillActivityFilter>> filters;
    for (SkillActivityFilter value :
        {SkillActivityFilter::all, SkillActivityFilter::observed, SkillActivityFilter::noEvidence})
        filters.push_back({value, displayText(value)});
    filter_ = new ContextChoiceMenu<SkillActivityFilter>(QStringLiteral("Show"),
        {[this] { return state_.activityFilter(); },
            [this](const SkillActivityFilter& value) { state_.setActivityFilter(value); }},
        filters, menuWidth, choices_);
    choiceRow->addWidget(window_, 0, Qt::AlignVCenter);
    choiceRow->addWidget(filter_, 0, Qt::AlignVCenter);
    choiceRow->addStretch(1);
    snapshotColumn->addWidget(choices_);

    scan_ = makeWrappedText({}, textFont(TextStyle::caption2), FerrowindTheme::muted(), snapshotPart_);
    // The line carries coverage notes. By default a QLabel guesses the format, so a note with
    // something like <b> in it could be rendered as markup instead of shown as written.
    scan_->setTextFormat(Qt::PlainText);
    snapshotColumn->addWidget(scan_);
    noEvidence_ = makeWrappedText({}, textFont(TextStyle::caption), FerrowindTheme::amber(), snapshotPart_);
    noEvidence_->setText(QStringLiteral("No recorded event does not mean unused. Agent logs differ, and this filter "
                                        "excludes folders without project attribution."));
    snapshotColumn->addWidget(noEvidence_);
    column->addWidget(snapshotPart_);

    const SkillAnalysisModel& analysis = state_.model().skillAnalysis();
    // A new snapshot can leave agent and cutoff as they were. Without the reset, recount() would
    // find equal inputs and keep the number from the old snapshot.
    connect(&analysis, &SkillAnalysisModel::skillActivityChanged, this, [this] {
        counted_.reset();
        refresh();
    });
    // No reset here: loading alone changes neither the records nor the snapshot, so the stored
    // count may stand.
    connect(&analysis, &SkillAnalysisModel::isSkillActivityLoadingChanged, this, &RecordedActivityPanel::refresh);
    // The records are counted too but are not part of CountInputs, so a change in them has to
    // clear the stored count by hand.
    connect(&state_, &SkillLibraryState::recordsChanged, this, [this] {
        counted_.reset();
        refresh();
    });
    // The agent filter and the window change the count; the activity filter only the note.
    connect(&state_, &SkillLibraryState::filtersChanged, this, &RecordedActivityPanel::refresh);
    // The signals report only later changes, so the first state is set here. It must come last,
    // because refresh() uses nearly all the widgets made above.
    refresh();
}

// Brings the widgets in line with the current state; it can be called at any time after
// construction and as often as needed. During a repeat read the old snapshot stays on screen while
// the button is disabled and the indicator shows.
void RecordedActivityPanel::refresh()
{
    const SkillAnalysisModel& analysis = state_.model().skillAnalysis();
    const bool loading = analysis.isSkillActivityLoading();
    const bool hasSnapshot = analysis.skillActivity().has_value();
    read_->setText(RecordedActivityRules::buttonTitle(loading, hasSnapshot));
    read_->setEnabled(!loading);
    progress_->setVisible(loading);
    intro_->setVisible(!hasSnapshot);
    snapshotPart_->setVisible(hasSnapshot);
    // Everything below needs a snapshot; the scan line dereferences the optional without a further
    // check.
    if (!hasSnapshot)
        return;
    recount();
    window_->refresh();
    filter_->refresh();
    scan_->setText(RecordedActivityRules::scanLine(*analysis.skillActivity()));
    noEvidence_->setVisible(state_.activityFilter() == SkillActivityFilter::noEvidence);
}

// Compares the current agent and cutoff with those of the last count and stops if they match. An
// empty counted_ equals no inputs, so the first call and each call after a reset count anew.
// Changing just the activity filter, say from all to observed, leaves the inputs equal and skips
// the walk.
void RecordedActivityPanel::recount()
{
    const CountInputs inputs {state_.agent(), state_.activityCutoff()};
    if (counted_ == inputs)
        return;
    counted_ = inputs;
    // A record counts as observed when the state returns at least one activity entry for it.
    const int count = RecordedActivityRules::observedNameCount(state_.records(),
        [this](const ContextCore::SkillRecord& record) { return !state_.activity(record).isEmpty(); });
    count_->setText(RecordedActivityRules::countLine(count));
}

} // namespace Ferrowind

#include "moc_RecordedActivityPanel.cpp"
