/*
 * Lays out a rounded row of equally stretched segments and reports a click as an index, leaving
 * the selection itself to its owner. A click emits segmentPicked and changes no highlight; that
 * waits for a call to setSelectedFlags. The row keeps the letter case and passes it to new
 * segments, so it survives setEntries, whereas selection flags do not and must be set again after
 * the segments are rebuilt.
 */
#include "app/Shell/ContextModeToggle.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/OutlinedRoundedRect.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace Ferrowind {

namespace {

constexpr int segmentHeight = 30;
constexpr int segmentPadding = 12;
constexpr qreal segmentRadius = 7;
constexpr int rowPadding = 3;
constexpr qreal rowRadius = 9;

// One clickable title. It keeps its own selected flag instead of being checkable, so a click alone
// cannot make it look selected.
class ToggleSegment : public QAbstractButton {
public:
    ToggleSegment(const QString& toggleTitle, const QString& entryTitle, bool lowered, QWidget* parent)
        : QAbstractButton(parent)
        , lowered_(lowered)
    {
        setText(entryTitle);
        setFont(textFont(TextStyle::caption, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(toggleTitle + QStringLiteral(": ") + entryTitle);
        // The flag is already false, but going through the setter also gives accessibility its
        // starting value.
        setSelected(false);
    }

    void setSelected(bool selected)
    {
        selected_ = selected;
        ShellAccessibility::setValue(this, selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
        ShellAccessibility::setSelected(this, selected);
        update();
    }

    QString shownText() const { return lowered_ ? text().toLower() : text(); }
    void setLowered(bool lowered)
    {
        lowered_ = lowered;
        // Changing the case can change the text width, so the layout has to ask for the size hint
        // again; update() alone would only repaint.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        // Measures the text as drawn, after lower-casing: a title 40 wide gives 40 + 2 * 12 = 64.
        return {QFontMetrics(font()).horizontalAdvance(shownText()) + 2 * segmentPadding, segmentHeight};
    }
    // Leaves the title out, so a narrow row can squeeze a segment down to 24 wide; painting then
    // elides the text.
    QSize minimumSizeHint() const override { return {2 * segmentPadding, segmentHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (selected_) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), segmentRadius, segmentRadius);
            painter.fillPath(path, FerrowindTheme::mint());
        }
        painter.setPen(selected_ ? QColor(Qt::black) : FerrowindTheme::muted());
        painter.setFont(font());
        const QRect textArea = rect().adjusted(segmentPadding, 0, -segmentPadding, 0);
        painter.drawText(
            textArea, Qt::AlignCenter, QFontMetrics(font()).elidedText(shownText(), Qt::ElideRight, textArea.width()));
        if (hasFocus()) {
            painter.setPen(QPen(FerrowindTheme::mint(), 1.5));
            // The inset keeps the 1.5 wide pen inside the widget, and the radius shrinks with it
            // so the ring follows the filled shape.
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), segmentRadius - 1, segmentRadius - 1);
        }
    }

private:
    bool selected_ = false;
    bool lowered_ = true;
};

} // namespace

ContextModeToggleView::ContextModeToggleView(const QString& title, QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    layout_->setSpacing(3);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void ContextModeToggleView::setEntries(const QStringList& titles)
{
    qDeleteAll(segments_);
    segments_.clear();
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new ToggleSegment(title_, titles[i], letterCase_ == LetterCase::lowered, this);
        // The index is captured by value and matches the segment's place in segments_, because the
        // list is only ever rebuilt whole.
        connect(segment, &QAbstractButton::clicked, this, [this, i] { emit segmentPicked(i); });
        layout_->addWidget(segment, 1);
        segments_.append(segment);
    }
    updateGeometry();
}

// The row is always one segment high plus its padding, also when it has no segments.
QSize ContextModeToggleView::sizeHint() const
{
    // The width comes from the layout; the height is 30 + 2 * 3 = 36.
    return {QWidget::sizeHint().width(), segmentHeight + 2 * rowPadding};
}

QSize ContextModeToggleView::minimumSizeHint() const
{
    return {QWidget::minimumSizeHint().width(), segmentHeight + 2 * rowPadding};
}

void ContextModeToggleView::setLetterCase(LetterCase letterCase)
{
    letterCase_ = letterCase;
    // The downcast holds because setEntries is the one place that fills segments_, and it adds
    // ToggleSegment objects.
    for (QAbstractButton* segment : segments_)
        static_cast<ToggleSegment*>(segment)->setLowered(letterCase_ == LetterCase::lowered);
    updateGeometry();
}

QString ContextModeToggleView::shownTitle(int index) const
{
    // value() yields null for an index out of range, which ends as an empty string.
    const auto* segment = static_cast<const ToggleSegment*>(segments_.value(index));
    return segment ? segment->shownText() : QString();
}

void ContextModeToggleView::setSelectedFlags(const QList<bool>& selected)
{
    // Segments beyond the end of the list become unselected and surplus flags are ignored. Several
    // flags may be true at once, or none.
    for (int i = 0; i < segments_.size(); ++i)
        static_cast<ToggleSegment*>(segments_[i])->setSelected(selected.value(i, false));
}

void ContextModeToggleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintOutlinedRoundedRect(painter, QRectF(rect()), rowRadius, FerrowindTheme::raised(), FerrowindTheme::line());
}

} // namespace Ferrowind

#include "moc_ContextModeToggle.cpp"
