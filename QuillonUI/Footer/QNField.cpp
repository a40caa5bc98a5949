/*
 * Styles a text field with a style sheet built from its palette and keeps it current when the
 * theme changes. Each `apply()` creates an event filter parented to the field, so Qt deletes the
 * two together. The constructor and `eventFilter()` both lead to `restyle()`, which sets the sheet
 * only when the text has changed.
 */
#include "QuillonUI/Footer/QNField.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNTypography.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>

namespace QuillonUI {

namespace {
constexpr double fontSize = 15;
constexpr double verticalPadding = 11;
} // namespace

QNField::QNField(QWidget* field, bool capsule)
    : QObject(field)
    , field_(field)
    , capsule_(capsule)
{
    field_->installEventFilter(this);
    restyle();
}

QNField* QNField::apply(QLineEdit* field, bool capsule)
{
    return new QNField(field, capsule);
}

QNField* QNField::apply(QPlainTextEdit* field)
{
    return new QNField(field, false);
}

QString QNField::styleSheet(const QWidget* field, bool capsule)
{
    const QNPalette p = QNPalette::of(field);
    const QFont font = qnFont(p.sansFont, fontSize);
    // With a font 18 high this gives 18 + 22 = 40, so a capsule's radius is 20 - 1 = 19.
    const double height = std::ceil(QFontMetricsF(font).height()) + 2 * verticalPadding;
    // Qt draws circular corners only, and drops a radius over half the height: a capsule's is just under it.
    const double radius = capsule ? std::floor(height / 2) - 1 : p.radius * 0.6;
    const int horizontalPadding = capsule ? 18 : 12;
    const QString selector
        = qobject_cast<const QLineEdit*>(field) ? QStringLiteral("QLineEdit") : QStringLiteral("QPlainTextEdit");
    // The selector is passed last because `arg()` fills the lowest number left, and it stands at
    // %10. The border takes one pixel on each side, so the paddings are one less: 10 + 1 gives the
    // full 11.
    return QStringLiteral("%10 { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; "
                          "padding: %5px %6px; font-family: \"%7\"; font-size: %8px; "
                          "selection-background-color: %9; }")
        .arg(p.background.name(QColor::HexArgb), p.foreground.name(QColor::HexArgb), p.input.name(QColor::HexArgb))
        .arg(radius)
        .arg(int(verticalPadding) - 1)
        .arg(horizontalPadding - 1)
        .arg(p.sansFont)
        .arg(int(fontSize))
        .arg(p.brandSoft.name(QColor::HexArgb))
        .arg(selector);
}

void QNField::restyle()
{
    const QString sheet = styleSheet(field_, capsule_);
    if (field_->styleSheet() != sheet)
        field_->setStyleSheet(sheet);
}

bool QNField::eventFilter(QObject* watched, QEvent* event)
{
    // Setting a style sheet posts style and font changes; restyle only when the sheet differs.
    if (watched == field_ && qnIsThemeEvent(event))
        restyle();
    // The event is passed on, so the field still handles its own theme change.
    return QObject::eventFilter(watched, event);
}

} // namespace QuillonUI
