/*
 * Builds the redundancy review column once, top to bottom, and afterwards only refreshes its parts
 * when the model signals a change. The search text and both filters live in the navigation model:
 * the controls write there, and this view does no filtering of its own but rebuilds its list when
 * the skills model announces new visible findings. Slots hold the parts that come and go, the
 * verification panel and the empty notice. Copying the brief captures a baseline, and while one is
 * held the panel is shown and its button starts the rescan. Unfolding is remembered here by
 * finding id, because row widgets do not outlive a rebuild of the list.
 */
#include "app/Skills/RedundancyReviewView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LazyColumn.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ReflowRow.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SearchField.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/Skills/RedundancyFindingRow.h"
#include "app/Skills/RedundancySummaryView.h"
#include "app/Skills/RedundancyTruthBanner.h"
#include "app/Skills/RedundancyVerificationPanel.h"

#include "ContextCore/Analysis/EfficiencyOpportunityAnalyzer.h"
#include "ContextCore/Audits/IssueBriefFormatter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::SkillRedundancyFinding;

namespace {

QString kindTitle(RedundancyKindFilter filter)
{
    // There is no default branch, so a compiler that checks enum switches can report a filter
    // added without a title. The empty return below serves only values outside the named cases.
    switch (filter) {
    case RedundancyKindFilter::review:
        return QStringLiteral("Review");
    case RedundancyKindFilter::exact:
        return QStringLiteral("Exact copies");
    case RedundancyKindFilter::drift:
        return QStringLiteral("Version drift");
    case RedundancyKindFilter::overlap:
        return QStringLiteral("Purpose overlap");
    case RedundancyKindFilter::managed:
        return QStringLiteral("Managed cache");
    case RedundancyKindFilter::all:
        return QStringLiteral("All evidence");
    }
    return {};
}

} // namespace

