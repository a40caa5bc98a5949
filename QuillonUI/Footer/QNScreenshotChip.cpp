#include "QuillonUI/Footer/QNScreenshotChip.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNSymbols.h"
#include "QuillonUI/Components/QNTypography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace QuillonUI {

namespace {
constexpr double chipHeight = 34;
constexpr double padding = 14;
constexpr double symbolSize = 12;
constexpr double gap = 6;

QFont chipFont(const QWidget* widget)
{
    return qnFont(QNPalette::of(widget).sansFont, 13, QFont::Medium);
}
} // namespace

QNScreenshotChip::QNScreenshotChip(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(shownText());
}

void QNScreenshotChip::setName(const QString& name)
{
    name_ = name;
    setAccessibleName(shownText());
    updateGeometry();
    update();
}

QString QNScreenshotChip::shownText() const
{
    return name_.isEmpty() ? QStringLiteral("Add a screenshot") : name_;
}

QSize QNScreenshotChip::sizeHint() const
{
    const double textWidth = QFontMetricsF(chipFont(this)).horizontalAdvance(shownText());
    return {int(std::ceil(2 * padding + symbolSize + gap + textWidth)), int(chipHeight)};
}

QSize QNScreenshotChip::minimumSizeHint() const
{
    return {int(2 * padding + symbolSize + gap + 24), int(chipHeight)};
}

bool QNScreenshotChip::event(QEvent* event)
{
    if (qnIsThemeEvent(event)) {
        updateGeometry();
        update();
    }
    return QAbstractButton::event(event);
}

bool QNScreenshotChip::hitButton(const QPoint& position) const
{
    const QRectF r = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return capsule.contains(QPointF(position) + QPointF(0.5, 0.5));
}

void QNScreenshotChip::paintEvent(QPaintEvent*)
{
    const QNPalette p = QNPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(p.border, 1));
    painter.setBrush(p.background);
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    const double symbolTop = (height() - symbolSize) / 2;
    const QPixmap symbol
        = QNSymbols::pixmap(QStringLiteral("photo"), p.foreground, int(symbolSize), devicePixelRatioF());
    if (!symbol.isNull())
        painter.drawPixmap(QPointF(padding, symbolTop), symbol);
    const QFont font = chipFont(this);
    painter.setFont(font);
    painter.setPen(p.foreground);
    const double textX = padding + symbolSize + gap;
    const QRectF textRect(textX, 0, width() - textX - padding, height());
    const QString text = QFontMetricsF(font).elidedText(shownText(), Qt::ElideMiddle, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace QuillonUI
