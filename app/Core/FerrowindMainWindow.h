#pragma once

#include <QMainWindow>

#include <functional>

namespace Ferrowind {

// The one main window: titled "Ferrowind", at least 960 × 640, first 1180 × 740 and centred.
// Its content (the root view) is installed with setContent.
class FerrowindMainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{960, 640};
    static constexpr QSize defaultContentSize{1180, 740};

    explicit FerrowindMainWindow(QWidget* parent = nullptr);

    void setContent(QWidget* content) { setCentralWidget(content); }
    // Asked when the user closes the window; true lets it close.
    std::function<bool()> shouldClose;
    // Centres the window on its screen's available area.
    void centre();

signals:
    // Every time the window's content is shown.
    void contentShown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace Ferrowind
