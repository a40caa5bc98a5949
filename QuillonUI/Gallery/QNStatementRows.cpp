/*
 * Builds a ruled list: the constructor stacks a one-pixel line and then one entry per statement in
 * a column without gaps. An entry has no layout of its own; arrange() does the arithmetic for its
 * three texts. The size hints and heightForWidth() call it just to measure, while resizes, theme
 * changes and layout requests call it to place, so the height promised to the column and the
 * geometry applied come from the same sums. wideFits() picks the form for both.
 */
#include "QuillonUI/Gallery/QNStatementRows.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNStyledText.h"
#include "QuillonUI/Components/QNTypography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace QuillonUI {

namespace {
constexpr int padding = 22;
constexpr int titleWidth = 200;
constexpr int statusWidth = 120;
constexpr int gap = 24;
constexpr int compactGap = 12;

class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QNPalette::of(this).border); }
};

// The body: running text with 3 points between its lines.
class BodyText : public QNStyledText {
public:
    BodyText(const QString& text, QWidget* parent)
        : QNStyledText(
            text,
            [](const QNPalette& p) {
                return std::pair {qnFont(p.textFont, 18), p.mutedForeground};
            },
            {}, parent)
    {
    }

protected:
    double lineSpacing() const override { return 3; }
};

// The widest word of a text view as drawn: what cannot wrap and so must fit its column.
double widestWord(const QNTextView* view)
{
    // Splits at spaces alone and measures each word in its run's own font. A view without runs
    // gives 0, which fits any column.
    double widest = 0;
    for (const QNTextView::Run& run : view->runs()) {
        const QFontMetricsF metrics(run.font);
        for (const QString& word : run.text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return widest;
}

// The ascent of a text view's first line, for lining texts up on their first baseline.
int ascentOf(const QNTextView* view)
{
    // An empty view has no first run to measure, so it counts as 0 and can't push the shared
    // baseline down.
    return view->runs().isEmpty() ? 0 : int(std::round(QFontMetricsF(view->runs().first().font).ascent()));
}

class Entry : public QWidget {
public:
    Entry(const QNStatementRow& row, QWidget* parent)
        : QWidget(parent)
        , row_(row)
        , title_(new QNStyledText(
              row.title,
              [](const QNPalette& p) {
                  QFont font = qnFont(p.displayFont, 22, QFont::DemiBold);
                  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.55);
                  return std::pair {font, p.foreground};
              },
              {}, this))
        , body_(new BodyText(row.body, this))
        , status_(new QNStyledText(
              row.status.value_or(QString()),
              [on = row.on](const QNPalette& p) {
                  // `on` is captured by value because the lambda is called later, with whichever
                  // palette applies. Scaling the alpha keeps any transparency the palette colour
                  // already has: 0.5 becomes 0.4.
                  QColor muted = p.mutedForeground;
                  muted.setAlphaF(muted.alphaF() * 0.8f);
                  return std::pair {qnFont(p.displayFont, 13, QFont::DemiBold), on ? p.brand : muted};
              },
              {}, this))
    {
        status_->setTextAlignment(Qt::AlignRight);
        // Visibility follows whether a status was given, not its text, so an empty string still
        // counts as a status here and in arrange().
        status_->setVisible(row.status.has_value());
        // The texts read as one element.
        setAccessibleName(row.title + QStringLiteral(", ") + row.body
            + (row.status ? QStringLiteral(", ") + *row.status : QString()));
        for (QWidget* text :
            {static_cast<QWidget*>(title_), static_cast<QWidget*>(body_), static_cast<QWidget*>(status_)})
            qnSetAccessibleHidden(text, true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The wide layout is used when the entry is at least 620 wide and no word of its texts would
    // overflow its column; otherwise the compact one. Each entry decides for itself.
    bool wideFits(int width) const
    {
        if (width < QNStatementRows::wideWidth)
            return false;
        // The body gets what the fixed columns leave: at 620 that is 620 - 200 - 120 - 48 = 252,
        // so a 260-wide word there makes the entry compact. arrange() repeats this sum and must
        // agree with it.
        const int bodyWidth = width - titleWidth - statusWidth - 2 * gap;
        return widestWord(title_) <= titleWidth && widestWord(body_) <= bodyWidth
            && (!row_.status || widestWord(status_) <= statusWidth);
    }
    bool compact() const { return !wideFits(width()); }
    bool hasHeightForWidth() const override { return true; }
    // Measures without moving the texts, so a layout may probe any width.
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return {QNStatementRows::wideWidth, heightForWidth(QNStatementRows::wideWidth)}; }
    QSize minimumSizeHint() const override { return {titleWidth, heightForWidth(titleWidth)}; }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        // A theme change can alter fonts without altering the entry's size, in which case no
        // resize event follows. So the parent layout is told that the hints are stale, and the
        // texts are placed again at the current width.
        if (qnIsThemeEvent(event) || event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            arrange(width(), true);
        }
        return handled;
    }
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }
    void paintEvent(QPaintEvent*) override
    {
        // Paints the last pixel row, which arrange() reserves with the + 1 in both of its heights.
        QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), QNPalette::of(this).border);
    }

