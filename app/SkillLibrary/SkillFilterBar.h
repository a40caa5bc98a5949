#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace Ferrowind {

class ContextChoiceMenuView;
class Disclosure;
class FerrowindButton;
class SkillLibraryState;

// The head of the library's workspace: the map location line, the search and the "Filters" group
// with the owner, agent, location, scope, invocation and sort controls, the favourites toggle and
// the reset. Every control writes one field of the state; the state's rules rebuild the index.
class SkillFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit SkillFilterBar(SkillLibraryState& state, QWidget* parent = nullptr);

    // The parts a test drives or reads.
    QLabel* sourcesFromLabel() const { return sourcesFrom_; }
    FerrowindButton* showAllLocationsButton() const { return showAll_; }
    QLineEdit* searchField() const { return search_; }
    FerrowindButton* clearSearchButton() const { return clearSearch_; }
    Disclosure* filtersGroup() const { return filters_; }
    ContextChoiceMenuView* ownerMenu() const { return owner_; }
    ContextChoiceMenuView* agentMenu() const { return agent_; }
    ContextChoiceMenuView* locationMenu() const { return location_; }
    ContextChoiceMenuView* scopeMenu() const { return scope_; }
    ContextChoiceMenuView* invocationMenu() const { return invocation_; }
    ContextChoiceMenuView* sortMenu() const { return sort_; }
    FerrowindButton* directionButton() const { return direction_; }
    FerrowindButton* favoritesButton() const { return favorites_; }
    FerrowindButton* resetButton() const { return reset_; }

private:
    void refresh();
    void refreshLocations();

    SkillLibraryState& state_;
    QWidget* mapLine_;
    QLabel* sourcesFrom_;
    FerrowindButton* showAll_;
    QLineEdit* search_;
    FerrowindButton* clearSearch_;
    Disclosure* filters_;
    ContextChoiceMenuView* owner_;
    ContextChoiceMenuView* agent_;
    ContextChoiceMenuView* location_;
    ContextChoiceMenuView* scope_;
    ContextChoiceMenuView* invocation_;
    ContextChoiceMenuView* sort_;
    FerrowindButton* direction_;
    FerrowindButton* favorites_;
    FerrowindButton* reset_;
    std::vector<std::string> locations_;
};

} // namespace Ferrowind
