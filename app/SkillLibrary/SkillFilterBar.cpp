/*
 * Lays out the skill library's search field, filter menus, sort controls and the line for a
 * location chosen on the map, and keeps them in step with SkillLibraryState. The widgets are built
 * once, in the constructor. User input calls a setter of the state; the filtersChanged signal
 * leads to refresh, which copies the state back into the widgets, and recordsChanged renews the
 * location list before doing the same. Menu positions and enumeration values are converted by
 * optionalIndex and pickedValue, so the entries must stay in enumeration order.
 */
#include "app/SkillLibrary/SkillFilterBar.h"

#include "app/Core/FerrowindNavigation.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FlowLayout.h"
#include "app/Shell/SearchField.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryText.h"

#include "ContextCore/Discovery/AIContextVocabulary.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AgentRuntime;

namespace {

constexpr int menuWidth = 190;

// Every choice but the first names a value of the enumeration, in case order.
template <typename E, std::size_t N> QStringList entries(const QString& first, const std::array<E, N>& cases)
{
    // An empty first title means a menu without an "All" entry, as for the sort. Its indices then
    // equal the values instead of lying one higher.
    QStringList titles;
    if (!first.isEmpty())
        titles.push_back(first);
    for (E value : cases)
        titles.push_back(displayText(value));
    return titles;
}

// Marks one entry out of count: flags(4, 2) gives false, false, true, false. An index outside the
// range, such as -1 for a location that is not listed, marks none.
QList<bool> flags(qsizetype count, qsizetype selected)
{
    QList<bool> result(count, false);
    if (selected >= 0 && selected < count)
        result[selected] = true;
    return result;
}

// A menu rebuilds its items on every call: only a changed choice is passed on, so that a keystroke
// in the search does not rebuild the location menu's hundreds of entries.
void select(ContextChoiceMenuView* menu, qsizetype count, qsizetype selected)
{
    // Count and index are kept as a point in a property of the menu. A menu without the property
    // does not match, so its first call goes through. The titles are not compared, so whoever
    // replaces them must clear the property.
    const QVariant key = QVariant::fromValue(QPoint(static_cast<int>(count), static_cast<int>(selected)));
    if (menu->property("shownChoice") == key)
        return;
    menu->setProperty("shownChoice", key);
    menu->setSelectedFlags(flags(count, selected));
}

// Index 0 is the "All" entry, so a value moves up by one: no value gives 0, value 2 gives 3. This
// needs enumerations that count from 0 without gaps.
template <typename E> qsizetype optionalIndex(const std::optional<E>& value)
{
    return value ? static_cast<qsizetype>(*value) + 1 : 0;
}

// The way back: index 3 gives value 2, while 0 or a negative index gives none and so clears the
// filter. There is no upper check, so the index must come from the menu's own entries.
template <typename E> std::optional<E> pickedValue(int index)
{
    return index <= 0 ? std::nullopt : std::optional(static_cast<E>(index - 1));
}

} // namespace

