#pragma once

#include <QAbstractButton>
#include <QFont>

namespace Ferrowind {

// A switch-style toggle at the small control size: its label, then a rounded track whose knob sits
// at the trailing end, on a mint track, while it is on. The whole row is the hit area.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int trackWidth = 26;
    static constexpr int trackHeight = 15;
    static constexpr int gap = 8;
};

} // namespace Ferrowind
