/*
 * Turns a session-time report into three panels of horizontal bars. For each panel a row builder
 * reduces the report to titled, coloured values, `bars` finds one scale for that list and lays out
 * a line per row, and the panel function stacks heading, captions and bars in the column that
 * SessionTimeSection::panel hands back. Values are already hours or percentages when they reach
 * `bars`, so the unit passed along only decides how the number is printed. Nothing is kept between
 * calls: each widget tree is built from the report it is given.
 */
#include "app/SessionTime/SessionTimeClockSections.h"

#include "app/SessionTime/SessionTimeFormat.h"
#include "app/SessionTime/SessionTimeSection.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace Ferrowind::SessionTimeClockSections {

using ContextCore::SessionTimeActivity;
using ContextCore::SessionTimeGroup;
using ContextCore::SessionTimeReport;
using ContextCore::SessionTimeState;

namespace {

// A key without an entry counts as 0 seconds, so a state or group with no recorded time still gets
// its row or figure. `find` also leaves the const map untouched, which `operator[]` could not.
template <typename Key> double secondsAt(const std::map<Key, double>& seconds, Key key)
{
    const auto found = seconds.find(key);
    return found == seconds.end() ? 0 : found->second;
}

// Titles and values have the same width in each row, so the bar areas between them start and end
// at the same x and their lengths can be compared.
constexpr int titleWidth = 190;
constexpr int valueWidth = 60;
constexpr int barHeight = 10;

// The bar area of one row: a rounded bar from the leading edge, as wide as its share of the scale.
class BarArea : public QWidget {
public:
    BarArea(double value, double scale, QColor color)
        : value_(value)
        , scale_(scale)
        , color_(std::move(color))
    {
        // The height is fixed and the width expands: the bar area takes what the two fixed-width
        // labels leave.
        setFixedHeight(barHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {120, barHeight}; }
    QSize minimumSizeHint() const override { return {20, barHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Worked out at paint time from the current width, so a resize needs no stored geometry.
        // The cap matters in an area narrower than the 2-point minimum that barWidth returns.
        const double w = std::min<double>(width(), barWidth(value_, scale_, width()));
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, w, barHeight), 3, 3);
        painter.fillPath(path, color_);
    }

private:
    double value_;
    double scale_;
    QColor color_;
};

} // namespace

double barScale(const QList<BarRow>& rows)
{
    // The search starts from the first row's value, not from 1, so a list whose largest value is
    // 0.2 still fills its area. The floor below keeps barWidth from dividing by zero when each row
    // is 0.
    double scale = 1;
    if (!rows.isEmpty()) {
        scale = rows.front().value;
        for (const BarRow& row : rows)
            scale = std::max(scale, row.value);
    }
    return scale <= 0.0001 ? 0.0001 : scale;
}

double barWidth(double value, double scale, double areaWidth)
{
    // Value 1.5 on scale 3 in an area of 200 gives 100; value 0 gives 2, so a row without time
    // still shows a sliver. The scale must be above zero, which barScale ensures.
    return std::max(2.0, value * areaWidth / scale);
}

QString barValue(double value, const QString& unit)
{
    if (unit == QStringLiteral("%"))
        return SessionTimeFormat::fixed(value, 0) + QLatin1Char('%');
    return SessionTimeFormat::fixed(value, 1) + QStringLiteral(" h");
}

QList<BarRow> sharedClockRows(const SessionTimeReport& report)
{
    // The four states come in the order of precedence that the caption spells out, and each is
    // appended even at 0 hours, so rows keep their places from report to report.
    QList<BarRow> rows;
    for (SessionTimeState state : {SessionTimeState::working, SessionTimeState::waitingOnYou, SessionTimeState::ciOnly,
             SessionTimeState::backgroundOnly})
        rows.append({QString::fromUtf8(ContextCore::title(state)), secondsAt(report.stateSeconds, state) / 3600,
            SessionTimeFormat::stateColor(state)});
    return rows;
}

QList<BarRow> parallelRows(const SessionTimeReport& report)
{
    // The total also takes in time with no session live, which has no row of its own. With 600 s
    // at count 0, 1800 s at 1 and 600 s at 5, the total is 3000 s: "1 session" gets 60, "4 or
    // more" gets 20, and the rows add up to 80, not 100.
    double total = 0;
    std::array<double, 4> buckets {};
    for (const auto& [count, seconds] : report.liveWhileActive) {
        total += seconds;
        // Count 1 goes to index 0, and 4 or higher shares index 3. A count below 1 must be kept
        // out, as its index would be negative before the cast.
        if (count >= 1)
            buckets[static_cast<std::size_t>(std::min<std::int64_t>(count, 4) - 1)] += seconds;
    }
    const std::array labels {QStringLiteral("1 session"), QStringLiteral("2 sessions"), QStringLiteral("3 sessions"),
        QStringLiteral("4 or more")};
    QList<BarRow> rows;
    // Without active time the total is 0; the rows then show 0% instead of a division by zero.
    for (std::size_t index = 0; index < buckets.size(); ++index)
        rows.append({labels[index], total > 0 ? buckets[index] / total * 100 : 0, FerrowindTheme::blue()});
    return rows;
}

