#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSize>

namespace Ferrowind {

// A plain button that is just a 14-point symbol, centred in a fixed size; dimmed while pressed.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, const QColor& color, QSize size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor color_;
};

} // namespace Ferrowind
