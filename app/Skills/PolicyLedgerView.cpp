/*
 * Builds a column of controls over the shared model and keeps them in step with it through
 * signals. The controls write to the navigation model, and the model's change signals lead back to
 * the refresh methods, so the view holds little state of its own: the visible records, the
 * unfolded ids and the compact flag. Parts that come and go sit in slots, whose content is
 * replaced while their place in the column stays. Rows are made on demand by makeRow(), which
 * reads the record list that refreshList() stored last.
 */
#include "app/Skills/PolicyLedgerView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LazyColumn.h"
#include "app/Shell/ReflowRow.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SearchField.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Skills/SkillRow.h"
#include "app/Skills/SkillsGovernanceView.h"
#include "app/Skills/SkillsLedgerLayout.h"
#include "app/Skills/TintedSurface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace Ferrowind {

using ContextCore::AgentRuntime;

// Widgets and slots come first, then the signal connections, then the first fill. The refresh
// methods use the slots, the match count and the list, so they must not run before those exist.
PolicyLedgerView::PolicyLedgerView(FerrowindModel& model, bool compact, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , compact_(compact)
{
    setObjectName(QStringLiteral("policyLedger"));
    NavigationModel& navigation = model_.navigation();
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(SkillsLedgerLayout::frameSpacing(compact_));

    // The agent menu.
    QList<ContextChoice<AgentRuntime>> agents;
    for (AgentRuntime runtime : ContextCore::allAgentRuntimes)
        agents.push_back({runtime, SkillsLedgerLayout::agentName(runtime)});
    // The menu keeps no choice of its own: one function reads the model and the other writes it.
    // refreshWhen() ties it to the model's signal, so a runtime chosen elsewhere shows here too.
    // The lambdas hold `navigation` by reference, so the model must outlive this view.
    auto* agentMenu = new ContextChoiceMenu<AgentRuntime>(QStringLiteral("Agent"),
        {[&navigation] { return navigation.selectedRuntime(); },
            [&navigation](const AgentRuntime& runtime) { navigation.setSelectedRuntime(runtime); }},
        agents, 180);
    agentMenu->setObjectName(QStringLiteral("agentMenu"));
    agentMenu->refreshWhen(&navigation, &NavigationModel::selectedRuntimeChanged);
    agentMenu_ = agentMenu;
    auto* agentRow = new QHBoxLayout;
    agentRow->setSpacing(12);
    agentRow->addWidget(agentMenu);
    agentRow->addStretch(1);
    column_->addLayout(agentRow);

    // Slots are added now, in display order, so that later refreshes can fill or empty them
    // without working out a position in the column.
    governanceSlot_ = ScreenScaffold::slot(this);
    column_->addWidget(governanceSlot_);
    reviewSlot_ = ScreenScaffold::slot(this);
    column_->addWidget(reviewSlot_);

    // Search, status and the match count.
    search_ = new SearchField(QStringLiteral("Search skill, path, or description"), 220, 340);
    search_->setObjectName(QStringLiteral("skillSearch"));
    // Set before textChanged is connected, so the initial text is not written back to the model.
    search_->setText(navigation.search());
    connect(search_, &QLineEdit::textChanged, this, [&navigation](const QString& text) { navigation.setSearch(text); });
    connect(&navigation, &NavigationModel::searchChanged, this, [this, &navigation] {
        // Text typed here comes back through searchChanged. Without this comparison setText()
        // would run on the user's own typing and move the cursor to the end of the field.
        if (search_->text() != navigation.search())
            search_->setText(navigation.search());
    });
    QList<ContextChoice<SkillFilter>> filters;
    for (SkillFilter filter : ContextCore::allCases<SkillFilter>())
        filters.push_back({filter, displayText(filter)});
    auto* statusMenu = new ContextChoiceMenu<SkillFilter>(QStringLiteral("Status"),
        {[&navigation] { return navigation.filter(); },
            [&navigation](const SkillFilter& filter) { navigation.setFilter(filter); }},
        filters, 170);
    statusMenu->setObjectName(QStringLiteral("statusMenu"));
    statusMenu->refreshWhen(&navigation, &NavigationModel::filterChanged);
    statusMenu_ = statusMenu;
    matchCount_ = makeText({}, textFont(TextStyle::caption), FerrowindTheme::muted());
    matchCount_->setObjectName(QStringLiteral("matchCount"));
    // A fixed width keeps the count at its own size, so the stretch before it takes the spare
    // room.
    matchCount_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* statusRow = new QWidget;
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(0);
    statusLayout->addWidget(statusMenu);
    statusLayout->addSpacing(10);
    statusLayout->addStretch(1);
    statusLayout->addSpacing(8);
    statusLayout->addWidget(matchCount_);
    column_->addWidget(new ReflowRow(search_, statusRow, {.wide = 12, .narrow = 8}));

    // The list, or the notice in its place.
    emptySlot_ = ScreenScaffold::slot(this);
    column_->addWidget(emptySlot_);
    list_ = new LazyColumn(8, this);
    list_->setObjectName(QStringLiteral("skillList"));
    // The factory is called with a position in visible_, so list_ must be reset whenever visible_
    // is replaced, as refreshList() does.
    list_->setFactory([this](int index) { return makeRow(index); });
    column_->addWidget(list_);

    SkillsModel& skills = model_.skills();
    connect(&skills, &SkillsModel::visibleSkillsChanged, this, &PolicyLedgerView::refreshList);
    connect(&skills, &SkillsModel::summariesChanged, this, &PolicyLedgerView::refreshGovernance);
    // The chips highlight the filter, which the summaries do not read.
    connect(&navigation, &NavigationModel::filterChanged, this, &PolicyLedgerView::refreshGovernance);
    connect(&model_.context(), &ContextModel::redundancySummaryChanged, this, &PolicyLedgerView::refreshReviewLink);
    connect(&model_.context(), &ContextModel::isLoadingChanged, this, &PolicyLedgerView::refreshEmptyNotice);
    // The signals report later changes only, so the present state is drawn once by hand.
    // refreshList() also settles the empty notice.
    refreshGovernance();
    refreshReviewLink();
    refreshList();
}

void PolicyLedgerView::setCompact(bool compact)
{
    if (compact == compact_)
        return;
    compact_ = compact;
    column_->setSpacing(SkillsLedgerLayout::frameSpacing(compact_));
    // The chips take the compact flag when they are constructed, so they are built anew. The list
    // is not touched, which keeps its rows and their fold state.
    refreshGovernance();
}

// Makes a fresh chip view from the model's current summaries, runtime and filter instead of
// updating the old one. Pointers obtained earlier from governance() should not be kept across a
// refresh.
void PolicyLedgerView::refreshGovernance()
{
    NavigationModel& navigation = model_.navigation();
    governance_ = new SkillsGovernanceView(
        navigation.selectedRuntime(), model_.skills().governanceSummary(), model_.skills().sharingSummary(),
        navigation.filter(),
        [&navigation](SkillFilter pressed) {
            // The filter is read at the moment of the press, not when the chips were built, so the
            // toggle starts from the current value.
            const SkillFilter next = SkillsLedgerLayout::toggledFilter(navigation.filter(), pressed);
            if (next != navigation.filter())
                navigation.setFilter(next);
        },
        compact_);
    ScreenScaffold::fillSlot(governanceSlot_, governance_);
}

void PolicyLedgerView::refreshReviewLink()
{
    const auto& summary = model_.context().redundancySummary();
    // A summary that is not there yet counts as zero and hides the link in the same way as one
    // with nothing to review.
    const int count = summary ? summary->reviewCount() : 0;
    if (count <= 0) {
        // The accessor's pointer is cleared together with the slot, so reviewLink() reports null
        // as soon as the link is gone.
        reviewLink_ = nullptr;
        ScreenScaffold::fillSlot(reviewSlot_, nullptr);
        return;
    }
    const QColor mint = FerrowindTheme::mint();
    auto* link = new TintedButton(Tint::of(mint, 0.08, 0.20, 10));
    link->setObjectName(QStringLiteral("reviewLink"));
    QHBoxLayout* row = link->row();
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(9);
    row->addWidget(new SymbolView(QStringLiteral("sparkle.magnifyingglass"), mint, pixelSize(TextStyle::body), link));
    const QString text = SkillsLedgerLayout::reviewLinkText(count);
    auto* label = makeText(text, textFont(TextStyle::caption, QFont::DemiBold), mint, link);
    label->setObjectName(QStringLiteral("reviewLinkText"));
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(new SymbolView(QStringLiteral("arrow.right"), mint, pixelSize(TextStyle::body), link));
    link->setAccessibleName(text);
    connect(link, &QAbstractButton::clicked, this, [this] {
        if (model_.navigation().skillsMode() != SkillsMode::redundancy)
            model_.navigation().setSkillsMode(SkillsMode::redundancy);
    });
    reviewLink_ = link;
    ScreenScaffold::fillSlot(reviewSlot_, link);
}

// Takes the new records, drops stale fold state, then rebuilds the list. The order matters:
// makeRow() reads both visible_ and expanded_, so both must be current before list_ is reset.
void PolicyLedgerView::refreshList()
{
    visible_ = model_.skills().visibleSkills();
    // Keeps the intersection of the unfolded and the visible ids. With a and b unfolded and a and
    // c now visible, only a stays; if b comes back later it starts folded.
    std::set<std::string> stillShown;
    for (const ContextCore::SkillRecord* record : visible_) {
        if (expanded_.contains(record->id))
            stillShown.insert(record->id);
    }
    expanded_ = std::move(stillShown);
    matchCount_->setText(SkillsLedgerLayout::matchCount(visible_.size(), model_.navigation().selectedRuntime()));
    list_->reset(static_cast<int>(visible_.size()));
    list_->setVisible(!visible_.empty());
    refreshEmptyNotice();
}

// Runs after a list change and also when loading starts or ends, because the same empty list needs
// a different explanation while a scan is running.
void PolicyLedgerView::refreshEmptyNotice()
{
    if (!visible_.empty()) {
        empty_ = nullptr;
        ScreenScaffold::fillSlot(emptySlot_, nullptr);
        return;
    }
    const QString description = model_.context().isLoading() ? QStringLiteral("Scanning bounded local roots…")
                                                             : QStringLiteral("Change the search or policy filter.");
    // The description is the one text that varies, so an equal one means the notice shown is
    // already right and need not be rebuilt.
    if (empty_ && empty_->description() == description)
        return;
    // The holder exists to give the notice its 80 pixel gap from the controls above; empty_ points
    // at the notice inside it, not at the holder.
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 80, 0, 0);
    auto* notice = new ContentUnavailableView(
        QStringLiteral("No matching skills"), QStringLiteral("square.stack.3d.up.slash"), description);
    notice->setObjectName(QStringLiteral("emptyNotice"));
    layout->addWidget(notice);
    empty_ = notice;
    ScreenScaffold::fillSlot(emptySlot_, holder);
}

// `index` must lie within visible_, since it is used without a range check. The fold state comes
// from expanded_, so a row that is built again opens as the user left it.
QWidget* PolicyLedgerView::makeRow(int index)
{
    const ContextCore::SkillRecord& record = *visible_[static_cast<std::size_t>(index)];
    auto* row = new SkillRow(record, model_.navigation().selectedRuntime(), expanded_.contains(record.id));
    // The id is captured by value because the record pointer belongs to the current list, which a
    // later refresh replaces.
    connect(row, &SkillRow::expandedChanged, this, [this, id = record.id](bool expanded) {
        if (expanded)
            expanded_.insert(id);
        else
            expanded_.erase(id);
    });
    return row;
}

QList<SkillRow*> PolicyLedgerView::rows() const
{
    QList<SkillRow*> rows;
    // The cast holds because the list's factory is makeRow(), which returns nothing but SkillRow
    // objects.
    for (QWidget* row : list_->builtRows())
        rows.push_back(static_cast<SkillRow*>(row));
    return rows;
}

} // namespace Ferrowind

#include "moc_PolicyLedgerView.cpp"
