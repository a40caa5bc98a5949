// The skill library guide's rules over a real library state: the step table, the navigation that
// never leaves steps 0–2, the stored completion flag, and the three actions with what they need.
#include "app/Core/FerrowindModel.h"
#include "app/SkillLibrary/SkillGuide.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Ferrowind;
using ContextCore::SkillRecord;
using Testing::FakeDiscovery;
using Testing::SkillRecordBuilder;

namespace {

std::vector<SkillRecord> numbered(int count)
{
    std::vector<SkillRecord> made;
    for (int index = 0; index < count; ++index) {
        const std::string name = QStringLiteral("skill-%1").arg(index, 2, 10, QLatin1Char('0')).toStdString();
        const std::string id = "/home/u/.codex/skills/" + name + "/SKILL.md";
        made.push_back(SkillRecordBuilder(id, name).route(id));
    }
    return made;
}

struct Library {
    std::unique_ptr<FerrowindModel> model;
    std::unique_ptr<SkillLibraryState> state;

    Library(std::vector<SkillRecord> records, const std::filesystem::path& history)
    {
        FerrowindDiscovery found;
        found.catalog.records = std::move(records);
        model = std::make_unique<FerrowindModel>(FakeDiscovery::answering(found).function());
        const QFuture<void> scanned = model->refreshSkillLibrary();
        while (!scanned.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state = std::make_unique<SkillLibraryState>(*model, history);
        state->setUsableWidth(1400);
        state->appeared();
    }
};

bool storedCompletion()
{
    return QSettings().value(QString::fromLatin1(SkillLibraryState::guideCompletedKey), false).toBool();
}

} // namespace

class SkillGuideTests : public Testing::SettingsTestCase {
    Q_OBJECT

    std::filesystem::path history() const { return emptyHome->path() / "SkillHistory"; }

private slots:
    void theStepTableAndItsLines()
    {
        const auto& steps = SkillGuide::steps();
        QCOMPARE(steps[0].title, QStringLiteral("Find something you use"));
        QCOMPARE(steps[1].title, QStringLiteral("See who can use it"));
        QCOMPARE(steps[2].title, QStringLiteral("Know what you can change"));
        QVERIFY(steps[1].text.contains(QStringLiteral("each agent\u2019s discovery")));
        QCOMPARE(steps[0].actionTitle, QStringLiteral("find a skill"));
        QCOMPARE(steps[1].actionLabel, QStringLiteral("Show agent access"));
        QCOMPARE(steps[2].actionTitle, QStringLiteral("explore this skill"));
        QCOMPARE(SkillGuide::stepLine(0), QStringLiteral("YOUR FIRST SKILL \u00B7 1 OF 3"));
        QCOMPARE(SkillGuide::stepLine(2), QStringLiteral("YOUR FIRST SKILL \u00B7 3 OF 3"));
        const struct {
            int step;
            bool back;
            QString forward;
        } navigation[] = {
            {0, false, QStringLiteral("Next")},
            {1, true, QStringLiteral("Next")},
            {2, true, QStringLiteral("Finish guide")},
        };
        for (const auto& row : navigation) {
            QCOMPARE(SkillGuide::showsBack(row.step), row.back);
            QCOMPARE(SkillGuide::forwardTitle(row.step), row.forward);
        }
    }

    void helpOpensAtTheFirstStepAndFinishingStoresCompletion()
    {
        Library library(numbered(3), history());
        SkillLibraryState& state = *library.state;
        // A new screen shows no guide, and the flag is only ever written.
        QVERIFY(!state.guideOpen());
        QCOMPARE(state.guideStep(), 0);

        SkillGuide::open(state);
        QVERIFY(state.guideOpen());
        QCOMPARE(state.guideStep(), 0);
        // Never below the first step.
        SkillGuide::back(state);
        QCOMPARE(state.guideStep(), 0);
        SkillGuide::forward(state);
        SkillGuide::forward(state);
        QCOMPARE(state.guideStep(), 2);
        QVERIFY(state.guideOpen());
        QVERIFY(!storedCompletion());
        SkillGuide::back(state);
        QCOMPARE(state.guideStep(), 1);
        SkillGuide::forward(state);

        // "Finish guide" closes, stores true and keeps the step until the next "help".
        SkillGuide::forward(state);
        QVERIFY(!state.guideOpen());
        QCOMPARE(state.guideStep(), 2);
        QVERIFY(state.guideCompleted());
        QVERIFY(storedCompletion());

        // "help" at the third step goes back to the first.
        SkillGuide::forward(state);
        QCOMPARE(state.guideStep(), 2);
        SkillGuide::open(state);
        QCOMPARE(state.guideStep(), 0);
        QVERIFY(state.guideOpen());
    }

