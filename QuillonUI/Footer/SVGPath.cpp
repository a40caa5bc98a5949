/*
 * Turns SVG path data into a QPainterPath. parse() loops over the text, taking a command letter or
 * repeating the previous one, and reads its arguments through Scanner. Between steps it keeps the
 * current point, the start of the subpath and the last control points, which relative and smooth
 * commands depend on. Arcs are converted to cubics by addArc(). There is no error result: input
 * that cannot be read ends the loop, and the path built up to there is returned.
 */
#include "QuillonUI/Footer/SVGPath.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

namespace QuillonUI {

namespace {

bool isSeparator(char byte)
{
    // Commas count as blanks, so "1,,2" reads as 1 and 2.
    return byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ' || byte == ',';
}

bool isCommand(char byte)
{
    return std::string_view("MmLlHhVvCcSsQqTtAaZz").find(byte) != std::string_view::npos;
}

// Whether a decimal literal too large or too small for a double overflowed: true when its first
// significant digit sits left of the decimal point once the exponent is applied.
bool overflows(std::string_view text)
{
    // Counts the digits before the point from the first significant one on, or, for a value below
    // one, minus the zeros after the point. The exponent is then added: "0.001e400" gives -2 + 400
    // = 398, an overflow, and "123e-400" gives 3 - 400 = -397, an underflow.
    long long magnitude = 0;
    std::size_t index = 0;
    bool seenSignificant = false;
    bool afterPoint = false;
    for (; index < text.size() && text[index] != 'e' && text[index] != 'E'; ++index) {
        const char byte = text[index];
        if (byte == '.') {
            afterPoint = true;
            continue;
        }
        if (!seenSignificant && byte == '0') {
            if (afterPoint)
                --magnitude;
            continue;
        }
        seenSignificant = true;
        if (!afterPoint)
            ++magnitude;
    }
    if (index + 1 < text.size()) {
        long long exponent = 0;
        std::size_t at = index + 1;
        const bool negative = text[at] == '-';
        if (text[at] == '-' || text[at] == '+')
            ++at;
        for (; at < text.size(); ++at)
            exponent = std::min(exponent * 10 + (text[at] - '0'), 1'000'000'000LL);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

struct Point {
    double x = 0;
    double y = 0;
};

Point operator+(Point a, Point b)
{
    return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b)
{
    return {a.x - b.x, a.y - b.y};
}
Point operator*(double k, Point a)
{
    return {k * a.x, k * a.y};
}

QPointF qt(Point p)
{
    return {p.x, p.y};
}

bool finite(std::initializer_list<double> values)
{
    for (const double value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

// The endpoint-to-centre conversion of the SVG implementation notes, drawn as at most four cubics.
// Returns false, adding nothing, when a number of the arc is not finite.
bool addArc(QPainterPath& path, Point from, double rx, double ry, double rotation, bool largeArc, bool sweep, Point to)
{
    if (!finite({from.x, from.y, rx, ry, rotation, to.x, to.y}))
        return false;
    // A zero radius or equal end points describe no ellipse, and both would lead to a division by
    // zero further down.
    if (rx == 0 || ry == 0 || (from.x == to.x && from.y == to.y)) {
        path.lineTo(qt(to));
        return true;
    }
    const double phi = rotation * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes. The centre is worked out relative to the
    // chord's midpoint, which is added back later.
    const double dx = (from.x - to.x) / 2;
    const double dy = (from.y - to.y) / 2;
    const double x1p = cosPhi * dx + sinPhi * dy;
    const double y1p = cosPhi * dy - sinPhi * dx;
    rx = std::abs(rx);
    ry = std::abs(ry);
    const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    // Above 1 the radii are too short to span the chord and are enlarged just enough. Radii of 1
    // for a chord from (0,0) to (4,0) give lambda 4, so both become 2.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double denominator = rx2 * y1p * y1p + ry2 * x1p * x1p;
    // Rounding can push the numerator slightly below zero, above all after the enlargement, and
    // the root would then be NaN.
    double c = std::sqrt(std::max(0.0, rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p) / denominator);
    // Two ellipses fit the chord, with centres on opposite sides of it; the sign picks the one
    // that matches the flags.
    if (largeArc == sweep)
        c = -c;
    const double cxp = c * rx * y1p / ry;
    const double cyp = -c * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (from.x + to.x) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (from.y + to.y) / 2;
    const double ux = (x1p - cxp) / rx;
    const double uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx;
    const double vy = (-y1p - cyp) / ry;
    const double theta1 = std::atan2(uy, ux);
    // The cross and dot products give the signed angle between the start and end vectors, between
    // minus and plus half a turn.
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    // The direction has to match the sweep flag, so a full turn is added or removed: -90 degrees
    // with sweep set becomes 270.
    if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    else if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    // Finite numbers that still give no sweep (radii so large or a chord so short that the squares
    // leave the double range) draw the chord; this is checked before the segment count becomes an integer.
    if (!finite({cx, cy, theta1, delta, rx, ry})) {
        path.lineTo(qt(to));
        return true;
    }

    // Each piece covers at most a quarter turn, so 270 degrees takes three. The minimum of one
    // avoids dividing by zero when delta is 0.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2))));
    const double step = delta / segments;
    // The handle length that makes a cubic follow the arc, about 0.5523 for a quarter turn. For a
    // negative step it is negative too, so the handles still point along the direction of travel.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto point = [&](double t) {
        return Point {cx + cosPhi * rx * std::cos(t) - sinPhi * ry * std::sin(t),
            cy + sinPhi * rx * std::cos(t) + cosPhi * ry * std::sin(t)};
    };
    const auto derivative = [&](double t) {
        return Point {-cosPhi * rx * std::sin(t) - sinPhi * ry * std::cos(t),
            -sinPhi * rx * std::sin(t) + cosPhi * ry * std::cos(t)};
    };
    for (int i = 0; i < segments; ++i) {
        const double theta = theta1 + i * step;
        const bool last = i == segments - 1;
        const double end = last ? theta1 + delta : theta + step;
        const Point start = point(theta);
        // The last piece ends on the given point itself rather than a computed one, so rounding
        // leaves no gap before the next command.
        const Point finish = last ? to : point(end);
        path.cubicTo(qt(start + k * derivative(theta)), qt(finish - k * derivative(end)), qt(finish));
    }
    return true;
}

} // namespace

bool SVGPath::Scanner::digitAt(qsizetype index) const
{
    return index < bytes_.size() && bytes_.at(index) >= '0' && bytes_.at(index) <= '9';
}

void SVGPath::Scanner::skipSeparators()
{
    while (!atEnd() && isSeparator(bytes_.at(position_)))
        ++position_;
}

// Reads the longest token that forms a number, so compact data splits by itself: "10-20" gives 10
// and -20, and "1.5.5" gives 1.5 and .5.
std::optional<double> SVGPath::Scanner::number()
{
    skipSeparators();
    const qsizetype start = position_;
    bool negative = false;
    if (peek() == '-' || peek() == '+') {
        negative = peek() == '-';
        ++position_;
    }
    const qsizetype digitsStart = position_;
    // A sign or a point alone is not a number. The position goes back to before the sign, so
    // nothing but separators is used up.
    if (!digitAt(position_) && !(peek() == '.' && digitAt(position_ + 1))) {
        position_ = start;
        return std::nullopt;
    }
    bool seenPoint = false;
    while (!atEnd()) {
        if (digitAt(position_)) {
            ++position_;
        } else if (peek() == '.' && !seenPoint) {
            seenPoint = true;
            ++position_;
        } else {
            break;
        }
    }
    if (peek() == 'e' || peek() == 'E') {
        ++position_;
        if (peek() == '-' || peek() == '+')
            ++position_;
        while (digitAt(position_))
            ++position_;
    }

    // from_chars takes no "+" and may stop early: the sign is applied here and the whole token must convert.
    const std::string_view token(bytes_.constData() + digitsStart, static_cast<std::size_t>(position_ - digitsStart));
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // An "e" without digits, as in "1e", stops the conversion early and the token is refused.
    if (end != token.data() + token.size())
        return std::nullopt;
    // The conversion leaves value unset for both extremes, so overflows() tells them apart:
    // "1e400" becomes infinity and "1e-400" becomes 0.
    if (error == std::errc::result_out_of_range)
        value = overflows(token) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

// Takes a single character and not a number, because flags may be written without separators:
// "0110" is the flags 0 and 1 followed by the number 10.
std::optional<bool> SVGPath::Scanner::flag()
{
    skipSeparators();
    if (peek() != '0' && peek() != '1')
        return std::nullopt;
    const bool value = peek() == '1';
    ++position_;
    return value;
}

QPainterPath SVGPath::parse(const QString& text)
{
    QPainterPath path;
    Scanner scanner(text.toUtf8());
    char command = '\0';
    Point current;
    Point subpathStart;
    Point lastCubicControl;
    Point lastQuadraticControl;
    bool previousWasCubic = false;
    bool previousWasQuadratic = false;

    while (true) {
        scanner.skipSeparators();
        if (scanner.atEnd())
            break;
        // Without a new letter the previous command repeats, so "L1 2 3 4" draws two lines. If
        // there is none to repeat, the parse ends.
        if (isCommand(scanner.peek())) {
            command = scanner.peek();
            scanner.advance();
        } else if (command == '\0') {
            break;
        }
        const bool relative = command >= 'a' && command <= 'z';
        // Copied once per step, so the control points and the end point of a relative curve are
        // all measured from where the curve starts, not from one another.
        const Point origin = relative ? current : Point {};
        const auto pair = [&]() -> std::optional<Point> {
            const auto x = scanner.number();
            if (!x)
                return std::nullopt;
            const auto y = scanner.number();
            if (!y)
                return std::nullopt;
            return Point {*x, *y} + origin;
        };
        bool isCubic = false;
        bool isQuadratic = false;

        switch (command) {
        case 'M':
        case 'm': {
            const auto to = pair();
            if (!to)
                return path;
            path.moveTo(qt(*to));
            current = subpathStart = *to;
            // Further pairs after a move are lines: "m1 1 2 0" moves to (1,1) and draws to (3,1).
            command = relative ? 'l' : 'L';
            break;
        }
        case 'L':
        case 'l': {
            const auto to = pair();
            if (!to)
                return path;
            path.lineTo(qt(*to));
            current = *to;
            break;
        }
        case 'H':
        case 'h': {
            const auto x = scanner.number();
            if (!x)
                return path;
            current.x = *x + origin.x;
            path.lineTo(qt(current));
            break;
        }
        case 'V':
        case 'v': {
            const auto y = scanner.number();
            if (!y)
                return path;
            current.y = *y + origin.y;
            path.lineTo(qt(current));
            break;
        }
        case 'C':
        case 'c': {
            const auto first = pair();
            // Each read depends on the one before it, so an incomplete group of arguments adds
            // nothing to the path.
            const auto second = first ? pair() : std::nullopt;
            const auto to = second ? pair() : std::nullopt;
            if (!to)
                return path;
            path.cubicTo(qt(*first), qt(*second), qt(*to));
            lastCubicControl = *second;
            current = *to;
            isCubic = true;
            break;
        }
        case 'S':
        case 's': {
            const auto second = pair();
            const auto to = second ? pair() : std::nullopt;
            if (!to)
                return path;
            // The first control point mirrors the previous one through the current point: from
            // (10,0) with a last control of (8,3) it is (12,-3). Without a cubic just before, it
            // is the current point.
            const Point first = previousWasCubic ? 2 * current - lastCubicControl : current;
            path.cubicTo(qt(first), qt(*second), qt(*to));
            lastCubicControl = *second;
            current = *to;
            isCubic = true;
            break;
        }
        case 'Q':
        case 'q': {
            const auto control = pair();
            const auto to = control ? pair() : std::nullopt;
            if (!to)
                return path;
            path.quadTo(qt(*control), qt(*to));
            lastQuadraticControl = *control;
            current = *to;
            isQuadratic = true;
            break;
        }
        case 'T':
        case 't': {
            const auto to = pair();
            if (!to)
                return path;
            const Point control = previousWasQuadratic ? 2 * current - lastQuadraticControl : current;
            path.quadTo(qt(control), qt(*to));
            // The computed control is stored as well, so a run of T commands goes on mirroring
            // from one to the next.
            lastQuadraticControl = control;
            current = *to;
            isQuadratic = true;
            break;
        }
        case 'A':
        case 'a': {
            const auto rx = scanner.number();
            const auto ry = rx ? scanner.number() : std::nullopt;
            const auto rotation = ry ? scanner.number() : std::nullopt;
            const auto largeArc = rotation ? scanner.flag() : std::nullopt;
            const auto sweep = largeArc ? scanner.flag() : std::nullopt;
            const auto to = sweep ? pair() : std::nullopt;
            // An arc with an infinite argument ends the parse just as a missing one does.
            if (!to || !addArc(path, current, *rx, *ry, *rotation, *largeArc, *sweep, *to))
                return path;
            current = *to;
            break;
        }
        default: // Z z
            path.closeSubpath();
            current = subpathStart;
            // Closing takes no arguments, so there is nothing to repeat: a number right after it
            // ends the parse. A following letter continues from the start of the closed subpath.
            command = '\0';
            break;
        }
        // Replaced on each step, so mirroring reaches back one command only: a line between C and
        // S turns it off.
        previousWasCubic = isCubic;
        previousWasQuadratic = isQuadratic;
    }
    return path;
}

} // namespace QuillonUI
