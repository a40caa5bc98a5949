/*
 * Builds the small labels, buttons and status capsule of the diagnostics panels, and copies text
 * to the clipboard. The helper functions keep no state and pass the caller's parent on to the
 * widget they build. CapsuleBadge measures and paints with the same font, so the size it asks for
 * matches the text it draws.
 */
#include "app/Diagnostics/DiagnosticsWidgets.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace Ferrowind {

namespace DiagnosticsWidgets {

bool copyPlainText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    // setText returns nothing, so reading back is how a refusal shows up.
    return clipboard->text(QClipboard::Clipboard) == text;
}

QLabel* wrappedText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = makeText(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

QWidget* iconLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // The icon is 2 less than the font's line height, so a 16-high line gets a 14-high icon. Top
    // alignment keeps it beside the first line when the text wraps.
    layout->addWidget(new SymbolView(symbol, color, QFontMetrics(font).height() - 2, row), 0, Qt::AlignTop);
    QLabel* label = wrappedText(text, font, color, row);
    layout->addWidget(label, 1);
    row->setAccessibleName(text);
    return row;
}

FerrowindButton* smallButton(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* button
        = symbol.isEmpty() ? new FerrowindButton(text, {}, parent) : new FerrowindButton(symbol, text, {}, parent);
    button->setFont(systemFont(pixelSize(TextStyle::caption) + 1, QFont::Medium));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace DiagnosticsWidgets

namespace {

QFont badgeFont()
{
    QFont font = systemFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

constexpr int badgeHorizontalPadding = 8;
constexpr int badgeVerticalPadding = 5;

} // namespace

// Upper-casing once here means that the measured, painted and accessible texts are all the same
// string.
CapsuleBadge::CapsuleBadge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , text_(text.toUpper())
    , color_(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

QSize CapsuleBadge::sizeHint() const
{
    const QFontMetrics metrics(badgeFont());
    // Padding counts on both sides: text 40 wide and 12 high gives a badge of 56 by 22.
    return {metrics.horizontalAdvance(text_) + 2 * badgeHorizontalPadding, metrics.height() + 2 * badgeVerticalPadding};
}

void CapsuleBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    // Only this copy is made translucent; the text below uses color_ itself.
    fill.setAlphaF(0.11F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF body = QRectF(rect());
    painter.drawRoundedRect(body, body.height() / 2, body.height() / 2);
    painter.setFont(badgeFont());
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

} // namespace Ferrowind

#include "moc_DiagnosticsWidgets.cpp"
