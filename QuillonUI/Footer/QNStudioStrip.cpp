/*
 * Builds a wrapping row of painted text buttons out of a list of links. The constructor removes
 * the product itself, tags the remaining addresses and adds a closing "All projects" row, then
 * makes one button for each entry of shown_. A click carries only the entry's index to open(),
 * which passes that entry's address to opener_. The order of shown_ therefore has to stay as it
 * was when the buttons were made.
 */
#include "QuillonUI/Footer/QNStudioStrip.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNSymbols.h"
#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/Footer/QNFlow.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace QuillonUI {

namespace {
QFont stripFont(const QWidget* widget)
{
    return qnFont(QNPalette::of(widget).sansFont, 14, QFont::Medium);
}

// A text in the strip's font: muted for the caption, foreground for links; a link may end in
// the "arrow.up.right" symbol.
class StripText : public QAbstractButton {
public:
    StripText(const QString& text, bool isLink, bool arrow, QWidget* parent)
        : QAbstractButton(parent)
        , isLink_(isLink)
        , arrow_(arrow)
    {
        setText(text);
        setAccessibleName(text);
        // The caption is a button too, but it takes no focus and has no click connected, so
        // keyboard users reach only the links.
        if (isLink_)
            setCursor(Qt::PointingHandCursor);
        else
            setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(stripFont(this));
        // The 2 is the gap before the arrow, and paintEvent() uses the same value. A text 80.3
        // wide with an arrow needs 92.3, rounded up to 93 so that the end is not cut off.
        const double width = metrics.horizontalAdvance(text()) + (arrow_ ? 2 + arrowSize : 0);
        return {int(std::ceil(width)), int(std::ceil(metrics.height()))};
    }

protected:
    bool event(QEvent* event) override
    {
        // The font comes from the palette, so a theme change can alter the size hint and the
        // layout has to ask for it again.
        if (qnIsThemeEvent(event))
            updateGeometry();
        return QAbstractButton::event(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        const QNPalette p = QNPalette::of(this);
        const QColor colour = isLink_ ? p.foreground : p.mutedForeground;
        QPainter painter(this);
        painter.setFont(stripFont(this));
        painter.setPen(colour);
        const QFontMetricsF metrics(painter.font());
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (arrow_) {
            const QPixmap symbol
                = QNSymbols::pixmap(QStringLiteral("arrow.up.right"), colour, int(arrowSize), devicePixelRatioF());
            // The arrow follows the measured text and is centred vertically: in a height of 17 it
            // starts at 3.5.
            painter.drawPixmap(QPointF(metrics.horizontalAdvance(text()) + 2, (height() - arrowSize) / 2), symbol);
        }
    }

private:
    static constexpr double arrowSize = 10;
    bool isLink_;
    bool arrow_;
};
} // namespace

QNStudioStrip::QNStudioStrip(const QString& product, const QList<QNStudioLink>& studio,
    const std::optional<QString>& ref, QNUrlOpener opener, QWidget* parent)
    : QWidget(parent)
    , opener_(std::move(opener))
{
    for (const QNStudioLink& link : QNStudioLink::siblings(product, studio))
        shown_.append({link.label, link.referred(ref)});
    // This entry carries no referral tag and is added unconditionally, so shown_ has at least one
    // entry even when no sibling is left.
    shown_.append({QStringLiteral("All projects"), QNStudioLink::allProjects()});

    auto* flow = new QNFlow(18, 8, this);
    flow->addWidget(new StripText(QStringLiteral("From the studio"), false, false, this));
    for (qsizetype index = 0; index < shown_.size(); ++index) {
        const bool last = index == shown_.size() - 1;
        auto* link = new StripText(shown_[index].label, true, last, this);
        // The index is captured by value because the loop variable is gone by the time of the
        // click. Using the strip as context ends the connection with it.
        connect(link, &QAbstractButton::clicked, this, [this, index] { open(index); });
        flow->addWidget(link);
    }
    setAccessibleName(QStringLiteral("From the studio"));
    qnSetAccessibleRole(this, QAccessible::Grouping);
}

void QNStudioStrip::open(qsizetype index)
{
    // Callers can pass their own index, so one out of range does nothing, and neither does an
    // empty opener.
    if (index >= 0 && index < shown_.size() && opener_)
        opener_(shown_[index].url);
}

} // namespace QuillonUI
