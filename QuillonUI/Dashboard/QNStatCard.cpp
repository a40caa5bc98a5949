/*
 * Builds a statistic card from a vertical layout of small self-painting widgets and paints the
 * card surface behind them. The constructor adds the pill, trend and hint only when they are
 * given, then joins the texts into one accessible name and hides the child widgets from assistive
 * technologies. Measuring and painting go through the same static helpers, pill, valueFont and
 * fittedValueSize, so the space reserved matches what is drawn. Colours and fonts are looked up
 * from the palette at each use rather than stored.
 */
#include "QuillonUI/Dashboard/QNStatCard.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Components/QNCard.h"
#include "QuillonUI/Components/QNStyledText.h"
#include "QuillonUI/Components/QNThemedWidget.h"
#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/Dashboard/QNSparkline.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace QuillonUI {

namespace {

// Full size of the statistic, and also the base for its letter spacing and its smallest size.
constexpr double valueSize = 34;

QFont pillFont(const QNPalette& p)
{
    return qnFont(p.monoFont, 11);
}

// The delta as a small rounded pill.
class DeltaPill : public QNThemedWidget {
public:
    // A theme change can alter the font and with it the pill's width, so it asks for a new
    // measurement and not just a repaint.
    explicit DeltaPill(const QNDelta& delta)
        : QNThemedWidget(OnThemeChange::remeasure)
        , delta_(delta)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QNPalette p = QNPalette::of(this);
        const QFontMetricsF metrics(pillFont(p));
        const QString text = QNStatCard::pill(p, delta_).text;
        // The extra 12 and 4 leave 6 points at each side of the text and 2 above and below.
        // Rounding up keeps fractional text widths from being cut.
        return {int(std::ceil(metrics.horizontalAdvance(text) + 12)), int(std::ceil(metrics.height() + 4))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QNPalette p = QNPalette::of(this);
        const QNStatCard::Pill look = QNStatCard::pill(p, delta_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.background);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        painter.setFont(pillFont(p));
        painter.setPen(look.tone);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, look.text);
    }

private:
    QNDelta delta_;
};