private:
    // Lays the texts out for `width` (placing them when asked) and returns the entry's height.
    int arrange(int width, bool place) const
    {
        const int titleAscent = ascentOf(title_);
        const int statusAscent = row_.status ? ascentOf(status_) : 0;
        if (wideFits(width)) {
            const int bodyWidth = width - titleWidth - statusWidth - 2 * gap;
            // The largest ascent sets the common first baseline, and each text is lowered by its
            // difference. Ascents of 20, 15 and 12 give tops of 0, 5 and 8.
            const int baseline = std::max({titleAscent, ascentOf(body_), statusAscent});
            const int titleTop = baseline - titleAscent;
            const int bodyTop = baseline - ascentOf(body_);
            const int statusTop = baseline - statusAscent;
            const int titleHeight = title_->heightForWidth(titleWidth);
            const int bodyHeight = body_->heightForWidth(bodyWidth);
            const int statusHeight = row_.status ? status_->heightForWidth(statusWidth) : 0;
            if (place) {
                title_->setGeometry(0, padding + titleTop, titleWidth, titleHeight);
                body_->setGeometry(titleWidth + gap, padding + bodyTop, bodyWidth, bodyHeight);
                status_->setGeometry(width - statusWidth, padding + statusTop, statusWidth, statusHeight);
            }
            // The lowest bottom edge counts, not the tallest text, since a short text may start
            // further down.
            const int content
                = std::max({titleTop + titleHeight, bodyTop + bodyHeight, row_.status ? statusTop + statusHeight : 0});
            return padding * 2 + content + 1;
        }
        // Compact: the title and the status share a first-baseline line, the body follows.
        const int statusRoom = row_.status ? std::min(statusWidth, status_->sizeHint().width()) + compactGap : 0;
        // A status 50 wide takes 50 + 12 = 62 here, so at width 400 the title gets 338. Without a
        // status the title has the full width, and the minimum of 1 keeps the width positive in
        // very narrow entries.
        const int titleRoom = std::max(1, width - statusRoom);
        const int baseline = std::max(titleAscent, statusAscent);
        const int titleHeight = title_->heightForWidth(titleRoom);
        const int statusHeight = row_.status ? status_->heightForWidth(statusRoom - compactGap) : 0;
        // With ascents 20 and 12 and heights 28 and 16, the title ends at 28 and the status at 8 +
        // 16 = 24, so the head is 28 high.
        const int headHeight = std::max(baseline - titleAscent + titleHeight, baseline - statusAscent + statusHeight);
        const int bodyHeight = body_->heightForWidth(std::max(1, width));
        if (place) {
            title_->setGeometry(0, padding + baseline - titleAscent, titleRoom, titleHeight);
            // Without a status statusRoom is 0, so the width is clamped to 0 instead of becoming
            // -12.
            status_->setGeometry(width - statusRoom + compactGap, padding + baseline - statusAscent,
                std::max(0, statusRoom - compactGap), statusHeight);
            body_->setGeometry(0, padding + headHeight + 6, width, bodyHeight);
        }
        // The 6 between head and body is the same one used to place the body above; change both
        // together.
        return padding * 2 + headHeight + 6 + bodyHeight + 1;
    }

    QNStatementRow row_;
    QNStyledText* title_;
    QNStyledText* body_;
    QNStyledText* status_;
};
} // namespace

QNStatementRows::QNStatementRows(QList<QNStatementRow> rows, QWidget* parent)
    : QWidget(parent)
    , rows_(std::move(rows))
{
    auto* column = new QVBoxLayout(this);
    // No margins or spacing, so each entry's bottom line also serves as the top line of the next
    // one. The Rule supplies that line for the first entry.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Rule(this));
    // Reads the member, because the `rows` parameter has been moved from.
    for (const QNStatementRow& row : rows_) {
        auto* entry = new Entry(row, this);
        entries_.append(entry);
        column->addWidget(entry);
    }
}

bool QNStatementRows::isCompact(const QWidget* entry)
{
    // The cast is unchecked: pass only pointers obtained from entries().
    return static_cast<const Entry*>(entry)->compact();
}

} // namespace QuillonUI
