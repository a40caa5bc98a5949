/*
 * Turns chart data into drawing geometry: value and index ranges, round ticks, label choice,
 * device-aligned rules, short number text and smooth curves. A chart derives a QNChartDomain from
 * its values, maps each value through it into widget coordinates, and hands the points to
 * monotonePath or monotoneArea. The functions share no changing state. The curve functions do not
 * test their points, so a caller has to drop non-finite values beforehand.
 */
#include "QuillonUI/Dashboard/QNChartLayout.h"

#include <algorithm>
#include <cmath>

namespace QuillonUI {

// Interpolates linearly without clamping, so a value outside the domain lands outside the side it
// is mapped to. Passing the bottom edge as `from` turns the axis upwards: 4 in 0…10, mapped from
// 100 to 0, gives 60.
double QNChartDomain::map(double value, double from, double to) const
{
    const double span = upper - lower;
    if (!(span > 0) || !std::isfinite(span))
        return from;
    return from + (value - lower) / span * (to - from);
}

namespace QNChartLayout {

double sparklineMargin(const QList<double>& values)
{
    if (values.isEmpty())
        return 0.08;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return 0.08 * std::max(*high - *low, 1.0);
}

QNChartDomain sparklineValueDomain(const QList<double>& values)
{
    const double margin = sparklineMargin(values);
    if (values.isEmpty())
        return {0 - margin, 1 + margin};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {*low - margin, *high + margin};
}

QNChartDomain indexDomain(qsizetype count)
{
    return {0, double(std::max<qsizetype>(count - 1, 1))};
}

QNChartDomain areaValueDomain(const QList<QList<double>>& series)
{
    bool any = false;
    double highest = 0;
    double lowest = 0;
    for (const QList<double>& values : series) {
        for (double v : values) {
            if (!std::isfinite(v))
                continue;
            // The first finite value replaces the initial 0; otherwise `highest` could not fall
            // below 0 for all-negative data.
            highest = any ? std::max(highest, v) : v;
            lowest = any ? std::min(lowest, v) : v;
            any = true;
        }
    }
    if (!any)
        return {0, 1.15};
    if (highest > 0)
        return {0, highest * 1.15};
    if (lowest < 0)
        return {lowest * 1.15, 0};
    return {0, 1}; // every value is 0: a scale of zero height would divide by zero
}

qsizetype longestSeries(const QList<QList<double>>& series)
{
    qsizetype longest = 0;
    for (const QList<double>& values : series)
        longest = std::max(longest, values.size());
    return longest;
}

qsizetype labelStride(qsizetype labelCount)
{
    // Adding 5 makes the integer division round up: 6 labels give 1, 7 give 2, 13 give 3, so at
    // most six positions are picked.
    return std::max<qsizetype>(1, (labelCount + 5) / 6);
}

QList<qsizetype> labelPositions(qsizetype labelCount)
{
    QList<qsizetype> positions;
    const qsizetype stride = labelStride(labelCount);
    for (qsizetype i = 0; i < labelCount; i += stride)
        positions.append(i);
    return positions;
}

QList<double> niceTicks(QNChartDomain domain, int count)
{
    QList<double> ticks;
    const double span = domain.upper - domain.lower;
    if (!(span > 0) || !std::isfinite(span) || count < 1)
        return {domain.lower};
    const double rough = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double error = rough / power;
    // The limits are the geometric means of neighbouring factors, which picks the closest on a log
    // scale. For 0…11.5 and a count of 4, rough is 2.875, the factor 2 and the ticks 0, 2, 4, 6,
    // 8, 10: `count` is a target, not a limit.
    const double factor = error >= std::sqrt(50.0) ? 10
        : error >= std::sqrt(10.0)                 ? 5
        : error >= std::sqrt(2.0)                  ? 2
                                                   : 1;
    const double step = factor * power;
    // Below 1 a step is divided by its (whole) inverse, so 3 × 0.2 reads 0.6, not 0.6000000000000001.
    const double inverse = step < 1 ? std::round(1 / step) : 0;
    // Ticks are whole multiples of the step; the 1e-9 keeps one lying on an end of the domain when
    // the division misses the integer slightly.
    const double first = std::ceil(domain.lower / step - 1e-9);
    const double last = std::floor(domain.upper / step + 1e-9);
    for (double k = first; k <= last; ++k) {
        const double v = inverse > 0 ? k / inverse : k * step;
        ticks.append(v == 0 ? 0.0 : v);
    }
    return ticks;
}

QNHairline hairline(double y, double scale, double offset)
{
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    if (!std::isfinite(offset))
        offset = 0;
    const double rows = std::max(1.0, std::floor(scale + 1e-9));
    // Rounding puts the rule's upper edge on a device row boundary. With y 10, scale 1.5 and
    // offset 0 there is one row from 15 to 16, so the centre is 15.5 / 1.5 ≈ 10.33 and the width
    // 0.67.
    const double top = std::round(offset + y * scale) - std::floor(rows / 2);
    return {(top + rows / 2 - offset) / scale, rows / scale};
}

QNHairline hairline(double y, const QTransform& device)
{
    return hairline(y, std::abs(device.m22()), device.dy());
}

QString compactNumber(double value, const QLocale& locale)
{
    if (!std::isfinite(value))
        return {};
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    static const struct {
        double unit;
        const char* suffix;
    } units[] = {
        {1e12, "T"},
        {1e9, "B"},
        {1e6, "M"},
        {1e3, "K"},
    };
    const double magnitude = std::abs(value);
    double scaled = value;
    QString suffix;
    for (const auto& u : units) {
        // A value that would round to 1000 of the next smaller unit moves up: 999 950 reads "1M".
        if (magnitude >= u.unit || std::round(magnitude / (u.unit / 1000)) >= 1000) {
            scaled = value / u.unit;
            suffix = QString::fromLatin1(u.suffix);
            break;
        }
    }
    const double a = std::abs(scaled);
    // Chosen after scaling. 999 950 has moved up to 0.99995M, so it gets two decimals, rounds to
    // 1.00 and is trimmed to 1 below.
    const int decimals = a == 0 ? 0 : a < 1 ? 2 : a < 10 ? 1 : 0;
    QString text = plain.toString(scaled, 'f', decimals);
    if (decimals > 0) {
        // Trailing zeros carry nothing: "2.0K" reads "2K".
        const QString point = plain.decimalPoint();
        while (text.endsWith(plain.zeroDigit()) && text.contains(point))
            text.chop(plain.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text + suffix;
}

std::vector<double> monotoneTangents(const std::vector<QPointF>& p)
{
    const size_t n = p.size();
    std::vector<double> t(n, 0.0);
    if (n < 2)
        return t;
    const auto sign = [](double v) { return v < 0 ? -1.0 : v > 0 ? 1.0 : 0.0; };
    const auto secant = [&](size_t i) {
        const double h = p[i + 1].x() - p[i].x();
        return h != 0 ? (p[i + 1].y() - p[i].y()) / h : 0.0;
    };
    if (n == 2) {
        t[0] = t[1] = secant(0);
        return t;
    }
    // Inner points (Steffen): the smaller of the neighbouring secants and half the weighted mean,
    // and 0 at a local extremum, so no segment overshoots its ends.
    for (size_t i = 1; i + 1 < n; ++i) {
        const double h0 = p[i].x() - p[i - 1].x();
        const double h1 = p[i + 1].x() - p[i].x();
        const double s0 = secant(i - 1);
        const double s1 = secant(i);
        const double mean = h0 + h1 != 0 ? (s0 * h1 + s1 * h0) / (h0 + h1) : 0.0;
        // The signs sum to ±2 when both slopes agree and to 0 when they oppose. At even spacing,
        // slopes 1 and 3 have the mean 2, so the tangent is 2 × min(1, 3, 1) = 2.
        t[i] = (sign(s0) + sign(s1)) * std::min({std::abs(s0), std::abs(s1), 0.5 * std::abs(mean)});
    }
    // End points: from the end secant and the neighbour's tangent.
    const auto end = [&](size_t i, size_t j, double neighbour) {
        const double h = p[j].x() - p[i].x();
        // This makes the curvature zero at the end; it needs the inner tangents, so they are
        // computed first. With slope 1 and a neighbour of 2 the end tangent is 0.5.
        return h != 0 ? (3 * (p[j].y() - p[i].y()) / h - neighbour) / 2 : neighbour;
    };
    t[0] = end(0, 1, t[1]);
    t[n - 1] = end(n - 2, n - 1, t[n - 2]);
    return t;
}

QPainterPath monotonePath(const std::vector<QPointF>& p)
{
    QPainterPath path;
    if (p.empty())
        return path;
    path.moveTo(p.front());
    const std::vector<double> t = monotoneTangents(p);
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        // A cubic with given end slopes has its control points a third of the x distance in, along
        // each tangent.
        const double dx = (p[i + 1].x() - p[i].x()) / 3;
        path.cubicTo(QPointF(p[i].x() + dx, p[i].y() + dx * t[i]),
            QPointF(p[i + 1].x() - dx, p[i + 1].y() - dx * t[i + 1]), p[i + 1]);
    }
    return path;
}

QPainterPath monotoneArea(const std::vector<QPointF>& p, double baselineY)
{
    QPainterPath path = monotonePath(p);
    if (p.size() < 2)
        return {};
    path.lineTo(p.back().x(), baselineY);
    path.lineTo(p.front().x(), baselineY);
    path.closeSubpath();
    return path;
}

QString accessibilityLabel(const QStringList& names)
{
    return names.join(QStringLiteral(" and ")) + QStringLiteral(" over time");
}

} // namespace QNChartLayout

} // namespace QuillonUI
