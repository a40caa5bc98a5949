/*
 * Tests SVG path reading from the bottom up: single numbers, then whole commands, then arcs, and
 * finally the assistant marks built from such paths. A malformed path raises no error; parsing
 * stops and returns the elements completed before the fault, so the tests compare what was kept.
 * Most expectations are written as text through describe, while arcs are checked by curve count
 * and end point. The marks are also fitted to rectangles and drawn to an image.
 */
#include "QuillonUI/Footer/QNAssistantMark.h"
#include "QuillonUI/Footer/SVGPath.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace QuillonUI;

namespace {

// A cubic occupies three elements in QPainterPath, one CurveToElement and two data elements, so
// counting the first kind counts each curve once.
int count(const QPainterPath& path, QPainterPath::ElementType type)
{
    int found = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        if (path.elementAt(i).type == type)
            ++found;
    return found;
}

// The path as text, one element a word: "M1,2 L3,4 C…", coordinates rounded to 3 decimals.
QString describe(const QPainterPath& path)
{
    QStringList words;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto element = path.elementAt(i);
        // The plus sign marks the data elements of a cubic: "C1,2 +3,4 +5,5" is one curve with two
        // control points and its end.
        const QString letter = element.type == QPainterPath::MoveToElement ? u"M"_s
            : element.type == QPainterPath::LineToElement                  ? u"L"_s
            : element.type == QPainterPath::CurveToElement                 ? u"C"_s
                                                                           : u"+"_s;
        const auto number = [](double value) {
            // Rounding hides the small errors of curve arithmetic. Values of 1e12 and more are
            // left as they are.
            const double rounded = std::abs(value) < 1e12 ? std::round(value * 1000) / 1000 : value;
            // Negative zero equals zero, so this turns it into plain 0. Otherwise -0.0001 would be
            // written as "-0" and fail to match.
            return QString::number(rounded == 0 ? 0.0 : rounded, 'g', 10);
        };
        words.append(letter + number(element.x) + u',' + number(element.y));
    }
    return words.join(u' ');
}

} // namespace

class SVGPathTests : public QObject {
    Q_OBJECT
private slots:
    void numbersFollowTheirOwnGrammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<double>>("numbers");
        QTest::addColumn<int>("stoppedAt");