    void skipClosesAtAnyStep()
    {
        for (int step = 0; step < SkillGuide::stepCount; ++step) {
            settings->clear();
            Library library(numbered(2), history());
            SkillLibraryState& state = *library.state;
            SkillGuide::open(state);
            for (int move = 0; move < step; ++move)
                SkillGuide::forward(state);
            SkillGuide::close(state);
            QVERIFY(!state.guideOpen());
            QCOMPARE(state.guideStep(), step);
            QVERIFY(storedCompletion());
        }
    }

    void theLaterActionsNeedARecordOnThePage()
    {
        Library empty({}, history());
        SkillGuide::open(*empty.state);
        QVERIFY(SkillGuide::actionEnabled(*empty.state, 0));
        QVERIFY(!SkillGuide::actionEnabled(*empty.state, 1));
        QVERIFY(!SkillGuide::actionEnabled(*empty.state, 2));
        // Without a record the later actions change nothing.
        QSignalSpy scrolls(empty.state.get(), &SkillLibraryState::scrollRequested);
        empty.state->setGuideStep(2);
        SkillGuide::runAction(*empty.state);
        QVERIFY(empty.state->guideOpen());
        QCOMPARE(scrolls.count(), 0);

        // The page's first record stands in before anything is selected.
        Library filled(numbered(3), history());
        QVERIFY(!filled.state->selectedID());
        QVERIFY(SkillGuide::actionEnabled(*filled.state, 1));
        QVERIFY(SkillGuide::actionEnabled(*filled.state, 2));
        // A search that empties the page disables them again.
        filled.state->setQuery(QStringLiteral("no such skill"));
        QVERIFY(!SkillGuide::actionEnabled(*filled.state, 1));
    }

    void theActionsDriveTheScreen()
    {
        Library library(numbered(12), history());
        SkillLibraryState& state = *library.state;
        state.setPage(1);
        QSignalSpy scrolls(&state, &SkillLibraryState::scrollRequested);
        SkillGuide::open(state);

        // "find a skill": the search takes the focus and comes to the top.
        SkillGuide::runAction(state);
        QVERIFY(state.searchFocused());
        QCOMPARE(scrolls.takeFirst().at(0).toString(), QStringLiteral("skill-search"));

        // "show agent access": the Access tab, scrolled to the inspected record; the guide stays.
        const std::string first = state.visible().front()->id;
        SkillGuide::forward(state);
        SkillGuide::runAction(state);
        QCOMPARE(state.tab(), QStringLiteral("Access"));
        QCOMPARE(scrolls.takeFirst().at(0).toString(), QString::fromStdString(first));
        QVERIFY(state.guideOpen());
        QVERIFY(!storedCompletion());

        // "explore this skill" on the selected record: Overview, closed and completed.
        const std::string chosen = state.visible().at(2)->id;
        state.setSelectedID(chosen);
        state.setTab(QStringLiteral("Access"));
        SkillGuide::forward(state);
        SkillGuide::runAction(state);
        QCOMPARE(state.tab(), QStringLiteral("Overview"));
        QVERIFY(!state.guideOpen());
        QCOMPARE(state.guideStep(), 2);
        QVERIFY(storedCompletion());
        QCOMPARE(scrolls.takeFirst().at(0).toString(), QString::fromStdString(chosen));
        // Nothing else moved: the page and the selection stay.
        QCOMPARE(state.page(), 1);
        QCOMPARE(state.selectedID(), std::optional(chosen));
    }
};

QTEST_MAIN(SkillGuideTests)
#include "SkillGuideTests.moc"
