/*
 * Checks a screen header that holds a wide and a compact arrangement of the same heading, subtitle
 * and art and shows the one that fits. The tests build headers directly, read the chosen
 * arrangement's index and look its parts up by object name, "heading", "subtitle" and "art". Some
 * put the header in a themed, shown host window, because the choice follows the width the layout
 * gives. Others never show it and measure an arrangement at its own size hint. The last test
 * renders three variants to images at two widths.
 */
#include "QuillonUI/Components/QNEyebrow.h"
#include "QuillonUI/Components/QNSectionHeader.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/ScreenHeader.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Ferrowind;

namespace {

const QString subtitle = QStringLiteral("Instruction files, skills and rules each agent can load on this machine.");

// Searches the current arrangement alone, since the wide and the compact one both have a child
// named "art" and a search from the header could return the hidden one.
QWidget* shownArt(ScreenHeader& header)
{
    QWidget* arrangement = header.arrangements()->arrangement(header.arrangements()->currentIndex());
    return arrangement->findChild<QWidget*>(QStringLiteral("art"));
}

} // namespace

class ScreenHeaderTests : public QObject {
    Q_OBJECT
private slots:
    void fallsBackToCompactWhenTheWideArrangementDoesNotFit()
    {
        QWidget host;
        QuillonUI::qnTheme(&host, FerrowindTheme::palette());
        auto* layout = new QVBoxLayout(&host);
        auto* header
            = new ScreenHeader({}, QStringLiteral("projects"), subtitle, ContextDoodleTopic::projects, false, false);
        layout->addWidget(header);
        host.resize(900, 200);
        host.show();
        QCOMPARE(header->arrangementIndex(), 0);
        QCOMPARE(shownArt(*header)->size(), QSize(72, 72));

        const int idealWidth = header->arrangements()->arrangement(0)->sizeHint().width();
        // The host is 40 narrower than the wide arrangement wants, and the host layout's margins
        // can only take more off. The index is polled because the switch may need a pass of the
        // event loop.
        host.resize(idealWidth - 40, 200);
        QTRY_COMPARE(header->arrangementIndex(), 1);
        QCOMPARE(shownArt(*header)->size(), QSize(46, 46));

        host.resize(900, 200);
        // Widening again must bring the wide arrangement back, so the fallback is not a one-way
        // step.
        QTRY_COMPARE(header->arrangementIndex(), 0);
    }

    void theArtKeepsTheSpacingAroundTheFlexibleGap()
    {
        // The stack's spacing stands on both sides of the flexible gap: 22 + 12 + 22 wide, 14 + 8 + 14
        // compact, at the arrangement's own ideal width.
        ScreenHeader header({}, QStringLiteral("projects"), subtitle, ContextDoodleTopic::projects, false, false);
        for (const auto& [index, gap] : {std::pair {0, 56}, std::pair {1, 36}}) {
            QWidget* arrangement = header.arrangements()->arrangement(index);
            arrangement->resize(arrangement->sizeHint());
            // The header is never shown, so its layout is run by hand; without this the positions
            // read below could be stale.
            arrangement->layout()->activate();
            const QWidget* block
                = arrangement->findChild<QuillonUI::QNSectionHeader*>(QStringLiteral("heading"))->parentWidget();
            const QWidget* art = arrangement->findChild<QWidget*>(QStringLiteral("art"));
            // QRect::right() is x + width - 1, hence the extra 1: a block at 0 with width 300 has
            // right 299, and art at 356 gives 356 - 299 - 1 = 56. Both positions are relative to a
            // parent, so block and art must share one.
            QCOMPARE(art->x() - block->geometry().right() - 1, gap);
        }
    }

    void heroAndCompactFlags()
    {
        ScreenHeader hero({}, QStringLiteral("usage"), subtitle, ContextDoodleTopic::telemetry, true, false);
        QVERIFY(qobject_cast<ContextHeroArt*>(
            hero.arrangements()->arrangement(0)->findChild<QWidget*>(QStringLiteral("art"))));
        QCOMPARE(
            hero.arrangements()->arrangement(0)->findChild<QWidget*>(QStringLiteral("art"))->size(), QSize(200, 92));
        // The compact arrangement never shows the hero.
        QVERIFY(qobject_cast<ContextDoodleArt*>(
            hero.arrangements()->arrangement(1)->findChild<QWidget*>(QStringLiteral("art"))));

        ScreenHeader compact({}, QStringLiteral("usage"), subtitle, ContextDoodleTopic::telemetry, true, true);
        compact.resize(1200, 200);
        compact.show();
        // At 1200 wide, room is no reason to go compact. Only one arrangement exists, yet the
        // index is 1: arrangementIndex() tells which kind is shown, not its place in the
        // container.
        QCOMPARE(compact.arrangements()->count(), 1);
        QCOMPARE(compact.arrangementIndex(), 1);
    }

    void eyebrowIsShownLowerAndSpokenAsWritten()
    {
        ScreenHeader plain({}, QStringLiteral("skills"), subtitle, ContextDoodleTopic::skills, false, false);
        auto* heading = plain.findChild<QuillonUI::QNSectionHeader*>(QStringLiteral("heading"));
        QVERIFY(!heading->eyebrowView());
        QCOMPARE(heading->accessibleName(), QStringLiteral("skills"));

        ScreenHeader withEyebrow(QStringLiteral("Local Context"), QStringLiteral("sources"), subtitle,
            ContextDoodleTopic::sources, false, false);
        heading = withEyebrow.findChild<QuillonUI::QNSectionHeader*>(QStringLiteral("heading"));
        QVERIFY(heading->eyebrowView());
        // The spoken name joins eyebrow and title with a comma and keeps the capitals passed in;
        // without an eyebrow it is the title alone.
        QCOMPARE(heading->accessibleName(), QStringLiteral("Local Context, sources"));
    }

    void aLongSubtitleWrapsAndTheHeaderGrows()
    {
        const QString longer = subtitle.repeated(6);
        ScreenHeader shortHeader({}, QStringLiteral("memory"), subtitle, ContextDoodleTopic::explore, false, false);
        ScreenHeader longHeader({}, QStringLiteral("memory"), longer, ContextDoodleTopic::explore, false, false);
        // Both heights are asked for at the same width, so only the sixfold text can make the
        // difference.
        QVERIFY(longHeader.heightForWidth(600) > shortHeader.heightForWidth(600));
        auto* label = longHeader.findChild<QLabel*>(QStringLiteral("subtitle"));
        QVERIFY(label->wordWrap());
        QCOMPARE(label->text(), longer);
    }

    void headersRender()
    {
        QWidget host;
        QuillonUI::qnTheme(&host, FerrowindTheme::palette());
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(new ScreenHeader(QStringLiteral("Evidence"), QStringLiteral("sources"), subtitle,
            ContextDoodleTopic::sources, false, false));
        layout->addWidget(
            new ScreenHeader({}, QStringLiteral("usage"), subtitle, ContextDoodleTopic::telemetry, true, false));
        layout->addWidget(
            new ScreenHeader({}, QStringLiteral("projects"), subtitle, ContextDoodleTopic::projects, false, true));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&host, QStringLiteral("screen-headers"), 860, 0).isEmpty());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&host, QStringLiteral("screen-headers-narrow"), 380, 0).isEmpty());
    }
};

QTEST_MAIN(ScreenHeaderTests)
#include "ScreenHeaderTests.moc"