// Builds and connects the widgets first and fills them from the state last. The state is kept by
// reference and must outlive the bar.
SkillFilterBar::SkillFilterBar(SkillLibraryState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The map's location, while one is chosen.
    mapLine_ = new QWidget(this);
    auto* mapColumn = new QVBoxLayout(mapLine_);
    mapColumn->setContentsMargins(0, 0, 0, 0);
    mapColumn->setSpacing(6);
    sourcesFrom_ = makeText({}, textFont(TextStyle::caption, QFont::Normal, FontDesign::monospaced),
        FerrowindTheme::palette().foreground, mapLine_);
    sourcesFrom_->setWordWrap(true);
    mapColumn->addWidget(sourcesFrom_);
    showAll_ = new FerrowindButton(QStringLiteral("show all locations"), {}, mapLine_);
    showAll_->setAccessibleName(QStringLiteral("Show all locations"));
    connect(showAll_, &QAbstractButton::clicked, this, [this] { state_.showAllLocations(); });
    mapColumn->addWidget(showAll_, 0, Qt::AlignLeft);
    column->addWidget(mapLine_);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    search_ = new SearchField(QStringLiteral("Search skills"), 220, QWIDGETSIZE_MAX, this);
    search_->setObjectName(QStringLiteral("skill-search"));
    search_->setAccessibleName(QStringLiteral("Search skill library"));
    // textEdited fires for typing but not for setText, so refresh can write the field without
    // sending the query back.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setQuery(text); });
    searchRow->addWidget(search_, 1);
    clearSearch_ = new FerrowindButton(QStringLiteral("clear"), {}, this);
    clearSearch_->setAccessibleName(QStringLiteral("Clear"));
    connect(clearSearch_, &QAbstractButton::clicked, this, [this] { state_.setQuery(QString()); });
    searchRow->addWidget(clearSearch_);
    column->addLayout(searchRow);

    filters_ = new Disclosure(QStringLiteral("Filters"), this);
    auto* content = new QWidget;
    auto* filterColumn = new QVBoxLayout(content);
    filterColumn->setContentsMargins(0, 4, 0, 0);
    filterColumn->setSpacing(8);

    auto* menus = new QWidget(content);
    auto* menuFlow = new FlowLayout(menus, 8, 8);
    owner_ = new ContextChoiceMenuView(QStringLiteral("Owner"), menuWidth, menus);
    owner_->setEntries(entries(QStringLiteral("All owners"), ContextCore::allSkillOwnerships));
    connect(owner_, &ContextChoiceMenuView::entryPicked, this,
        [this](int index) { state_.setOwnership(pickedValue<ContextCore::SkillOwnership>(index)); });
    agent_ = new ContextChoiceMenuView(QStringLiteral("Agent"), menuWidth, menus);
    agent_->setEntries(entries(QStringLiteral("All agents"), ContextCore::allAgentRuntimes));
    connect(agent_, &ContextChoiceMenuView::entryPicked, this,
        [this](int index) { state_.setAgent(pickedValue<AgentRuntime>(index)); });
    location_ = new ContextChoiceMenuView(QStringLiteral("Location"), 240, menus);
    // Entry n stands for locations_[n - 1], as entry 0 is "All locations". With two locations,
    // index 2 picks the second, and 3 or -1 clears the filter instead of reading past the list.
    connect(location_, &ContextChoiceMenuView::entryPicked, this, [this](int index) {
        if (index <= 0 || static_cast<std::size_t>(index) > locations_.size())
            state_.setLocation(std::nullopt);
        else
            state_.setLocation(locations_[static_cast<std::size_t>(index - 1)]);
    });
    for (QWidget* menu : std::initializer_list<QWidget*> {owner_, agent_, location_})
        menuFlow->addWidget(menu);
    filterColumn->addWidget(menus);

    scope_ = new ContextChoiceMenuView(QStringLiteral("Scope"), menuWidth, content);
    // These titles are written by hand, so their order must match the enumeration's values:
    // picking "Project", index 2, sends value 1.
    scope_->setEntries(QStringList {QStringLiteral("All scopes"), QStringLiteral("Global"), QStringLiteral("Project")});
    connect(scope_, &ContextChoiceMenuView::entryPicked, this,
        [this](int index) { state_.setScopeFilter(pickedValue<ContextCore::AIContextScope>(index)); });
    invocation_ = new ContextChoiceMenuView(QStringLiteral("Invocation"), menuWidth, content);
    invocation_->setEntries(entries(QStringLiteral("All modes"), ContextCore::allCases<ContextCore::InvocationMode>()));
    connect(invocation_, &ContextChoiceMenuView::entryPicked, this,
        [this](int index) { state_.setInvocationFilter(pickedValue<ContextCore::InvocationMode>(index)); });
    sort_ = new ContextChoiceMenuView(QStringLiteral("Sort"), menuWidth, content);
    sort_->setEntries(entries(QString(), ContextCore::allSkillSortFields));
    // A sort field is always set, so there is no "none" to convert and the index is the value
    // itself. A negative index falls back to the first field.
    connect(sort_, &ContextChoiceMenuView::entryPicked, this,
        [this](int index) { state_.setSortField(static_cast<ContextCore::SkillSortField>(std::max(0, index))); });
    direction_ = new FerrowindButton({}, {}, content);
    connect(direction_, &QAbstractButton::clicked, this, [this] { state_.setAscending(!state_.ascending()); });
    for (QWidget* control : std::initializer_list<QWidget*> {scope_, invocation_, sort_, direction_})
        filterColumn->addWidget(control, 0, Qt::AlignLeft);

    favorites_ = new FerrowindButton(QStringLiteral("Favorites"), {}, content);
    connect(favorites_, &QAbstractButton::clicked, this, [this] { state_.setFavoriteOnly(!state_.favoriteOnly()); });
    filterColumn->addWidget(favorites_, 0, Qt::AlignLeft);
    reset_ = new FerrowindButton(QStringLiteral("reset filters"), {}, content);
    reset_->setAccessibleName(QStringLiteral("Reset filters"));
    connect(reset_, &QAbstractButton::clicked, this, [this] { state_.resetFilters(); });
    filterColumn->addWidget(reset_, 0, Qt::AlignLeft);
    filters_->setContent(content);
    // The state remembers whether the filters are open. refresh expands or collapses only on a
    // difference, so the change does not go round in circles.
    connect(filters_, &Disclosure::expandedChanged, this, [this](bool open) { state_.setFiltersOpen(open); });
    column->addWidget(filters_);

    connect(&state_, &SkillLibraryState::filtersChanged, this, &SkillFilterBar::refresh);
    connect(&state_, &SkillLibraryState::recordsChanged, this, &SkillFilterBar::refreshLocations);
    refreshLocations();
    refresh();
}