// The statistic on one line: shrinks to no less than 0.6 of its size to fit, then truncates.
class StatisticText : public QNThemedWidget {
public:
    explicit StatisticText(const QString& text)
        : QNThemedWidget(OnThemeChange::remeasure)
        , text_(text)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // An explicit minimum lets the layout squeeze the widget below its text width, which is
        // what makes shrinking and truncation possible.
        setMinimumWidth(1);
    }

    QSize sizeHint() const override
    {
        // Measured at full size whatever the current width, so the row keeps its height when the
        // text is drawn smaller.
        const QFontMetricsF metrics(font(valueSize));
        return {int(std::ceil(metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height()))};
    }
    QSize minimumSizeHint() const override { return {1, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QNPalette p = QNPalette::of(this);
        const QFont f = font(QNStatCard::fittedValueSize(p, text_, width()));
        const QFontMetricsF metrics(f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(f);
        painter.setPen(p.foreground);
        // Measured again with the chosen font, because the size stops shrinking at its lower limit
        // and the text may still be too wide there.
        const bool fits = metrics.horizontalAdvance(text_) <= width();
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
            fits ? text_ : metrics.elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QFont font(double size) const { return QNStatCard::valueFont(QNPalette::of(this), size); }

    QString text_;
};

} // namespace

// Inside the initialisers the names mean the parameters, not the fields, so the fallback reads the
// caller's direction. Down and flat both default to false.
QNDelta::QNDelta(const QString& value, Direction direction, std::optional<bool> good)
    : value(value)
    , direction(direction)
    , good(good.value_or(direction == Direction::up))
{
}

QNStatCard::Pill QNStatCard::pill(const QNPalette& p, const QNDelta& delta)
{
    using D = QNDelta::Direction;
    // Flat is tested first, so a flat delta stays muted even when it is marked good.
    const QColor tone = delta.direction == D::flat ? p.mutedForeground : delta.good ? p.success : p.destructive;
    const QString arrow = delta.direction == D::up ? QStringLiteral("↑")
        : delta.direction == D::down               ? QStringLiteral("↓")
                                                   : QStringLiteral("→");
    QColor background = tone;
    // The tint scales the tone's own alpha: an opaque tone gives 0.14, a half-transparent one
    // 0.07.
    if (delta.direction == D::flat)
        background = p.muted;
    else
        background.setAlphaF(tone.alphaF() * 0.14f);
    // One translatable text for both pieces, so a translation may reorder them.
    const QString text = QCoreApplication::translate("QNStatCard", "%1 %2").arg(arrow, delta.value);
    return {text, tone, background};
}

QFont QNStatCard::valueFont(const QNPalette& p, double size)
{
    QFont f = qnFont(p.displayFont, size, fontWeight(p.displayWeight));
    // Spacing is absolute and based on the full size, so it stays the same when the text shrinks.
    // A tracking of -0.02 gives about -0.41 at every size.
    f.setLetterSpacing(QFont::AbsoluteSpacing, p.displayTracking * valueSize * 0.6);
    return f;
}

double QNStatCard::fittedValueSize(const QNPalette& p, const QString& text, double width)
{
    const double natural = QFontMetricsF(valueFont(p, valueSize)).horizontalAdvance(text);
    // The second test also keeps an empty text from causing a division by zero below.
    if (natural <= width || natural <= 0)
        return valueSize;
    // Text 200 wide in a width of 150 gives 25.5, floored to 25. In a width of 100 the result
    // would be 17, so the limit of 20.4 applies.
    return std::max(valueSize * 0.6, std::floor(valueSize * width / natural));
}

QNStatCard::QNStatCard(const QString& label, const QString& value, std::optional<QNDelta> delta,
    std::optional<QList<double>> trend, std::optional<QString> hint, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    auto* labelView = new QNStyledText(label, [](const QNPalette& p) {
        return std::pair {qnFont(p.sansFont, 13), p.mutedForeground};
    });
    labelView->setSingleLine(true);
    header->addWidget(labelView, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addSpacing(8);
    if (delta) {
        // Without a delta the pointer stays null, so callers of deltaPill must check it. The same
        // holds for the trend.
        pill_ = new DeltaPill(*delta);
        header->addWidget(pill_, 0, Qt::AlignVCenter);
    }
    // The header's widgets have no parent until this call, which makes them children of the card
    // and so owned by it.
    column->addLayout(header);

    value_ = new StatisticText(value);
    column->addWidget(value_);

    if (trend) {
        column->addSpacing(4);
        trend_ = new QNSparkline(*trend, std::nullopt, 36);
        column->addWidget(trend_);
    }
    QStringList spoken {label, value};
    // Only the text is used here, and it does not depend on the palette, so the base one will do.
    if (delta)
        spoken.append(pill(QNPalette::base(), *delta).text);
    if (hint) {
        auto* hintView = new QNStyledText(*hint, [](const QNPalette& p) {
            return std::pair {qnFont(p.sansFont, 12), p.mutedForeground};
        });
        column->addWidget(hintView);
        spoken.append(*hint);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // One element for assistive technologies, speaking its texts in order.
    setAccessibleName(spoken.join(QStringLiteral(", ")));
    qnSetAccessibleRole(this, QAccessible::StaticText);
    // The search is recursive and sees only widgets that exist now, so it must come after
    // everything has been added.
    for (QWidget* child : findChildren<QWidget*>())
        qnSetAccessibleHidden(child, true);
}

bool QNStatCard::event(QEvent* event)
{
    // This repaints the card's own surface; the event still goes on to the base class.
    if (qnIsThemeEvent(event))
        update();
    return QWidget::event(event);
}

void QNStatCard::paintEvent(QPaintEvent*)
{
    const QNPalette p = QNPalette::of(this);
    QPainter painter(this);
    QNCard::paintSurface(painter, QRectF(rect()), p, p.border);
}

} // namespace QuillonUI

#include "moc_QNStatCard.cpp"
