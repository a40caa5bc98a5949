#pragma once

#include <QAccessible>

class QWidget;

namespace QuillonUI {

// What assistive technologies hear of kit widgets that draw themselves: a role other than the
// widget's default (a heading), hidden from the tree (a decorative chart), or the selected state.
void qnSetAccessibleRole(QWidget* widget, QAccessible::Role role);
void qnSetAccessibleHidden(QWidget* widget, bool hidden);
void qnSetAccessibleSelected(QWidget* widget, bool selected);

} // namespace QuillonUI