// The model is kept by reference and must outlive this widget. The refresh functions use the
// slots, summary, list and match count without null checks, so these parts are created before the
// model signals are connected and the first refresh runs.
RedundancyReviewView::RedundancyReviewView(
    FerrowindModel& model, bool compact, RecommendationsPanelFactory recommendations, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , compact_(compact)
    , makeRecommendations_(std::move(recommendations))
{
    setObjectName(QStringLiteral("redundancyReview"));
    // The lambdas below capture this by reference. It names the model's own object, not a local
    // copy, so they stay valid after the constructor returns.
    NavigationModel& navigation = model_.navigation();
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);

    banner_ = new RedundancyTruthBanner(compact_, this);
    column_->addWidget(banner_);

    // Without a factory both the widget and the update function stay empty, which later refreshes
    // have to allow for. With one, the panel starts from the model's current values, so the
    // constructor needs no refresh of it at the end.
    if (makeRecommendations_) {
        recommendations_ = makeRecommendations_({
            .title = QStringLiteral("Recommended skill reviews"),
            .sourceNote = QStringLiteral("Ranked by conflict evidence and affected agents; no automatic changes."),
            .opportunities = opportunities(model_),
            .maxVisible = compact_ ? 1 : 3,
            .columnCount = compact_ ? 1 : 3,
            .copyCount = copyCount(model_),
            .onCopyAll = [this] { copySkillIssues(); },
        });
        if (recommendations_.widget)
            column_->addWidget(recommendations_.widget);
    }

    verificationSlot_ = ScreenScaffold::slot(this);
    column_->addWidget(verificationSlot_);

    summary_ = new RedundancySummaryView(compact_);
    if (compact_) {
        auto* panel = new Panel(10, this);
        panel->setObjectName(QStringLiteral("compactSummaryPanel"));
        panel->contentLayout()->addWidget(summary_);
        column_->addWidget(panel);
    } else {
        column_->addWidget(summary_);
    }

    // Search, the two menus and the match count.
    search_ = new SearchField(QStringLiteral("Search candidate, path, or evidence"), 210, 250);
    search_->setObjectName(QStringLiteral("redundancySearch"));
    // Filled before textChanged is connected, so the starting text is not written straight back to
    // the model.
    search_->setText(navigation.search());
    connect(search_, &QLineEdit::textChanged, this, [&navigation](const QString& text) { navigation.setSearch(text); });
    connect(&navigation, &NavigationModel::searchChanged, this, [this, &navigation] {
        // Stops the echo of the user's own typing: the model then already holds the field's text
        // and the field is left alone. Calling setText regardless would move the cursor to the end
        // and clear the undo history on every keystroke.
        if (search_->text() != navigation.search())
            search_->setText(navigation.search());
    });
    QList<ContextChoice<RedundancyKindFilter>> kinds;
    // The choices come from the enum itself, so a new filter appears in the menu without a change
    // here, but with a blank name until kindTitle covers it.
    for (RedundancyKindFilter filter : ContextCore::allCases<RedundancyKindFilter>())
        kinds.push_back({filter, kindTitle(filter)});
    auto* kindMenu = new ContextChoiceMenu<RedundancyKindFilter>(QStringLiteral("Evidence"),
        {[&navigation] { return navigation.redundancyKindFilter(); },
            [&navigation](const RedundancyKindFilter& filter) { navigation.setRedundancyKindFilter(filter); }},
        kinds, 155);
    kindMenu->setObjectName(QStringLiteral("kindMenu"));
    kindMenu->refreshWhen(&navigation, &NavigationModel::redundancyKindFilterChanged);
    kindMenu_ = kindMenu;
    QList<ContextChoice<RedundancyAgentFilter>> agents;
    for (RedundancyAgentFilter filter : ContextCore::allCases<RedundancyAgentFilter>())
        agents.push_back({filter, displayText(filter)});
    auto* agentMenu = new ContextChoiceMenu<RedundancyAgentFilter>(QStringLiteral("Agent"),
        {[&navigation] { return navigation.redundancyAgentFilter(); },
            [&navigation](const RedundancyAgentFilter& filter) { navigation.setRedundancyAgentFilter(filter); }},
        agents, 155);
    agentMenu->setObjectName(QStringLiteral("redundancyAgentMenu"));
    agentMenu->refreshWhen(&navigation, &NavigationModel::redundancyAgentFilterChanged);
    agentMenu_ = agentMenu;
    matchCount_ = makeText({}, textFont(TextStyle::caption), FerrowindTheme::muted());
    matchCount_->setObjectName(QStringLiteral("redundancyMatchCount"));
    matchCount_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* menus = new QWidget;
    auto* menuLine = new QHBoxLayout(menus);
    menuLine->setContentsMargins(0, 0, 0, 0);
    menuLine->setSpacing(10);
    menuLine->addWidget(kindMenu);
    menuLine->addWidget(agentMenu);
    menuLine->addStretch(1);
    menuLine->addWidget(matchCount_);
    column_->addWidget(new ReflowRow(search_, menus, {.wide = 10, .narrow = 8}));

    emptySlot_ = ScreenScaffold::slot(this);
    column_->addWidget(emptySlot_);
    list_ = new LazyColumn(8, this);
    list_->setObjectName(QStringLiteral("findingList"));
    // Rows are made on demand by index into visible_, so the count given to the list and the
    // contents of visible_ must change together, as refreshList does.
    list_->setFactory([this](int index) { return makeRow(index); });
    column_->addWidget(list_);
    // Spare height goes below the list, never into a card. The review is laid out at its old height
    // before its frame shrinks it: without this, a search that drops rows stretched the banner by
    // the height of every dropped row for that pass, and its drop shadow was blurred at that size.
    column_->addStretch(1);

    ContextModel& context = model_.context();
    SkillsModel& skills = model_.skills();
    connect(&skills, &SkillsModel::visibleRedundancyFindingsChanged, this, &RedundancyReviewView::refreshList);
    connect(&context, &ContextModel::redundancySummaryChanged, this, [this] {
        refreshSummary();
        refreshRecommendations();
    });
    // The agent filter and telemetry are inputs of opportunities(), so they refresh the
    // recommendations; the six figures depend on the summary alone.
    connect(&navigation, &NavigationModel::redundancyAgentFilterChanged, this,
        &RedundancyReviewView::refreshRecommendations);
    connect(
        &model_.telemetry(), &TelemetryModel::telemetryChanged, this, &RedundancyReviewView::refreshRecommendations);
    connect(&context, &ContextModel::isLoadingChanged, this, &RedundancyReviewView::refreshEmptyNotice);
    connect(&skills, &SkillsModel::skillIssueBaselineChanged, this, &RedundancyReviewView::refreshVerification);
    connect(&skills, &SkillsModel::skillIssueVerificationChanged, this, &RedundancyReviewView::refreshVerification);
    connect(&context, &ContextModel::isVerifyingSkillIssuesChanged, this, &RedundancyReviewView::refreshVerification);
    refreshSummary();
    refreshVerification();
    refreshList();
}

void RedundancyReviewView::copySkillIssues()
{
    const auto& summary = model_.context().redundancySummary();
    if (!summary)
        return;
    const std::vector<SkillRedundancyFinding> actionable = summary->actionableFindings();
    // With nothing actionable the clipboard and any earlier baseline stay as they were.
    if (actionable.empty())
        return;
    const QString brief = fromUtf8(ContextCore::IssueBriefFormatter::skills(actionable));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(brief);
    // Qt reports nothing about the write: only a read-back equal to the brief proves it.
    if (clipboard->text() == brief)
        model_.skills().captureSkillIssues();
}

// No result is handled here: it arrives through the skills and context signals that lead to
// refreshVerification.
void RedundancyReviewView::verifySkillIssues()
{
    model_.verifySkillIssues();
}

void RedundancyReviewView::takeOverFrom(const RedundancyReviewView& previous)
{
    expanded_ = previous.expanded_;
    // A live panel knows the current state of its details. The stored flag is brought up to date
    // only when a panel is dropped, so it counts only when the previous view has none.
    showVerificationDetails_
        = previous.verification_ ? previous.verification_->showsDetails() : previous.showVerificationDetails_;
    if (verification_)
        verification_->setShowsDetails(showVerificationDetails_);
    // The constructor has already filled the list with folded rows; this resets it so they are
    // built again from the ids just taken over, and drops ids that are no longer visible.
    refreshList();
}