        // The last column is the byte offset where the scanner stands after the read that failed
        // or found no more input.
        QTest::newRow("signs and separators") << u" +1,-2\t3\n.5"_s << QList<double> {1, -2, 3, 0.5} << 11;
        QTest::newRow("a second dot starts a number") << u".5.5"_s << QList<double> {0.5, 0.5} << 4;
        QTest::newRow("a minus starts a number") << u"1-2"_s << QList<double> {1, -2} << 3;
        // The dot belongs to the number although no digit follows, so the scanner stops at the L,
        // offset 2.
        QTest::newRow("a dot before a letter is taken") << u"1.L"_s << QList<double> {1} << 2;
        QTest::newRow("exponents") << u"1e2 1E-2 2e+1"_s << QList<double> {100, 0.01, 20} << 13;
        // The scanner ends after the "e", at offset 4: the 1 is neither reported nor given back.
        QTest::newRow("a bare exponent is no number") << u"2 1e x"_s << QList<double> {2} << 4;
        // Unlike a broken exponent, a lone sign is not consumed and the offset stays at 0.
        QTest::newRow("a sign alone is no number") << u"- 1"_s << QList<double> {} << 0;
        QTest::newRow("a dot alone is no number") << u". 1"_s << QList<double> {} << 0;
        QTest::newRow("underflow reads as zero") << u"1e-999 -1e-999"_s << QList<double> {0, 0} << 14;
        // The mantissa is 1e-36, so the whole is 1e-336, below the smallest double. Each part
        // alone is representable, and the underflow appears when they are combined.
        QTest::newRow("long mantissa, small exponent")
            << u"0.000000000000000000000000000000000001e-300"_s << QList<double> {0} << 43;
    }
    void numbersFollowTheirOwnGrammar()
    {
        QFETCH(QString, text);
        QFETCH(QList<double>, numbers);
        QFETCH(int, stoppedAt);
        SVGPath::Scanner scanner(text.toUtf8());
        QList<double> read;
        // The loop tests whether a number was returned, not its value, so a zero does not end it.
        while (const auto number = scanner.number())
            read.append(*number);
        QCOMPARE(read, numbers);
        QCOMPARE(scanner.position(), stoppedAt);
    }

    void overflowReadsAsInfinity()
    {
        // Too large a number is still a number: it reads as a signed infinity and the scanner goes
        // on to the next. Rejecting infinities is left to the arc command, as the path rows show.
        SVGPath::Scanner scanner("1e999 -1e999 123456789e400"_ba);
        QCOMPARE(scanner.number(), std::numeric_limits<double>::infinity());
        QCOMPARE(scanner.number(), -std::numeric_limits<double>::infinity());
        QCOMPARE(scanner.number(), std::numeric_limits<double>::infinity());
    }

    void pathsFollowTheCommandTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("elements");

        QTest::newRow("separators only") << u" \t\r\n,, "_s << QString();
        QTest::newRow("a number before any command") << u"1 2 L 3 4"_s << QString();
        QTest::newRow("pairs after M draw lines") << u"M 1 2 3 4"_s << u"M1,2 L3,4"_s;
        // The second pair is added to the first point: 1 + 3 and 2 + 4 give 4,6.
        QTest::newRow("pairs after m are relative lines") << u"m 1 2 3 4"_s << u"M1,2 L4,6"_s;
        QTest::newRow("minus separates numbers") << u"M0 0L1-2"_s << u"M0,0 L1,-2"_s;
        QTest::newRow("dot separates numbers") << u"M0 0L.5.5"_s << u"M0,0 L0.5,0.5"_s;
        // H and V take one coordinate and keep the other. The lower-case forms are offsets: 5 - 2
        // = 3, then 7 - 1 = 6.
        QTest::newRow("horizontal and vertical") << u"M1 1H5V7h-2v-1"_s << u"M1,1 L5,1 L5,7 L3,7 L3,6"_s;
        QTest::newRow("a bare exponent keeps what came before") << u"M0 0L1 1L2 1e"_s << u"M0,0 L1,1"_s;
        QTest::newRow("an unknown letter stops") << u"M0 0L1 1X2 2"_s << u"M0,0 L1,1"_s;
        QTest::newRow("a missing number stops") << u"M0 0L1 1L2"_s << u"M0,0 L1,1"_s;
        // Z draws the line back to 1,1, and the next drawing command opens a new subpath there,
        // which is the second M.
        QTest::newRow("after Z a line starts at the subpath's start")
            << u"M1 1L5 1L5 5ZL9 9"_s << u"M1,1 L5,1 L5,5 L1,1 M1,1 L9,9"_s;
        QTest::newRow("a number right after Z stops") << u"M1 1L5 1Z 3 3"_s << u"M1,1 L5,1 L1,1"_s;
        // The first control of S mirrors the last control 3,4 about the end 5,5: 2 × 5 - 3 = 7 and
        // 2 × 5 - 4 = 6.
        QTest::newRow("cubic, then S reflects its control")
            << u"M0 0C1 2 3 4 5 5S9 8 10 10"_s << u"M0,0 C1,2 +3,4 +5,5 C7,6 +9,8 +10,10"_s;
        QTest::newRow("S after L starts at the current point")
            << u"M0 0L2 2S4 4 6 2"_s << u"M0,0 L2,2 C2,2 +4,4 +6,2"_s;
        QTest::newRow("relative cubic") << u"M1 1c1 1 2 2 3 3"_s << u"M1,1 C2,2 +3,3 +4,4"_s;
        // Quadratics become cubics: control points at 2/3 of the way to the quadratic control.
        QTest::newRow("T after Q reflects Q's control")
            << u"M0 0Q3 3 6 0T12 0"_s << u"M0,0 C2,2 +4,2 +6,0 C8,-2 +10,-2 +12,0"_s;
        // With no quadratic before it, T takes 3,0 as its control. The second cubic control is
        // then 6 + 2/3 × (3 - 6) = 4.
        QTest::newRow("T after L uses the current point") << u"M0 0L3 0T6 0"_s << u"M0,0 L3,0 C3,0 +4,0 +6,0"_s;
        QTest::newRow("an arc with rx 0 is a line") << u"M0 0A0 5 0 0 1 4 4"_s << u"M0,0 L4,4"_s;
        // QPainterPath drops a zero-length line, so only the parse going on shows it.
        QTest::newRow("an arc to the current point is a zero-length line")
            << u"M2 2A5 5 0 0 1 2 2L4 4"_s << u"M2,2 L4,4"_s;
        // An arc flag must be 0 or 1. The whole arc is dropped, and the line before it stays.
        QTest::newRow("arc flag 2 stops") << u"M0 0L1 0A5 5 0 2 1 4 4"_s << u"M0,0 L1,0"_s;
        QTest::newRow("a missing arc flag stops") << u"M0 0L1 0A5 5 0 1"_s << u"M0,0 L1,0"_s;
        QTest::newRow("an infinite arc radius stops") << u"M0 0L1 0A1e999 1 0 0 1 5 5"_s << u"M0,0 L1,0"_s;
        QTest::newRow("an infinite arc end stops") << u"M0 0L1 0A1 1 0 0 1 1e999 5"_s << u"M0,0 L1,0"_s;
        // Finite numbers whose squares leave the double range: the parse goes on (QPainterPath itself
        // drops coordinates beyond its range).
        QTest::newRow("radii beyond the double range") << u"M0 0A1e200 1e200 0 0 1 5 5L6 6"_s << u"M0,0 L6,6"_s;
        // Here the square goes the other way: 1e-400 underflows to zero, which would be a zero
        // divisor in the usual arc formulas.
        QTest::newRow("a chord too short to square") << u"M0 0A1 1 0 0 1 1e-200 0L6 6"_s << u"M0,0 L6,6"_s;
    }
    void pathsFollowTheCommandTable()
    {
        QFETCH(QString, text);
        QFETCH(QString, elements);
        QCOMPARE(describe(SVGPath::parse(text)), elements);
    }

    void arcsBecomeUpToFourCubics_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cubics");
        QTest::addColumn<QPointF>("end");

        // One cubic covers at most a quarter turn, so the expected count is the sweep divided by
        // 90 degrees, rounded up.
        QTest::newRow("quarter turn") << u"M10 0A10 10 0 0 1 0 10"_s << 1 << QPointF(0, 10);
        QTest::newRow("half turn") << u"M10 0A10 10 0 0 1 -10 0"_s << 2 << QPointF(-10, 0);
        // The end lies about 0.2 from the start on a radius of 10, roughly 1.1 degrees short of a
        // full turn, so four curves are needed.
        QTest::newRow("just under a full turn") << u"M10 0A10 10 0 1 1 9.99 -0.2"_s << 4 << QPointF(9.99, -0.2);
        // Flags are single digits that need no separator: "000 10" is flag 0, flag 0, x = 0, y =
        // 10.
        QTest::newRow("flags written 00") << u"M10 0A10 10 0 000 10"_s << 1 << QPointF(0, 10);
        // The minus sign ends the second flag. Large arc and positive sweep give 270 degrees,
        // hence three curves.
        QTest::newRow("relative, flags written 11") << u"M10 0a10 10 0 11-10 10"_s << 3 << QPointF(0, 10);
        // Radii too small for the chord are scaled up until the arc fits: a half turn.
        QTest::newRow("radii scaled up") << u"M0 0A1 1 0 0 1 10 0"_s << 2 << QPointF(10, 0);
        // The chord runs along the long axis, turned by 45 degrees. Half of it is 7.07 of 10, so
        // the sweep is exactly 90 degrees and rounding must not tip the count to two.
        QTest::newRow("rotated ellipse") << u"M0 0A10 5 45 0 1 10 10"_s << 1 << QPointF(10, 10);
    }
    void arcsBecomeUpToFourCubics()
    {
        QFETCH(QString, text);
        QFETCH(int, cubics);
        QFETCH(QPointF, end);
        const QPainterPath path = SVGPath::parse(text);
        QCOMPARE(count(path, QPainterPath::CurveToElement), cubics);
        QCOMPARE(count(path, QPainterPath::LineToElement), 0);
        QCOMPARE(path.currentPosition(), end);
    }

    void aQuarterArcStaysOnItsCircle()
    {
        // Centre (0, 0), radius 10: the cubic's midpoint lies on the circle within the usual error.
        const QPainterPath path = SVGPath::parse(u"M10 0A10 10 0 0 1 0 10"_s);
        // By symmetry, half the length of this curve is also half its angle, near (7.07, 7.07),
        // where a cubic can be compared with the true circle.
        const QPointF middle = path.pointAtPercent(0.5);
        QVERIFY(std::abs(std::hypot(middle.x(), middle.y()) - 10) < 0.01);
        QVERIFY(middle.x() > 0 && middle.y() > 0);
        // Sweep 0 goes the other way round, through the negative quadrants.
        const QPointF other = SVGPath::parse(u"M10 0A10 10 0 1 0 0 10"_s).pointAtPercent(0.5);
        QVERIFY(other.x() < 0 && other.y() < 0);
    }

    void marksFitTheirRectangle()
    {
        for (const QNAssistant assistant : allAssistants) {
            const QNAssistantMark mark(assistant);
            const QRectF bounds = mark.path().boundingRect();
            QVERIFY2(!mark.path().isEmpty() && QRectF(0, 0, 24, 24).contains(bounds), qPrintable(rawValue(assistant)));
            // The whole text was read: a mark that stopped early would have fewer subpaths than its Ms.
            const int moves = static_cast<int>(markPathData(assistant).count(u'M'));
            // More moves than Ms are allowed, because drawing on after a Z adds a move that the
            // text does not spell out.
            QCOMPARE(count(mark.path(), QPainterPath::MoveToElement) >= moves, true);

            QCOMPARE(mark.path(QRectF(0, 0, 24, 24)), mark.path());
            // 48 by 24: the 24-unit square keeps its size and is centred horizontally.
            QCOMPARE(mark.path(QRectF(0, 0, 48, 24)).boundingRect(), bounds.translated(12, 0));
            // 100 by 50 at (10, 20): scaled by 50 / 24 into the square from (35, 20).
            const double s = 50.0 / 24;
            // The shorter side sets the square: it is 50 wide, so its left edge is 10 + (100 - 50)
            // / 2 = 35.
            const QRectF fitted = mark.path(QRectF(10, 20, 100, 50)).boundingRect();
            QVERIFY(std::abs(fitted.left() - (35 + s * bounds.left())) < 1e-9);
            QVERIFY(std::abs(fitted.bottom() - (20 + s * bounds.bottom())) < 1e-9);
        }
    }

    void marksAreDrawn()
    {
        // Each cell is 56 wide: a 48-pixel mark with 4 on either side. The image has room for four
        // marks in a row.
        QImage image(4 * 56, 56, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        int column = 0;
        for (const QNAssistant assistant : allAssistants)
            painter.fillPath(QNAssistantMark(assistant).path(QRectF(56.0 * column++ + 4, 4, 48, 48)), Qt::black);
        painter.end();
        // The image goes to the folder named by the environment variable, or to the working
        // directory when it is unset.
        const QString folder = qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", u"."_s);
        // Saving does not create folders, so the path is made first; one that already exists is
        // fine.
        QDir().mkpath(folder);
        QVERIFY(image.save(folder + u"/assistant-marks.png"_s));
    }

    void marksUseTheirCommands()
    {
        // The petal mark writes its arc flags as "00" and has a hole filled even-odd.
        const QNAssistantMark petals(QNAssistant::chatgpt);
        QVERIFY(markPathData(QNAssistant::chatgpt).contains(u" 000 5"_s));
        // With even-odd filling a point inside two nested outlines counts as outside. That makes
        // the centre (12, 12) a hole while (12, 7) is filled.
        QCOMPARE(petals.path().fillRule(), Qt::OddEvenFill);
        QVERIFY(petals.path().contains(QPointF(12, 7)));
        QVERIFY(!petals.path().contains(QPointF(12, 12)));
        const QNAssistantMark frame(QNAssistant::grok);
        QVERIFY(frame.path().contains(QPointF(4, 4)));
        QVERIFY(!frame.path().contains(QPointF(7, 12)));
    }
};

// Paths and raster painting on a QImage need no windows or widgets, so the tests run without a GUI
// application.
QTEST_GUILESS_MAIN(SVGPathTests)
#include "SVGPathTests.moc"
