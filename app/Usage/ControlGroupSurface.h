#pragma once

#include <QWidget>

namespace Ferrowind {

// One raised, rounded, outlined surface behind a row of quiet menus, so the row reads as a single
// control group: 2 points of padding, radius 9, hugging its content.
class ControlGroupSurface : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    explicit ControlGroupSurface(QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Ferrowind
