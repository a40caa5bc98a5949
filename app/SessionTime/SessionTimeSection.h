#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

// The pieces every section of the session-time screen is made of.
namespace Ferrowind::SessionTimeSection {

// A panel with `padding` holding one leading-aligned column with `spacing`; the column is returned
// through `column`.
QWidget* panel(int padding, int spacing, QVBoxLayout** column);

// A heading in the headline style, primary text colour.
QLabel* heading(const QString& text);
// Muted wrapping text in the caption or caption-2 style; it never truncates.
QLabel* caption(const QString& text);
QLabel* caption2(const QString& text);

} // namespace Ferrowind::SessionTimeSection
