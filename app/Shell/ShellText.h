#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace Ferrowind {

// A plain (never rich) text label in a font and colour.
QLabel* makeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// Sets the colour a widget draws its text in.
void setTextColor(QWidget* widget, const QColor& color);

} // namespace Ferrowind
