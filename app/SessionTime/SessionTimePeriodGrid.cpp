/*
 * Measures and paints a table of short texts. The constructor measures the columns once and stores
 * their widths; the size hint, the row positions and the painting all derive from those widths and
 * the heights of two fonts, so layout and drawing agree. The texts have no setter, so the widths
 * hold for the life of the widget.
 */
#include "app/SessionTime/SessionTimePeriodGrid.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/TextStyle.h"

#include <QFontMetrics>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Ferrowind {

namespace {

QFont headerFont()
{
    return textFont(TextStyle::caption, QFont::DemiBold);
}

QFont bodyFont()
{
    return textFont(TextStyle::caption);
}

constexpr int dividerGap = 7; // above and below the rule under the headers

} // namespace

SessionTimePeriodGrid::SessionTimePeriodGrid(QStringList headers, QList<Row> rows, QWidget* parent)
    : QWidget(parent)
    , headers_(std::move(headers))
    , rows_(std::move(rows))
{
    // The headers decide how many columns there are and give each its starting width. Cells beyond
    // the last header are neither measured nor painted.
    const QFontMetrics header(headerFont());
    for (const QString& text : headers_)
        widths_.append(header.horizontalAdvance(text));
    // Shaping thousands of cells would cost more than a frame: a cell's width is the sum of its
    // characters' advances, each measured once. Kerning only ever narrows these short texts.
    QHash<QChar, qreal> advances;
    const QFontMetricsF metrics(bodyFont());
    for (const Row& row : rows_)
        for (qsizetype column = 0; column < row.cells.size() && column < widths_.size(); ++column) {
            qreal width = 0;
            for (const QChar c : row.cells[column]) {
                auto found = advances.constFind(c);
                if (found == advances.cend())
                    found = advances.insert(c, metrics.horizontalAdvance(c));
                width += *found;
            }
            // Rounded up, so that a text of 40.2 gets 41 and is not a fraction wider than its
            // column.
            widths_[column] = std::max(widths_[column], static_cast<int>(std::ceil(width)));
        }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int SessionTimePeriodGrid::headerHeight() const
{
    return QFontMetrics(headerFont()).height();
}

int SessionTimePeriodGrid::lineHeight() const
{
    return QFontMetrics(bodyFont()).height();
}

int SessionTimePeriodGrid::rowTop(qsizetype row) const
{
    // Header, gap, rule of 1, gap, then whole rows. With both fonts 15 high, row 0 starts at 15 +
    // 14 + 1 = 30 and row 2 at 30 + 2 * 22 = 74.
    return headerHeight() + 2 * dividerGap + 1 + static_cast<int>(row) * (lineHeight() + rowSpacing);
}

QSize SessionTimePeriodGrid::sizeHint() const
{
    int width = 0;
    for (int w : widths_)
        width += w;
    width += columnSpacing * std::max<int>(0, static_cast<int>(widths_.size()) - 1);
    // The top of the row after the last, less one spacing, is the bottom of the last row. Without
    // rows the grid ends right below the rule.
    const int height = rows_.isEmpty() ? rowTop(0) - dividerGap : rowTop(rows_.size()) - rowSpacing;
    return {width, height};
}

void SessionTimePeriodGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Set narrower than its natural width (its scroll view gives a vertical bar room), the grid
    // closes its gaps evenly.
    const int natural = sizeHint().width();
    // At least 1, so a single column does not divide by zero. With nine gaps and 18 points
    // missing, each gap shrinks from 16 to 14; it stops at 0, and the columns themselves keep
    // their widths.
    const auto gaps = static_cast<double>(std::max<qsizetype>(1, widths_.size() - 1));
    const double spacing
        = width() >= natural ? columnSpacing : std::max(0.0, columnSpacing - double(natural - width()) / gaps);
    const auto drawRow
        = [&](const QStringList& cells, int top, int height, const QList<QColor>& colors, const QColor& fallback) {
              double x = 0;
              for (qsizetype column = 0; column < widths_.size(); ++column) {
                  const int w = widths_[column];
                  // `value` tolerates short lists: the header passes no colours and gets the
                  // fallback, and a missing cell is drawn as an empty text.
                  painter.setPen(colors.value(column, fallback));
                  const Qt::Alignment align = (column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
                  painter.drawText(QRectF(x, top, w, height), static_cast<int>(align.toInt()), cells.value(column));
                  x += w + spacing;
              }
          };

    painter.setFont(headerFont());
    drawRow(headers_, 0, headerHeight(), {}, FerrowindTheme::muted());
    const int ruleY = headerHeight() + dividerGap;
    painter.fillRect(QRect(0, ruleY, std::min(width(), natural), 1), FerrowindTheme::line());

    painter.setFont(bodyFont());
    const int pitch = lineHeight() + rowSpacing;
    // Rows are found by dividing by the pitch. With row 0 at 30 and a pitch of 22, an exposed
    // strip from 100 to 199 paints rows 3 to 7. A strip that begins in the header gives a negative
    // or zero quotient, hence the lower bound; without rows `last` is -1 and the loop does not
    // run.
    const int first = std::max(0, (event->rect().top() - rowTop(0)) / pitch);
    const int last = std::min<int>(static_cast<int>(rows_.size()) - 1, (event->rect().bottom() - rowTop(0)) / pitch);
    for (int row = first; row <= last; ++row)
        drawRow(rows_[row].cells, rowTop(row), lineHeight(), rows_[row].colors, FerrowindTheme::palette().foreground);
}

} // namespace Ferrowind

#include "moc_SessionTimePeriodGrid.cpp"
