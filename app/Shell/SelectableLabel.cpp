/*
 * Shows text that can be selected and copied, either wrapped in full or cut to one line with an
 * ellipsis. When eliding, fullText_ holds the whole text and the QLabel's own text is just the cut
 * that fits, worked out again by refreshElision on each resize or change of text or mode. Size
 * hints and copying therefore go by the whole text, not the cut.
 */
#include "app/Shell/SelectableLabel.h"

#include "app/Shell/FocusRing.h"
#include "app/Shell/ShellText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace Ferrowind {

SelectableLabel::SelectableLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    // Set before any text arrives, so that markup in it is shown as typed.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursor(Qt::IBeamCursor);
    setWordWrap(true);
    setFullText(text);
}

SelectableLabel* SelectableLabel::make(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new SelectableLabel(text, parent);
    label->setFont(font);
    setTextColor(label, color);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void SelectableLabel::setFullText(const QString& text)
{
    fullText_ = text;
    // Only an eliding label needs the tool tip, since a wrapping one already shows everything.
    setPlainToolTip(this, ShownText::shown(elideMode_ == Qt::ElideNone ? QString() : text));
    QLabel::setText(text);
    refreshElision();
    updateGeometry();
}

void SelectableLabel::setElideMode(Qt::TextElideMode mode)
{
    // Wrapping, the shown text is the whole text; eliding, the whole text is kept aside.
    if (elideMode_ == Qt::ElideNone)
        fullText_ = text();
    else if (mode == Qt::ElideNone)
        QLabel::setText(fullText_);
    // Changed only after the step above, which needs the old mode to know which of the two texts
    // is the whole one. Going from one eliding mode to another leaves fullText_ as it is.
    elideMode_ = mode;
    setWordWrap(mode == Qt::ElideNone);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setPlainToolTip(this, ShownText::shown(mode == Qt::ElideNone ? QString() : fullText_));
    refreshElision();
    updateGeometry();
}

QSize SelectableLabel::sizeHint() const
{
    if (elideMode_ == Qt::ElideNone)
        return QLabel::sizeHint();
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // Measured on the whole text, so a cut label still asks for its full width and can grow back.
    // A text 120 wide without margins asks for 121.
    return {metrics.horizontalAdvance(fullText_) + margins.left() + margins.right() + 2 * margin() + 1,
        metrics.height() + margins.top() + margins.bottom() + 2 * margin()};
}

QSize SelectableLabel::minimumSizeHint() const
{
    if (elideMode_ == Qt::ElideNone)
        return QLabel::minimumSizeHint();
    const QSize hint = sizeHint();
    // Lets a layout squeeze the label to three ellipses, or less for a short text: with an
    // ellipsis of 10, a hint of 121 gives 30 and a hint of 25 stays 25.
    return {std::min(hint.width(), QFontMetrics(font()).horizontalAdvance(QStringLiteral("…")) * 3), hint.height()};
}

void SelectableLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refreshElision();
}

void SelectableLabel::refreshElision()
{
    // A wrapping label is left alone: its text may have been set through QLabel::setText, which
    // a resize must not undo.
    if (elideMode_ == Qt::ElideNone)
        return;
    const QMargins margins = contentsMargins();
    // A width of 100 with side margins of 4 and a margin() of 2 leaves 100 - 8 - 4 = 88. A label
    // narrower than its margins goes below zero, hence the bound in the next step.
    const int available = width() - margins.left() - margins.right() - 2 * margin();
    const QString shown = QFontMetrics(font()).elidedText(fullText_, elideMode_, std::max(available, 0));
    if (shown != text())
        QLabel::setText(shown);
}

void SelectableLabel::copy() const
{
    // An elided label cannot select what it does not show; copying gives what it stands for.
    const QString text = (isElided() || !hasSelectedText()) ? fullText() : selectedText();
    QApplication::clipboard()->setText(text);
}

void SelectableLabel::keyPressEvent(QKeyEvent* event)
{
    // Taken before QLabel sees the key, so that the shortcut follows the same rule as the menu's
    // Copy and works with nothing selected.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void SelectableLabel::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(tr("Copy"), this, [this] { copy(); });
    // Selects the text as shown, which for a cut label is the cut.
    menu.addAction(tr("Select All"), this, [this] { setSelection(0, static_cast<int>(text().size())); });
    menu.exec(event->globalPos());
}

void SelectableLabel::focusInEvent(QFocusEvent* event)
{
    // The ring is for focus that came by keyboard or from code; a click shows none.
    ringed_ = event->reason() != Qt::MouseFocusReason;
    QLabel::focusInEvent(event);
    update();
}

void SelectableLabel::focusOutEvent(QFocusEvent* event)
{
    ringed_ = false;
    QLabel::focusOutEvent(event);
    update();
}

void SelectableLabel::paintEvent(QPaintEvent* event)
{
    // The label paints first, so the ring lies on top of the text.
    QLabel::paintEvent(event);
    if (!ringed_ || !hasFocus())
        return;
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()), 4);
}

} // namespace Ferrowind

#include "moc_SelectableLabel.cpp"
