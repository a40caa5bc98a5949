#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QAction;
class QWidget;

namespace Ferrowind {

// What assistive technology hears beyond a widget's name: a value ("Selected", the chosen title) and
// the selected trait. Qt's stock button interfaces expose neither, so the shell's widgets opt in to
// an interface of their own by setting these before anyone asks for their accessible interface.
namespace ShellAccessibility {

void setValue(QWidget* widget, const QString& value);
void setSelected(QWidget* widget, bool selected);
// A disclosure's header: expandable, expanded or not, and the value "Expanded" or "Collapsed".
void setExpanded(QWidget* widget, bool expanded);
// A label holding one link: announced as a link to `address` (its description) that opens when
// activated, as a click on it would.
void setLink(QLabel* label, const QString& address);
// A drop-down box named `name`: Qt names a box on Linux after its current text, which reads the
// same in every box showing the same placeholder. The current text is its value and description.
void setChoiceBoxName(QComboBox* box, const QString& name);
// Decoration that assistive technology should skip.
void setHidden(QWidget* widget);

QString value(QWidget* widget);

// Tells assistive technology that `widget`'s `changed` states changed. Tests watch what is told
// (the offscreen platform has no assistive technology to tell).
void announceStateChange(QWidget* widget, QAccessible::State changed);
void watchStateChanges(std::function<void(QWidget*, QAccessible::State)> watcher);

// The name a menu entry is announced by when it differs from its shown text (a lower-case entry
// announced as written). Qt's own menu entries speak their text only.
void setName(QAction* action, const QString& name);

} // namespace ShellAccessibility

} // namespace Ferrowind
