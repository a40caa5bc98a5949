#pragma once

#include <QString>

class QAction;
class QWidget;

namespace Ferrowind {

// What assistive technology hears beyond a widget's name: a value ("Selected", the chosen title) and
// the selected trait. Qt's stock button interfaces expose neither, so the shell's widgets opt in to
// an interface of their own by setting these before anyone asks for their accessible interface.
namespace ShellAccessibility {

void setValue(QWidget* widget, const QString& value);
void setSelected(QWidget* widget, bool selected);
// Decoration that assistive technology should skip.
void setHidden(QWidget* widget);

QString value(QWidget* widget);

// The name a menu entry is announced by when it differs from its shown text (a lower-case entry
// announced as written). Qt's own menu entries speak their text only.
void setName(QAction* action, const QString& name);

} // namespace ShellAccessibility

} // namespace Ferrowind
