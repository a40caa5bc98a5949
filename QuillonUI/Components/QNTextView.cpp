/*
 * Lays a list of runs out as one text and uses the same layout routine for the size hint, the
 * height for a width and the painting, so measured and drawn text agree. refresh fills the list
 * through the subclass's makeRuns, then asks for new geometry and a repaint. The list stays empty
 * until a subclass calls refresh or a theme event arrives.
 */
#include "QuillonUI/Components/QNTextView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace QuillonUI {

namespace {

// Lays the runs out in `width` (unbounded when negative); returns the layout's height.
double layoutRuns(QTextLayout& layout, const QList<QNTextView::Run>& runs, double width, double spacing,
    Qt::Alignment alignment, double* naturalWidth = nullptr)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const QNTextView::Run& run : runs) {
        QTextLayout::FormatRange range;
        range.start = int(text.size());
        range.length = int(run.text.size());
        range.format.setFont(run.font);
        range.format.setForeground(run.color);
        formats.append(range);
        text += run.text;
    }
    layout.setText(text);
    if (!runs.isEmpty())
        layout.setFont(runs.first().font);
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment);
    layout.setTextOption(option);

    double y = 0;
    double widest = 0;
    layout.beginLayout();
    for (bool first = true;; first = false) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Without a width the line gets one column more than the text has characters, so it does
        // not wrap: 5 characters give 6 columns.
        if (width >= 0)
            line.setLineWidth(width);
        else
            line.setNumColumns(int(text.size()) + 1);
        if (!first)
            y += spacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (naturalWidth)
        *naturalWidth = widest;
    return y;
}

} // namespace

// makeRuns is pure virtual, so this constructor cannot build the runs itself.
QNTextView::QNTextView(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString QNTextView::shownText() const
{
    QString text;
    for (const Run& run : runs_)
        text += run.text;
    return text;
}

void QNTextView::setTextAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void QNTextView::setSingleLine(bool single)
{
    singleLine_ = single;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(!single);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void QNTextView::refresh()
{
    runs_ = makeRuns(QNPalette::of(this));
    // After this view has named itself "Save", a name changed to "Store" no longer equals
    // shownName_ and is left alone.
    if (accessibleName().isEmpty() || accessibleName() == shownName_) {
        shownName_ = shownText();
        setAccessibleName(shownName_);
    }
    updateGeometry();
    update();
}

int QNTextView::heightForWidth(int width) const
{
    if (singleLine_)
        return sizeHint().height();
    QTextLayout layout;
    return int(std::ceil(layoutRuns(layout, runs_, width, lineSpacing(), alignment_)));
}

QSize QNTextView::sizeHint() const
{
    QTextLayout layout;
    double natural = 0;
    const double height = layoutRuns(layout, runs_, -1, lineSpacing(), alignment_, &natural);
    // The added 1 keeps rounding from making paintEvent elide a text that was given exactly its
    // hint: 99.3 becomes 101.
    return {int(std::ceil(natural)) + 1, int(std::ceil(height))};
}

QSize QNTextView::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return {std::min(hint.width(), 40), hint.height()};
}

bool QNTextView::event(QEvent* event)
{
    if (qnIsThemeEvent(event))
        refresh();
    return QWidget::event(event);
}

void QNTextView::paintEvent(QPaintEvent*)
{
    QTextLayout layout;
    // Eliding works on a copy, so runs_ keeps the full text and a wider view can show it again.
    QList<Run> runs = runs_;
    if (singleLine_ && runs.size() == 1) {
        const QFontMetricsF metrics(runs[0].font);
        runs[0].text = metrics.elidedText(runs[0].text, Qt::ElideRight, width());
    }
    double natural = 0;
    layoutRuns(layout, runs, singleLine_ ? -1 : width(), lineSpacing(), alignment_, &natural);
    QPointF origin(0, 0);
    // An unbounded line has no width to align in, so the origin moves instead: a text 60 wide in a
    // view of 100 starts at 40 when right-aligned and at 20 when centred.
    if (singleLine_ && (alignment_ & Qt::AlignRight))
        origin.setX(width() - natural);
    else if (singleLine_ && (alignment_ & Qt::AlignHCenter))
        origin.setX((width() - natural) / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    layout.draw(&painter, origin);
}

} // namespace QuillonUI

#include "moc_QNTextView.cpp"
