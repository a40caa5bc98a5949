#pragma once

#include <QMainWindow>

#include <functional>

namespace Ferrowind {

// The one main window: titled "Ferrowind", its content at least 960 × 640 and first 1180 × 740,
// centred.
// Its content (the root view) is installed with setContent.
class FerrowindMainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize {960, 640};
    static constexpr QSize defaultContentSize {1180, 740};

    explicit FerrowindMainWindow(QWidget* parent = nullptr);

    // The content is never smaller than the minimum content size; the window adds its menu bar.
    void setContent(QWidget* content);
    // Sizes the window so that its content has the default content size.
    void resizeToDefault();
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
