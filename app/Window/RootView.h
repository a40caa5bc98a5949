#pragma once

#include <QWidget>

class QVBoxLayout;

namespace Ferrowind {

class FerrowindModel;
class ScreenFocus;
class Sidebar;

// The main window's content: the 240-point sidebar, a one-point divider and the detail area, which
// shows the Sources hub while it is open and otherwise the selected section's screen. Navigation
// lives in the model; a screen is made afresh each time it is shown. Its first appearance starts
// the first refresh unless asked not to or the start-up self-check runs.
class RootView : public QWidget {
    Q_OBJECT
public:
    RootView(FerrowindModel& model, bool refreshOnAppear, QWidget* parent = nullptr);

    Sidebar* sidebar() const { return sidebar_; }
    QWidget* detail() const { return detail_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // What the detail area shows: the hub, or one section's screen.
    enum class Detail { hub, overview, skills, memory, projects, telemetry };
    Detail currentDetail() const;
    void showDetail();
    void focusContent();

    FerrowindModel& model_;
    bool refreshOnAppear_;
    bool appeared_ = false;
    Sidebar* sidebar_;
    ScreenFocus* focus_;
    QVBoxLayout* detailLayout_;
    QWidget* detail_ = nullptr;
    Detail shown_ = Detail::overview;
};

} // namespace Ferrowind
