/*
 * Shows a header line above a row of equal cells, one per day, coloured by that day's state. The
 * strip paints nothing itself: it stacks two themed child widgets in a layout and presents them to
 * assistive technologies as a single text. The cell widget takes its geometry and colours from the
 * static functions cellRects and color, so both can be used without a widget. The header gives its
 * summary space first and fits the label into what remains.
 */
#include "QuillonUI/Dashboard/QNUptimeStrip.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Components/QNThemedWidget.h"
#include "QuillonUI/Components/QNTypography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace QuillonUI {

namespace {

constexpr double cellGap = 2;
constexpr int rowHeight = 28;

class Cells : public QNThemedWidget {
public:
    // Cell sizes depend on width and count but not on fonts or colours, so a theme change needs
    // only a repaint.
    explicit Cells(QList<QNUptimeStrip::Day> days)
        : QNThemedWidget(OnThemeChange::repaint)
        , days_(std::move(days))
    {
        setFixedHeight(rowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Six points a day is just a preference: 90 days ask for 540, which leaves cells about 4 wide
    // after the gaps. The minimum width of 0 lets the strip be squeezed further.
    QSize sizeHint() const override { return {int(days_.size() * 6), rowHeight}; }
    QSize minimumSizeHint() const override { return {0, rowHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QNPalette p = QNPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // One rectangle comes back per day in the same order, so the index below serves both
        // lists.
        const QList<QRectF> cells = QNUptimeStrip::cellRects(days_.size(), width(), height());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            painter.setBrush(QNUptimeStrip::color(p, days_[i]));
            painter.drawRoundedRect(cells[i], 2, 2);
        }
    }

private:
    QList<QNUptimeStrip::Day> days_;
};

// The label on the left and the summary on the right, both on the first text baseline, at least
// 12 points apart.
class HeaderRow : public QNThemedWidget {
public:
    HeaderRow(const QString& label, std::optional<QString> summary)
        : QNThemedWidget(OnThemeChange::remeasure)
        , label_(label)
        , summary_(std::move(summary))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QNPalette p = QNPalette::of(this);
        const QFontMetricsF label(labelFont(p));
        const QFontMetricsF summary(summaryFont(p));
        double width = label.horizontalAdvance(label_);
        if (summary_)
            width += 12 + summary.horizontalAdvance(*summary_);
        // Ascent and descent are maximised separately because the fonts share a baseline. Ascents
        // of 12 and 11 with descents of 3 and 4 need a height of 16, more than either font alone.
        const double ascent = std::max(label.ascent(), summary.ascent());
        const double descent = std::max(label.descent(), summary.descent());
        return {int(std::ceil(width)), int(std::ceil(ascent + descent))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QNPalette p = QNPalette::of(this);
        const QFont labelF = labelFont(p);
        const QFont summaryF = summaryFont(p);
        const QFontMetricsF label(labelF);
        const QFontMetricsF summary(summaryF);
        // Must use the same larger ascent as sizeHint, or text could be cut off at the top or
        // bottom.
        const double baseline = std::max(label.ascent(), summary.ascent());
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        double summaryWidth = 0;
        if (summary_) {
            const double natural = summary.horizontalAdvance(*summary_);
            // The summary is placed before the label and may take the whole width; it is elided
            // only when wider than the widget itself.
            summaryWidth = std::min<double>(natural, width());
            painter.setFont(summaryF);
            painter.setPen(p.mutedForeground);
            painter.drawText(QPointF(width() - summaryWidth, baseline),
                natural <= width() ? *summary_ : summary.elidedText(*summary_, Qt::ElideRight, width()));
        }
        // In a width of 200, a summary of 80 leaves 108 for the label. When the summary fills the
        // row the difference is negative, so it is held at 0.
        const double room = std::max(0.0, width() - (summary_ ? summaryWidth + 12 : 0));
        painter.setFont(labelF);
        painter.setPen(p.foreground);
        const bool fits = label.horizontalAdvance(label_) <= room;
        painter.drawText(QPointF(0, baseline), fits ? label_ : label.elidedText(label_, Qt::ElideRight, int(room)));
    }

private:
    static QFont labelFont(const QNPalette& p) { return qnFont(p.monoFont, 13); }
    static QFont summaryFont(const QNPalette& p) { return qnFont(p.monoFont, 12); }

    QString label_;
    std::optional<QString> summary_;
};

} // namespace

QColor QNUptimeStrip::color(const QNPalette& p, Day day)
{
    switch (day) {
    case Day::up: {
        QColor c = p.success;
        // Scales the alpha the theme already has instead of replacing it, so a translucent success
        // colour becomes fainter still.
        c.setAlphaF(c.alphaF() * 0.8f);
        return c;
    }
    case Day::degraded:
        return p.warning;
    case Day::down:
        return p.destructive;
    }
    // Reached only by a value that matches none of the cases; it gets the success colour without
    // the fading.
    return p.success;
}

QList<QRectF> QNUptimeStrip::cellRects(qsizetype count, double width, double height)
{
    QList<QRectF> cells;
    if (count <= 0)
        return cells;
    // Only the gaps between cells count, so the last cell ends at the right edge: 3 cells in 100
    // are 32 wide and start at 0, 34 and 68. When the gaps alone exceed the width, cells become 0
    // wide and the later ones start beyond the edge.
    const double cell = std::max(0.0, (width - cellGap * double(count - 1)) / double(count));
    for (qsizetype i = 0; i < count; ++i)
        cells.append(QRectF(double(i) * (cell + cellGap), 0, cell, height));
    return cells;
}

// The cells are created without a parent; adding them to the layout below hands them to the strip,
// which then deletes them.
QNUptimeStrip::QNUptimeStrip(const QString& label, QList<Day> days, std::optional<QString> summary, QWidget* parent)
    : QWidget(parent)
    , cells_(new Cells(std::move(days)))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(new HeaderRow(label, summary));
    column->addWidget(cells_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    // The days themselves are not spoken, so a caller who wants their state read out has to put it
    // in the summary.
    setAccessibleName(summary ? label + QStringLiteral(": ") + *summary : label);
    qnSetAccessibleRole(this, QAccessible::StaticText);
    // Runs last because it hides only the children that exist at this moment.
    for (QWidget* child : findChildren<QWidget*>())
        qnSetAccessibleHidden(child, true);
}

} // namespace QuillonUI

#include "moc_QNUptimeStrip.cpp"
