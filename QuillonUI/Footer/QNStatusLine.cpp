#include "QuillonUI/Footer/QNStatusLine.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/Footer/QNFooterCopy.h"

#include <QAccessible>

namespace QuillonUI {

namespace {
QString shownText(const QNSendState& state)
{
    switch (state.kind) {
    case QNSendState::Kind::idle:
        return {};
    case QNSendState::Kind::sending:
        return QNFooterCopy::sending();
    case QNSendState::Kind::done:
        return state.text;
    }
    return {};
}
} // namespace

QNStatusLine::QNStatusLine(QNSendState state, QWidget* parent)
    : QLabel(parent)
    , state_(std::move(state))
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setText(shownText(state_));
    setVisible(state_.kind != QNSendState::Kind::idle);
    restyle();
}

QFont QNStatusLine::textFont(const QWidget* widget)
{
    return qnFont(QNPalette::of(widget).sansFont, 13);
}

void QNStatusLine::setState(const QNSendState& state)
{
    if (state == state_)
        return;
    state_ = state;
    setText(shownText(state_));
    setAccessibleName(text());
    setVisible(state_.kind != QNSendState::Kind::idle);
    if (state_.kind == QNSendState::Kind::done) {
        // Qt 6.4 has no announcement API: an alert on the line, whose name is the message, stands in.
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
        emit announced(state_.text);
    }
}

void QNStatusLine::restyle()
{
    const QNPalette p = QNPalette::of(this);
    setFont(textFont(this));
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, p.foreground);
    setPalette(colours);
}

bool QNStatusLine::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    if (qnIsThemeEvent(event))
        restyle();
    return handled;
}

} // namespace QuillonUI

#include "moc_QNStatusLine.cpp"
