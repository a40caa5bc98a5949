#pragma once

#include "app/Core/FerrowindNavigation.h"
#include "app/Shell/ContextModeToggle.h"

#include <QWidget>

class QVBoxLayout;

namespace Ferrowind {

class FerrowindButton;
class FerrowindModel;

// The evidence hub shown in place of the selected section: Back, the Inventory / Diagnostics toggle
// and the refresh button over the chosen tab's screen. It keeps no state; the tab is the model's.
class SourcesHubView : public QWidget {
    Q_OBJECT
public:
    explicit SourcesHubView(FerrowindModel& model, QWidget* parent = nullptr);

    FerrowindButton* backButton() const { return back_; }
    FerrowindButton* refreshButton() const { return refresh_; }
    ContextModeToggle<SourcesMode>* modeToggle() const { return toggle_; }
    QWidget* content() const { return content_; }

    // The refresh button's title: "Refreshing…" while a refresh runs, else the tab's own.
    static QString refreshTitle(SourcesMode mode, bool refreshing);

private:
    bool isRefreshing() const;
    void updateToolbar();
    void showTab();

    FerrowindModel& model_;
    FerrowindButton* back_;
    ContextModeToggle<SourcesMode>* toggle_;
    FerrowindButton* refresh_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    SourcesMode shownMode_;
};

// The overview section's screen: the usage desk and nothing else.
class LiveRunsView : public QWidget {
    Q_OBJECT
public:
    explicit LiveRunsView(FerrowindModel& model, QWidget* parent = nullptr);
};

} // namespace Ferrowind