void RedundancyReviewView::refreshRecommendations()
{
    // Calling an empty std::function throws, and update is empty when no factory was given.
    if (recommendations_.update)
        recommendations_.update(opportunities(model_), copyCount(model_));
}

void RedundancyReviewView::refreshVerification()
{
    const SkillsModel& skills = model_.skills();
    if (!skills.skillIssueBaseline()) {
        // The details flag is read before the slot lets go of the panel, so that a panel for a
        // later baseline opens in the same state.
        if (verification_)
            showVerificationDetails_ = verification_->showsDetails();
        verification_ = nullptr;
        ScreenScaffold::fillSlot(verificationSlot_, nullptr);
        return;
    }
    // An existing panel is reused for as long as a baseline is held; only its state is set again,
    // so new results do not fold its details.
    if (!verification_) {
        auto* panel = new RedundancyVerificationPanel(compact_);
        panel->setShowsDetails(showVerificationDetails_);
        connect(panel, &RedundancyVerificationPanel::verifyRequested, this, &RedundancyReviewView::verifySkillIssues);
        verification_ = panel;
        ScreenScaffold::fillSlot(verificationSlot_, panel);
    }
    verification_->setState(
        *skills.skillIssueBaseline(), skills.skillIssueVerification(), model_.context().isVerifyingSkillIssues());
}

void RedundancyReviewView::refreshSummary()
{
    summary_->setSummary(model_.context().redundancySummary());
}

// Takes over the model's current findings, as pointers into data this view does not own. visible_
// and expanded_ must both be renewed before the list is reset, because makeRow reads them. If a
// and b were unfolded and now b and c are visible, only b stays unfolded; a comes back folded
// should it return later.
void RedundancyReviewView::refreshList()
{
    visible_ = model_.skills().visibleRedundancyFindings();
    std::set<std::string> stillShown;
    for (const SkillRedundancyFinding* finding : visible_) {
        if (expanded_.contains(finding->id))
            stillShown.insert(finding->id);
    }
    expanded_ = std::move(stillShown);
    matchCount_->setText(QString::number(visible_.size()) + QStringLiteral(" matching"));
    list_->reset(static_cast<int>(visible_.size()));
    list_->setVisible(!visible_.empty());
    refreshEmptyNotice();
}

void RedundancyReviewView::refreshEmptyNotice()
{
    if (!visible_.empty()) {
        empty_ = nullptr;
        ScreenScaffold::fillSlot(emptySlot_, nullptr);
        return;
    }
    const QString description = model_.context().isLoading()
        ? QStringLiteral("Scanning bounded local skill files\u2026")
        : QStringLiteral("Change the evidence, agent, or search filter.");
    // Keeps the notice when its text would not change, for example while the user types one
    // fruitless search after another.
    if (empty_ && empty_->description() == description)
        return;
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 40, 0, 0);
    auto* notice = new ContentUnavailableView(
        QStringLiteral("No matching consolidation candidates"), QStringLiteral("checkmark.seal"), description);
    notice->setObjectName(QStringLiteral("redundancyEmptyNotice"));
    layout->addWidget(notice);
    empty_ = notice;
    ScreenScaffold::fillSlot(emptySlot_, holder);
}

QWidget* RedundancyReviewView::makeRow(int index)
{
    // The index is not checked: it must lie below the count last passed to the list's reset.
    const SkillRedundancyFinding& finding = *visible_[static_cast<std::size_t>(index)];
    auto* row = new RedundancyFindingRow(finding, expanded_.contains(finding.id));
    // The id is copied into the lambda because the finding belongs to the model and may be
    // replaced while the row still exists.
    connect(row, &RedundancyFindingRow::expandedChanged, this, [this, id = finding.id](bool expanded) {
        if (expanded)
            expanded_.insert(id);
        else
            expanded_.erase(id);
    });
    return row;
}

QList<RedundancyFindingRow*> RedundancyReviewView::rows() const
{
    QList<RedundancyFindingRow*> rows;
    // The cast relies on makeRow being the list's only factory. Rows not built yet are missing, so
    // the result can be shorter than visibleCount().
    for (QWidget* row : list_->builtRows())
        rows.push_back(static_cast<RedundancyFindingRow*>(row));
    return rows;
}

// The search text and the evidence filter play no part here, so narrowing the list by them leaves
// the recommendations as they are.
std::vector<ContextCore::EfficiencyOpportunity> RedundancyReviewView::opportunities(const FerrowindModel& model)
{
    return ContextCore::EfficiencyOpportunityAnalyzer::skills(model.context().redundancySummary(),
        runtime(model.navigation().redundancyAgentFilter()), model.telemetry().telemetry());
}

// No summary gives no number, which differs from zero, a summary with nothing to copy.
std::optional<int> RedundancyReviewView::copyCount(const FerrowindModel& model)
{
    const auto& summary = model.context().redundancySummary();
    if (!summary)
        return std::nullopt;
    // The actionable findings, counted without copying them.
    return summary->reviewCount();
}

} // namespace Ferrowind

#include "moc_RedundancyReviewView.cpp"