QList<BarRow> blockingRows(const SessionTimeReport& report)
{
    // Copied out of the report so that the activities can be ordered by time; the report itself
    // stays as it is.
    std::vector<std::pair<SessionTimeActivity, double>> blocking;
    for (const auto& [activity, seconds] : report.activitySeconds)
        if (ContextCore::isBlockingRun(ContextCore::group(activity)))
            blocking.emplace_back(activity, seconds);
    // A stable sort leaves activities with equal time in the order the report lists them, so ties
    // do not change places between drawings.
    std::stable_sort(
        blocking.begin(), blocking.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // Cut after sorting, so the ten kept are the longest. The size check matters: `resize` on a
    // shorter vector would pad it with empty entries.
    if (blocking.size() > 10)
        blocking.resize(10);
    QList<BarRow> rows;
    for (const auto& [activity, seconds] : blocking)
        rows.append({QString::fromUtf8(ContextCore::title(activity)), seconds / 3600,
            SessionTimeFormat::groupColor(ContextCore::group(activity))});
    return rows;
}

QString sharedClockCaption(const SessionTimeReport& report)
{
    return QStringLiteral("One shared clock, each moment counted once: working beats waiting on you, which beats "
                          "CI, which beats background agents. ")
        + SessionTimeFormat::hours(report.liveSeconds()) + QStringLiteral(" with a session live.");
}

QString parallelCaption(const SessionTimeReport& report)
{
    return SessionTimeFormat::twoDecimals(report.averageLiveWhileActive()) + QStringLiteral(" live on average, ")
        + SessionTimeFormat::twoDecimals(report.averageWorkingWhileActive())
        + QStringLiteral(" actually executing. You count as active for 15 minutes after a prompt.");
}

std::optional<QString> subagentCaption(const SessionTimeReport& report)
{
    // Only an empty map drops the sentence. If it holds other groups but no local runs or CI, the
    // sentence stays and prints those as "0.0 h".
    if (report.subagentGroupSeconds.empty())
        return std::nullopt;
    return QStringLiteral("Subagents ran another ")
        + SessionTimeFormat::hours(secondsAt(report.subagentGroupSeconds, SessionTimeGroup::localRuns))
        + QStringLiteral(" of local runs and ")
        + SessionTimeFormat::hours(secondsAt(report.subagentGroupSeconds, SessionTimeGroup::ciCD))
        + QStringLiteral(" of CI across ") + SessionTimeFormat::plainCount(report.subagentSessions)
        + QStringLiteral(" subagent sessions, alongside their parents.");
}

QWidget* bars(const QList<BarRow>& rows, const QString& unit)
{
    // Created without a parent: the layout of the panel that adds it takes it over. The lines and
    // labels below hang from this widget and go with it.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("bars"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // One scale for the whole list, found before the first row is built, so lengths are comparable
    // within a list but not between two lists.
    const double scale = barScale(rows);
    const QFont caption = textFont(TextStyle::caption);
    const QFontMetrics metrics(caption);
    for (const BarRow& row : rows) {
        auto* line = new QWidget(list);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        // Shortened with the metrics of the font the label uses, because the fixed width would
        // otherwise cut a long title without an ellipsis. The accessible name below keeps the full
        // title.
        QLabel* title = makeText(metrics.elidedText(row.title, Qt::ElideRight, titleWidth), caption,
            FerrowindTheme::palette().foreground, line);
        title->setFixedWidth(titleWidth);
        title->setObjectName(QStringLiteral("barTitle"));
        layout->addWidget(title, 0, Qt::AlignVCenter);
        layout->addWidget(new BarArea(row.value, scale, row.color), 1, Qt::AlignVCenter);
        const QString valueText = barValue(row.value, unit);
        QLabel* value = makeText(valueText, caption, FerrowindTheme::muted(), line);
        value->setObjectName(QStringLiteral("barValue"));
        value->setFixedWidth(valueWidth);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(value, 0, Qt::AlignVCenter);
        // Read as one element: the title and its value.
        line->setAccessibleName(row.title + QStringLiteral(", ") + valueText);
        column->addWidget(line);
    }
    return list;
}

QWidget* sharedClock(const SessionTimeReport& report)
{
    // `panel` sets this pointer, so it has to run before the first addWidget.
    QVBoxLayout* column = nullptr;
    QWidget* panel = SessionTimeSection::panel(18, 10, &column);
    panel->setObjectName(QStringLiteral("sharedClock"));
    column->addWidget(SessionTimeSection::heading(QStringLiteral("What held everything up")));
    column->addWidget(SessionTimeSection::caption(sharedClockCaption(report)));
    column->addWidget(bars(sharedClockRows(report), QStringLiteral("h")));
    return panel;
}

QWidget* parallel(const SessionTimeReport& report)
{
    QVBoxLayout* column = nullptr;
    QWidget* panel = SessionTimeSection::panel(18, 10, &column);
    panel->setObjectName(QStringLiteral("parallel"));
    column->addWidget(SessionTimeSection::heading(QStringLiteral("Parallel sessions while you work")));
    column->addWidget(SessionTimeSection::caption(parallelCaption(report)));
    // The scale is the largest share, not 100: with shares of 60 and 20 the first bar fills its
    // area and the second takes a third of it.
    column->addWidget(bars(parallelRows(report), QStringLiteral("%")));
    return panel;
}

QWidget* blockingDetail(const SessionTimeReport& report)
{
    QVBoxLayout* column = nullptr;
    QWidget* panel = SessionTimeSection::panel(18, 10, &column);
    panel->setObjectName(QStringLiteral("blockingDetail"));
    column->addWidget(SessionTimeSection::heading(QStringLiteral("The blocking part")));
    const QList<BarRow> rows = blockingRows(report);
    // Without blocking activities the bar list is left out, and the subagent sentence can still
    // follow the heading.
    if (!rows.isEmpty())
        column->addWidget(bars(rows, QStringLiteral("h")));
    if (const auto subagents = subagentCaption(report))
        column->addWidget(SessionTimeSection::caption(*subagents));
    // Takes up spare height at the bottom, so the content stays at the top when the panel is made
    // taller than it needs.
    column->addStretch(1);
    return panel;
}

} // namespace Ferrowind::SessionTimeClockSections
