/*
 * Checks how a folder's instruction load is put into words, colours and numbers on an agent's
 * card, and what the refresh banner says while context is read. The cards are built from one
 * made-up ranking whose byte count and kind of source vary, and the tests read the texts and
 * palette colours back from labels found by object name. No model or event loop work is needed for
 * that. The last case saves a picture of the banner above four differently loaded cards.
 */
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/RefreshContinuityBanner.h"
#include "app/Sources/AgentLoadCard.h"

#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using namespace Ferrowind;
using ContextCore::AIContextContribution;
using ContextCore::AIContextFolderRanking;
using ContextCore::AIContextItem;
using ContextCore::AIContextKind;
using ContextCore::AIContextOrigin;
using ContextCore::AIContextPressure;
using ContextCore::AIContextProvider;

namespace {

// Half the bytes count as global and the rest as local; taking the rest by subtraction keeps the
// sum right for odd counts, so 31,997 splits into 15,998 and 15,999. With automatic false the only
// source is a conditional skill, which the card must treat as not measured. The skill count has
// four digits to show the grouping comma.
AIContextFolderRanking ranking(AIContextProvider provider, std::int64_t bytes, bool automatic = true)
{
    AIContextFolderRanking load;
    load.provider = provider;
    load.path = "/w/app";
    load.id = std::string(ContextCore::toString(provider)) + ":/w/app";
    load.instructionBytes = bytes;
    load.globalBytes = bytes / 2;
    load.localBytes = bytes - bytes / 2;
    load.skillCount = 1234;
    AIContextItem item;
    item.id = item.path = "/w/app/AGENTS.md";
    item.kind = automatic ? AIContextKind::instruction : AIContextKind::skill;
    load.sources.push_back(
        AIContextContribution {item, automatic ? AIContextOrigin::local : AIContextOrigin::conditional});
    return load;
}

QString childText(const QWidget& parent, const QString& name)
{
    const auto* label = parent.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

} // namespace

class AgentLoadCardTests : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The rows sit on both sides of each limit. At four bytes a token, rounded up, 31,996 bytes
    // make 7,999 tokens and 31,997 make 8,000, where ELEVATED starts; 79,996 make 19,999 and
    // 79,997 make 20,000, where HEAVY starts.
    void pressureBoundaries_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QColor>("color");
        QTest::newRow("light top") << qint64(31'996) << QStringLiteral("LIGHT") << FerrowindTheme::mint();
        QTest::newRow("elevated bottom") << qint64(31'997) << QStringLiteral("ELEVATED") << FerrowindTheme::amber();
        QTest::newRow("elevated top") << qint64(79'996) << QStringLiteral("ELEVATED") << FerrowindTheme::amber();
        QTest::newRow("heavy bottom") << qint64(79'997) << QStringLiteral("HEAVY") << FerrowindTheme::coral();
    }

    void pressureBoundaries()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, word);
        QFETCH(QColor, color);
        AgentLoadCard card(ranking(AIContextProvider::codex, bytes));
        QCOMPARE(childText(card, QStringLiteral("pressure")), word);
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("estimate"))->palette().color(QPalette::WindowText), color);
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("pressure"))->palette().color(QPalette::WindowText), color);
    }

    void estimateTexts()
    {
        // 3,996 bytes are exactly 999 tokens, and one byte more tips the estimate into thousands.
        // Large values stay in K: ten million bytes read 2500.0K.
        QCOMPARE(AgentLoadCard::estimate(ranking(AIContextProvider::claude, 3996)), QStringLiteral("≈ 999 tokens"));
        QCOMPARE(AgentLoadCard::estimate(ranking(AIContextProvider::claude, 3997)), QStringLiteral("≈ 1.0K tokens"));
        QCOMPARE(AgentLoadCard::estimate(ranking(AIContextProvider::claude, 10'000'000)),
            QStringLiteral("≈ 2500.0K tokens"));
    }

    void noAutomaticSourceIsNotMeasuredButKeepsItsNumbers()
    {
        AgentLoadCard card(ranking(AIContextProvider::gemini, 5000, false));
        QCOMPARE(childText(card, QStringLiteral("estimate")), QStringLiteral("Not measured"));
        QCOMPARE(childText(card, QStringLiteral("skills")), QStringLiteral("1,234"));
        QStringList bytes;
        for (const QLabel* label : card.findChildren<QLabel*>(QStringLiteral("bytes")))
            bytes.push_back(label->text());
        // The 5,000 bytes split into 2,500 global and 2,500 local, each rounded to 3 KB. Neither
        // is zero, so the middle label belongs to a figure that ranking() leaves unset.
        QCOMPARE(bytes, (QStringList {u"3 KB"_s, u"Zero KB"_s, u"3 KB"_s}));
    }

    void bannerSaysWhetherEarlierResultsStay()
    {
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-120);
        RefreshContinuityBanner refreshing(started, true);
        QCOMPARE(refreshing.titleText(), QStringLiteral("Refreshing · previous results remain available"));
        QCOMPARE(refreshing.elapsedText(), QStringLiteral("120 s"));
        // A start time in the future, as after a clock change, must read as zero seconds and not
        // as a negative time.
        RefreshContinuityBanner first(QDateTime::currentDateTimeUtc().addSecs(30), false);
        QCOMPARE(first.titleText(), QStringLiteral("Discovering local agent context"));
        QCOMPARE(first.elapsedText(), QStringLiteral("0 s"));
    }

    void snapshots()
    {
        QWidget page;
        QuillonUI::qnTheme(&page, FerrowindTheme::palette());
        auto* column = QuillonUI::Testing::snapshotColumn(&page, 20, 12);
        column->addWidget(new RefreshContinuityBanner(QDateTime::currentDateTimeUtc().addSecs(-42), true));
        auto* cards = new QHBoxLayout;
        cards->setSpacing(10);
        // The four cards cover the different looks: about 30,000 tokens is heavy, 10,000 elevated
        // and 500 light, and the last has no automatic source.
        cards->addWidget(new AgentLoadCard(ranking(AIContextProvider::claude, 120'000)));
        cards->addWidget(new AgentLoadCard(ranking(AIContextProvider::codex, 40'000)));
        cards->addWidget(new AgentLoadCard(ranking(AIContextProvider::cursor, 2'000)));
        cards->addWidget(new AgentLoadCard(ranking(AIContextProvider::gemini, 900, false)));
        column->addLayout(cards);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&page, QStringLiteral("agent-load-cards"), 940, 0).isEmpty());
    }
};

QTEST_MAIN(AgentLoadCardTests)
#include "AgentLoadCardTests.moc"
