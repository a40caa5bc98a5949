/*
 * Pins the exact wording and rounding of the text helpers for token estimates, the refresh banner
 * and the coverage facts, without building a widget. Each test passes literal input to a helper
 * and compares what comes back; the two tests with a _data partner run once per named row. The
 * tests share no data, only the process-wide default locale set before the first of them. The one
 * test that changes the C locale saves it first and puts it back at its end.
 */
#include "app/Shell/RefreshContinuityText.h"
#include "app/Sources/AgentLoadText.h"
#include "app/Sources/CoverageSummary.h"

#include <QTest>
#include <QTimeZone>

#include <clocale>
#include <limits>

using namespace Qt::StringLiterals;

using namespace Ferrowind;
using ContextCore::AIContextCoverage;
using ContextCore::EvidenceQuality;

class ContextScreenTextTests : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other tests, so a helper that falls back on the default locale gives
    // the same text on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void tokenEstimates_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("≈ 0 tokens");
        // A negative size counts as zero rather than giving a negative estimate.
        QTest::newRow("negative") << qint64(-40) << QStringLiteral("≈ 0 tokens");
        QTest::newRow("one byte") << qint64(1) << QStringLiteral("≈ 1 tokens");
        // Four bytes make one token, rounded up. 3996 / 4 is exactly 999, while one byte more
        // gives 1000 and switches the text to the K form.
        QTest::newRow("999") << qint64(3996) << QStringLiteral("≈ 999 tokens");
        QTest::newRow("1000") << qint64(3997) << QStringLiteral("≈ 1.0K tokens");
        // K is the largest unit expected here: 2,500,000 tokens stay in thousands, with no
        // grouping separator.
        QTest::newRow("ten million bytes") << qint64(10'000'000) << QStringLiteral("≈ 2500.0K tokens");
    }

    void tokenEstimates()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(AgentLoadText::tokens(AgentLoadText::estimatedTokens(bytes)), text);
    }

    void tokensKeepAFullStopInEveryLocale()
    {
        // A German user locale and a German C locale both leave the decimal point alone.
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        // Copied because the buffer setlocale returns may be overwritten by the next call to it.
        const std::string saved = previous ? previous : "C";
        // Where this locale is not installed the call changes nothing, and the German QLocale
        // below still exercises the rule.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        const QLocale german(QLocale::German, QLocale::Germany);
        // German number formatting would give 1,5K here.
        QCOMPARE(AgentLoadText::tokens(1500, german), QStringLiteral("≈ 1.5K tokens"));
        QCOMPARE(AgentLoadText::tokens(999, german), QStringLiteral("≈ 999 tokens"));
        std::setlocale(LC_NUMERIC, saved.c_str());
    }

    void largestByteCountDoesNotOverflow()
    {
        const qint64 max = std::numeric_limits<qint64>::max();
        // Rounding up by adding 3 before the division would overflow at this value. The maximum
        // leaves a remainder of 3 when divided by 4, so the rounded-up result is the quotient plus
        // one.
        QCOMPARE(AgentLoadText::estimatedTokens(max), max / 4 + 1);
    }

    void bannerTitles()
    {
        QCOMPARE(RefreshContinuityText::title(true), QStringLiteral("Refreshing · previous results remain available"));
        QCOMPARE(RefreshContinuityText::title(false), QStringLiteral("Discovering local agent context"));
    }

    void bannerElapsed_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        // Part seconds are cut off, not rounded: 900 ms is still 0 s.
        QTest::newRow("0.9 s") << qint64(900) << QStringLiteral("0 s");
        QTest::newRow("1 s") << qint64(1000) << QStringLiteral("1 s");
        QTest::newRow("two minutes") << qint64(120'000) << QStringLiteral("120 s");
        QTest::newRow("an hour") << qint64(3'600'000) << QStringLiteral("3600 s");
        // The start can lie after the current time, for instance when the clock is set back; the
        // text then stays at zero.
        QTest::newRow("future start") << qint64(-5'000) << QStringLiteral("0 s");
        QTest::newRow("just before start") << qint64(-900) << QStringLiteral("0 s");
    }

    void bannerElapsed()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        // A fixed start keeps the result independent of the real clock; a row's milliseconds are
        // added to it to give the current time.
        const QDateTime started = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
        QCOMPARE(RefreshContinuityText::elapsed(started, started.addMSecs(milliseconds)), text);
    }

    void coverageWords()
    {
        AIContextCoverage clean;
        QCOMPARE(CoverageSummary::coverageWord(clean), QStringLiteral("Complete"));
        AIContextCoverage oneLink;
        oneLink.skippedLinks = 1;
        QCOMPARE(CoverageSummary::coverageWord(oneLink), QStringLiteral("Partial"));
        AIContextCoverage brokenOnly;
        // Broken skill links alone do not make coverage partial, however many there are; one
        // skipped link above does.
        brokenOnly.brokenSkillLinks = 5;
        QCOMPARE(CoverageSummary::coverageWord(brokenOnly), QStringLiteral("Complete"));
        AIContextCoverage unreadable;
        unreadable.unreadableCount = 1;
        QCOMPARE(CoverageSummary::coverageWord(unreadable), QStringLiteral("Partial"));
        AIContextCoverage depth;
        depth.skillDepthReached = true;
        QCOMPARE(CoverageSummary::coverageWord(depth), QStringLiteral("Partial"));
    }

    void factsInGridOrderWithoutGrouping()
    {
        AIContextCoverage coverage;
        // Six digits, because the US default locale would show a grouping separator if the number
        // were formatted through it.
        coverage.visitedEntries = 123456;
        coverage.unreadableCount = 2;
        coverage.skippedLinks = 3;
        coverage.roots = {"/h/.codex", "/h/.claude"};
        // The skill, exposure and project counts are passed in separately; the rest comes from the
        // coverage. The two roots appear as a count, not as paths.
        const auto facts = CoverageSummary::facts(1234, 5678, coverage, 12);
        const std::vector<CoverageFact> expected = {
            {u"1234"_s, u"Physical skills"_s},
            {u"5678"_s, u"Exposures"_s},
            {u"123456"_s, u"Visited entries"_s},
            {u"Partial"_s, u"Coverage"_s},
            {u"12"_s, u"Projects"_s},
            {u"2"_s, u"Unreadable"_s},
            {u"3"_s, u"Links skipped"_s},
            {u"2"_s, u"Roots"_s},
        };
        QCOMPARE(facts, expected);
    }

    void notesComeBeforeLimitReasons()
    {
        AIContextCoverage coverage;
        QVERIFY(CoverageSummary::noteLines(coverage).isEmpty());
        coverage.notes = {"One note."};
        coverage.itemLimitReached = true;
        QCOMPARE(CoverageSummary::noteLines(coverage), (QStringList {u"One note."_s, u"File limit reached"_s}));
    }

    void evidenceTableIsFixed()
    {
        const auto rows = CoverageSummary::evidenceBoundaries();
        QCOMPARE(rows.size(), std::size_t {5});
        QCOMPARE(rows[0].runtime, QStringLiteral("Codex"));
        QVERIFY(rows[0].quality == EvidenceQuality::measured);
        // Only the first row is measured, so a change to any later row's quality must be made here
        // too.
        for (std::size_t i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i].quality == EvidenceQuality::partial);
        QCOMPARE(rows[4].evidence, QStringLiteral("Local skill exposure only"));
    }

    void statusSymbols()
    {
        // The first flag wins even when the second is set. The second only decides between the
        // check mark and the question mark.
        QCOMPARE(CoverageSummary::statusSymbol(true, true), QStringLiteral("arrow.triangle.2.circlepath"));
        QCOMPARE(CoverageSummary::statusSymbol(false, true), QStringLiteral("checkmark.circle"));
        QCOMPARE(CoverageSummary::statusSymbol(false, false), QStringLiteral("questionmark.circle"));
    }
};

QTEST_MAIN(ContextScreenTextTests)
#include "ContextScreenTextTests.moc"