void SkillFilterBar::refreshLocations()
{
    // The list and the menu's entries must be renewed together, because the pick handler and
    // refresh convert between them by position.
    locations_ = state_.locationChoices();
    QStringList titles {QStringLiteral("All locations")};
    for (const std::string& label : locations_)
        titles.push_back(displayName(label));
    location_->setEntries(titles);
    // The new entries carry no mark yet. If count and index are the same as before, say 3 and 0,
    // select would skip the menu; clearing the property makes the refresh below mark it again.
    location_->setProperty("shownChoice", QVariant());
    refresh();
}

void SkillFilterBar::refresh()
{
    mapLine_->setVisible(state_.mapLocation().has_value());
    if (state_.mapLocation())
        sourcesFrom_->setText(SkillLibraryText::sourcesFrom(*state_.mapLocation(), QDir::homePath()));
    // Setting the same text again would move the cursor to the end while the user types in the
    // middle. Only a query changed elsewhere, as by the clear button, is written.
    if (search_->text() != state_.query())
        search_->setText(state_.query());
    clearSearch_->setVisible(!state_.query().isEmpty());
    if (filters_->isExpanded() != state_.filtersOpen())
        filters_->setExpanded(state_.filtersOpen());

    // The counts here and below are the numbers of entries the menus got in the constructor, with
    // the "All" entry included: scope has 3, for "All scopes", "Global" and "Project". A menu that
    // gains an entry needs its count raised, or flags cannot mark the last one.
    select(owner_, 4, optionalIndex(state_.ownership()));
    select(agent_, 6, optionalIndex(state_.agent()));
    qsizetype locationIndex = 0;
    if (state_.location()) {
        // A location that is set but not in the list gives -1, so no entry is marked, not even
        // "All locations". For the second of two locations the index is 1 + 1 = 2 out of 3
        // entries.
        const auto found = std::ranges::find(locations_, *state_.location());
        locationIndex = found == locations_.end() ? -1 : (found - locations_.begin()) + 1;
    }
    select(location_, static_cast<qsizetype>(locations_.size()) + 1, locationIndex);
    // The menu's face: "All locations" or the chosen label.
    setPlainToolTip(location_, ShownText::shown(SkillLibraryText::locationMenuTitle(state_.location())));
    select(scope_, 3, optionalIndex(state_.scopeFilter()));
    select(invocation_, 7, optionalIndex(state_.invocationFilter()));
    // No shift by one, since this menu has no "All" entry.
    select(sort_, 5, static_cast<qsizetype>(state_.sortField()));
    direction_->setText(SkillLibraryText::directionTitle(state_.ascending()));
    favorites_->setSymbol(state_.favoriteOnly() ? QStringLiteral("star.fill") : QStringLiteral("star"));
    // Puts into words for assistive tools what sighted users see from the filled or empty star.
    favorites_->setAccessibleDescription(state_.favoriteOnly() ? QStringLiteral("On") : QStringLiteral("Off"));
}

} // namespace Ferrowind

#include "moc_SkillFilterBar.cpp"
