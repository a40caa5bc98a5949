/*
 * Passes the padding and the parent straight to the card.
 */
#include "app/Shell/Panel.h"

namespace Ferrowind {

Panel::Panel(double padding, QWidget* parent)
    : QuillonUI::QNCard(padding, parent)
{
}

} // namespace Ferrowind

#include "moc_Panel.cpp"
