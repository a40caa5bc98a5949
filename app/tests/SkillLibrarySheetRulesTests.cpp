// The widget-free rules behind the library's create, share and locations sheets: the composed
// SKILL.md with its JSON-quoted description, the share destinations by agent and scope, and the
// stored skill locations, read back by fresh processes from the INI settings file.
#include "app/Core/FerrowindNavigation.h"
#include "app/Core/SkillLocationList.h"
#include "app/SkillLibrary/SkillCreateDocument.h"
#include "app/SkillLibrary/SkillLocationsSheetRules.h"
#include "app/SkillLibrary/SkillShareDestination.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include <nlohmann/json.hpp>

#include <QProcess>
#include <QSettings>
#include <QTest>

#include <cstdio>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using namespace Qt::StringLiterals;

// The data tables below carry these two types as columns, which QTest stores by meta type.
Q_DECLARE_METATYPE(AgentRuntime)
Q_DECLARE_METATYPE(std::string)

namespace {

// The front matter a sheet composes for a description, between the name and the closing line.
std::string descriptionLine(const QString& description)
{
    // The name is fixed and the body empty, so all of the document but the description is known in
    // advance and can be cut away.
    const std::string document = SkillCreateDocument::compose(QStringLiteral("n"), description, QString());
    const std::string start = "---\nname: n\ndescription: ";
    const std::string end = "\n---\n\n";
    // A document with any other frame comes back whole behind a marker, so the caller's comparison
    // fails and prints what was really composed.
    if (!document.starts_with(start) || !document.ends_with(end))
        return "malformed: " + document;
    // What remains keeps its quotes: for the description "Use it." the result is the text Use it.
    // together with the quotation marks around it.
    return document.substr(start.size(), document.size() - start.size() - end.size());
}

} // namespace

// Most tests here call plain functions with values and need no setup. Those about stored locations
// go through QSettings and so depend on the settings folder that the base class provides.
class SkillLibrarySheetRulesTests : public Testing::SettingsTestCase {
    Q_OBJECT

    // Runs this test binary as a fresh process over the same settings folder: QSettings keeps a
    // file cached inside one process, so only another one reads what the file really says.
    QString freshProcess(const QString& mode, const QString& argument = {})
    {
        // Writes pending changes to the file before the child starts; without this the child could
        // read an older list.
        QSettings().sync();
        QProcess child;
        // The child gets the whole environment of this process plus three variables. They carry
        // its orders because it is started without arguments.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SKILL_LOCATIONS_CHILD"), mode);
        environment.insert(QStringLiteral("SKILL_LOCATIONS_SETTINGS"), settings->path());
        environment.insert(QStringLiteral("SKILL_LOCATIONS_ARGUMENT"), argument);
        child.setProcessEnvironment(environment);
        // The mode variable set above is what sends the child into the short branch of main. With
        // an empty mode it would run all the tests again.
        child.start(QCoreApplication::applicationFilePath(), {});
        // A timeout or a non-zero exit becomes a text that no caller expects, so the failure shows
        // up in the caller's own check.
        if (!child.waitForFinished(30000) || child.exitCode() != 0)
            return QStringLiteral("child failed");
        return QString::fromUtf8(child.readAllStandardOutput());
    }

private slots:
    void theDocumentHasItsFrontMatterThenTheBody()
    {
        // The arguments are name, description and body. The body follows the closing line and one
        // empty line, unchanged.
        QCOMPARE(SkillCreateDocument::compose(QStringLiteral("ship-notes"), QStringLiteral("Use it for releases."),
                     SkillCreateDocument::defaultBody()),
            std::string("---\nname: ship-notes\ndescription: \"Use it for releases.\"\n---\n\n# Instructions\n\n"));
        // The name goes in exactly as typed; the manager judges it later.
        QCOMPARE(SkillCreateDocument::compose(QStringLiteral(" Bad Name:"), QStringLiteral("d"), QStringLiteral("x")),
            std::string("---\nname:  Bad Name:\ndescription: \"d\"\n---\n\nx"));
        // An emptied body leaves the closing line and the empty line.
        const std::string empty = SkillCreateDocument::compose(QStringLiteral("a"), QStringLiteral("d"), QString());
        QVERIFY(empty.ends_with("\"d\"\n---\n\n"));
        QCOMPARE(SkillCreateDocument::defaultBody(), QStringLiteral("# Instructions\n\n"));
        // The proposed parent folder is derived from the home folder that is passed in, so no real
        // home is touched.
        QCOMPARE(SkillCreateDocument::defaultParent(QStringLiteral("/home/u")),
            std::filesystem::path("/home/u/.agents/skills"));
    }

    void theDescriptionIsOneJsonStringLikeThePlatformsEncoder_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<std::string>("expected");
        // Five rules in one row: a quotation mark, a solidus and a reverse solidus each get a
        // backslash, the line feed becomes the two characters \n, and the accented letter stays as
        // it is in UTF-8.
        QTest::newRow("quotes, solidus, reverse solidus, line feed, accent")
            << QStringLiteral("a \"b\"/c\\d\n\u00E9") << std::string("\"a \\\"b\\\"\\/c\\\\d\\n\u00E9\"");
        QTest::newRow("plain") << QStringLiteral("Use it.") << std::string("\"Use it.\"");
        QTest::newRow("empty") << QString() << std::string("\"\"");
        QTest::newRow("short escapes") << QStringLiteral("\t\r\b\f") << std::string("\"\\t\\r\\b\\f\"");
        QTest::newRow("other control characters")
            << QStringLiteral("\u0001x\u001F\u007F") << std::string("\"\\u0001x\\u001f\x7f\"");
        QTest::newRow("non-ASCII letters and symbols unescaped")
            << QStringLiteral("日本語 \U0001F600 \u2028") << std::string("\"日本語 \U0001F600 \u2028\"");
        QTest::newRow("a URL") << QStringLiteral("see https://x.invalid/a")
                               << std::string("\"see https:\\/\\/x.invalid\\/a\"");
    }

    void theDescriptionIsOneJsonStringLikeThePlatformsEncoder()
    {
        QFETCH(QString, description);
        QFETCH(std::string, expected);
        // Once this holds, the checks below on the expected text hold for the composed line too,
        // since a failed comparison leaves the function.
        QCOMPARE(descriptionLine(description), expected);
        // One front-matter line whatever the text, and a JSON reader gets the text back.
        QVERIFY(expected.find('\n') == std::string::npos);
        // With exceptions turned off, bad JSON gives a discarded value, which then fails the
        // string check instead of throwing out of the test.
        const auto decoded = nlohmann::json::parse(expected, nullptr, false);
        QVERIFY(decoded.is_string());
        QCOMPARE(QString::fromStdString(decoded.get<std::string>()), description);
    }

    void reviewNeedsANameAndADescription_data()
    {
        // Both texts must be non-empty and nothing is trimmed, so a single space is enough for
        // either.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("both empty") << QString() << QString() << false;
        QTest::newRow("no description") << QStringLiteral("a") << QString() << false;
        QTest::newRow("no name") << QString() << QStringLiteral("d") << false;
        QTest::newRow("a space is a name") << QStringLiteral(" ") << QStringLiteral("d") << true;
        QTest::newRow("a space is a description") << QStringLiteral("a") << QStringLiteral(" ") << true;
    }

    void reviewNeedsANameAndADescription()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(bool, enabled);
        QCOMPARE(SkillCreateDocument::canReview(name, description), enabled);
    }

    void theShareGoesToTheAgentsSkillsDirectory_data()
    {
        QTest::addColumn<AgentRuntime>("runtime");
        QTest::addColumn<bool>("projectOnly");
        QTest::addColumn<bool>("withProject");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("reviewable");
        // Expected folders per agent, under the home /h and the project /p that the test passes
        // in. Devin is the one whose folder differs by scope: .config/devin/skills at home, but
        // .agents/skills in a project, where it meets Codex.
        const struct {
            AgentRuntime runtime;
            const char* home;
            const char* project;
        } agents[] = {
            {AgentRuntime::codex, "/h/.agents/skills", "/p/.agents/skills"},
            {AgentRuntime::claude, "/h/.claude/skills", "/p/.claude/skills"},
            {AgentRuntime::cursor, "/h/.cursor/skills", "/p/.cursor/skills"},
            {AgentRuntime::devin, "/h/.config/devin/skills", "/p/.agents/skills"},
            {AgentRuntime::grok, "/h/.grok/skills", "/p/.grok/skills"},
        };
        for (const auto& agent : agents) {
            const QString name = displayText(agent.runtime);
            QTest::newRow(qPrintable(name + QStringLiteral(" at home")))
                << agent.runtime << false << false << QString::fromLatin1(agent.home) << true;
            // A project chosen and then the scope turned back home: the home folder again.
            QTest::newRow(qPrintable(name + QStringLiteral(" at home, a project kept")))
                << agent.runtime << false << true << QString::fromLatin1(agent.home) << true;
            QTest::newRow(qPrintable(name + QStringLiteral(" in a project")))
                << agent.runtime << true << true << QString::fromLatin1(agent.project) << true;
        }
        // Limited to a project with none chosen yet: still under home, and nothing to review.
        QTest::newRow("Claude, project scope, no project")
            << AgentRuntime::claude << true << false << QStringLiteral("/h/.claude/skills") << false;
        // This row tells two rules apart. Without a project the base falls back to home, yet the
        // folder is still the project one, so the result is /h/.agents/skills and not
        // /h/.config/devin/skills. Claude uses the same folder name in both scopes and could not
        // show this.
        QTest::newRow("Devin, project scope, no project")
            << AgentRuntime::devin << true << false << QStringLiteral("/h/.agents/skills") << false;
    }

    void theShareGoesToTheAgentsSkillsDirectory()
    {
        QFETCH(AgentRuntime, runtime);
        QFETCH(bool, projectOnly);
        QFETCH(bool, withProject);
        QFETCH(QString, expected);
        QFETCH(bool, reviewable);
        const std::optional<std::filesystem::path> project
            = withProject ? std::optional(std::filesystem::path("/p")) : std::nullopt;
        QCOMPARE(QString::fromStdString(
                     SkillShareDestination::skillsDirectory(runtime, projectOnly, project, "/h").string()),
            expected);
        QCOMPARE(SkillShareDestination::canReview(projectOnly, project), reviewable);
        // A project that was chosen earlier counts only while the scope is a project; turned back
        // to home, the answer is empty even though the project is still passed in.
        QCOMPARE(SkillShareDestination::sharedProject(projectOnly, project),
            projectOnly ? project : std::optional<std::filesystem::path>());
        QCOMPARE(SkillShareDestination::showsDevinNote(runtime), runtime == AgentRuntime::devin);
    }

    void theLinkIsNamedAfterTheSkillsFolder()
    {
        // The link takes the name of the folder holding SKILL.md: from
        // /src/skills/ship-notes/SKILL.md it is ship-notes, placed in the destination directory.
        QCOMPARE(SkillShareDestination::linkPath("/h/.claude/skills", "/src/skills/ship-notes/SKILL.md"),
            std::filesystem::path("/h/.claude/skills/ship-notes"));
        // The folder's name, not the declared one or the file's.
        QCOMPARE(SkillShareDestination::linkPath("/p/.agents/skills", "/a b/Ünïcode folder/SKILL.md"),
            std::filesystem::path("/p/.agents/skills/Ünïcode folder"));
    }

    void locationsAreAppendedOnceAsExactText()
    {
        // Reading an absent key gives an empty list and does not create the key, as the next line
        // checks.
        QVERIFY(SkillLocationList::read().isEmpty());
        QVERIFY(!QSettings().contains(QString::fromLatin1(SkillLocationList::key)));
        // The result says whether the text was added: true the first time, false when exactly the
        // same text is already stored.
        QVERIFY(SkillLocationList::remember(QStringLiteral("/work/skills")));
        QVERIFY(!SkillLocationList::remember(QStringLiteral("/work/skills")));
        // Spelled differently, stored again: nothing is normalised.
        QVERIFY(SkillLocationList::remember(QStringLiteral("/work/skills/")));
        // An INI file separates the items of a list with commas, so a folder with a comma in its
        // name has to come back as one entry.
        QVERIFY(SkillLocationList::remember(QStringLiteral("/other, with a comma")));
        QCOMPARE(SkillLocationList::read(),
            (QStringList {u"/work/skills"_s, u"/work/skills/"_s, u"/other, with a comma"_s}));
    }

    void stopScanningRemovesEveryCopyAndKeepsTheOrder()
    {
        // Written straight to the settings, because remember would refuse the second "/a" that
        // this test needs.
        QSettings().setValue(
            QString::fromLatin1(SkillLocationList::key), QStringList {u"/a"_s, u"/b"_s, u"/a"_s, u"/c"_s, u"/a/"_s});
        // The sheet shows each text once, at its first place: /a, /b, /a, /c, /a/ becomes /a, /b,
        // /c, /a/.
        QCOMPARE(SkillLocationsSheetRules::lines(SkillLocationList::read()),
            (QStringList {u"/a"_s, u"/b"_s, u"/c"_s, u"/a/"_s}));
        // Both copies of "/a" go, while "/a/" stays because only equal texts match.
        SkillLocationList::forget(u"/a"_s);
        QCOMPARE(SkillLocationList::read(), (QStringList {u"/b"_s, u"/c"_s, u"/a/"_s}));
        // A folder no longer listed still writes the list back.
        SkillLocationList::forget(u"/gone"_s);
        QCOMPARE(SkillLocationList::read(), (QStringList {u"/b"_s, u"/c"_s, u"/a/"_s}));

        QSettings().remove(QString::fromLatin1(SkillLocationList::key));
        // Forgetting with no key present still writes a list, so the key now exists and holds
        // nothing. That differs from never having stored a location.
        SkillLocationList::forget(u"/gone"_s);
        QVERIFY(QSettings().contains(QString::fromLatin1(SkillLocationList::key)));
        QVERIFY(SkillLocationList::read().isEmpty());
    }

    void oneStoredLocationReadsBackInAFreshProcess()
    {
        // The INI file holds a list of one as a plain string; another process must still see a list.
        QVERIFY(SkillLocationList::remember(u"/only/skills, here"_s));
        // The child prints the type of the raw value first, then one folder per line. The list of
        // one came back as a plain string, and the comma in it did not split the folder in two.
        QCOMPARE(freshProcess(u"read"_s), u"present QString\n/only/skills, here\n"_s);
        QVERIFY(SkillLocationList::remember(u"/second"_s));
        QCOMPARE(freshProcess(u"read"_s), u"present QStringList\n/only/skills, here\n/second\n"_s);

        // A fresh process stops scanning both, one at a time: the key stays, holding no folder.
        QCOMPARE(freshProcess(u"stop"_s, u"/second"_s), QString());
        // Going from two folders to one brings the plain string back, this time written by the
        // child itself.
        QCOMPARE(freshProcess(u"read"_s), u"present QString\n/only/skills, here\n"_s);
        QCOMPARE(freshProcess(u"stop"_s, u"/only/skills, here"_s), QString());
        const QString last = freshProcess(u"read"_s);
        // The type of an emptied value is left open here; only the presence of the key counts.
        QVERIFY2(last.startsWith(u"present "_s), qPrintable(last));
        // One line feed means the type line alone, since each folder would add another.
        QCOMPARE(last.count(QLatin1Char('\n')), 1);
    }

    void theScanPartOfTheSheet()
    {
        ContextCore::AIContextCoverage coverage;
        // Five roots with one repeated. The repeat is dropped and the rest sorted by character
        // code, so the upper-case "/H/upper" comes before every "/h" path.
        coverage.roots = {"/h/.codex", "/h/.claude", "/h/.codex", "/H/upper", "/h/.agents"};
        coverage.skippedLinks = 1;
        QCOMPARE(SkillLocationsSheetRules::scannedRoots(coverage),
            (QStringList {u"/H/upper"_s, u"/h/.agents"_s, u"/h/.claude"_s, u"/h/.codex"_s}));
        // The unreadable count starts at zero and is still printed. The wording does not change
        // for a count of one.
        QCOMPARE(SkillLocationsSheetRules::countsLine(coverage), u"0 unreadable locations \u00B7 1 skipped links"_s);
        coverage.unreadableCount = 12;
        QCOMPARE(SkillLocationsSheetRules::countsLine(coverage), u"12 unreadable locations \u00B7 1 skipped links"_s);

        // No coverage at all and a coverage without a reached limit both give an empty list.
        QVERIFY(SkillLocationsSheetRules::limitReasons(std::nullopt).isEmpty());
        QVERIFY(SkillLocationsSheetRules::limitReasons(coverage).isEmpty());
        // The depth limit is set first, yet the entry limit is listed first: the reasons have a
        // fixed order of their own.
        coverage.skillDepthReached = true;
        coverage.entryLimitReached = true;
        QCOMPARE(SkillLocationsSheetRules::limitReasons(coverage),
            (QStringList {
                u"Directory-entry limit reached"_s, u"Some skill folders are deeper than the search limit."_s}));
        QVERIFY(SkillLocationsSheetRules::scannedRoots({}).isEmpty());
    }
};

// The binary has two roles. With SKILL_LOCATIONS_CHILD set it does one small job on the settings
// and exits; otherwise it runs the tests. The check comes first so that a child never reaches the
// tests.
int main(int argc, char** argv)
{
    // The fresh process of oneStoredLocationReadsBackInAFreshProcess.
    if (const QByteArray mode = qgetenv("SKILL_LOCATIONS_CHILD"); !mode.isEmpty()) {
        QCoreApplication application(argc, argv);
        // The two names and the path decide which file a default QSettings opens. They must match
        // what the parent wrote to and be set before the first QSettings is built.
        QCoreApplication::setOrganizationName(QStringLiteral("FerrowindTests"));
        QCoreApplication::setApplicationName(QStringLiteral("FerrowindTests"));
        QSettings::setPath(
            QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(qgetenv("SKILL_LOCATIONS_SETTINGS")));
        // This mode prints nothing, which is why the parent compares its output with an empty
        // string.
        if (mode == "stop") {
            SkillLocationList::forget(QString::fromLocal8Bit(qgetenv("SKILL_LOCATIONS_ARGUMENT")));
            return 0;
        }
        const QSettings settings;
        const QString key = QString::fromLatin1(SkillLocationList::key);
        QString out = settings.contains(key) ? QStringLiteral("present ") : QStringLiteral("absent ");
        // The raw type is printed because read() hides it: it gives a list whether the file held
        // one string or several.
        out += QString::fromLatin1(settings.value(key).typeName()) + QLatin1Char('\n');
        for (const QString& folder : SkillLocationList::read())
            out += folder + QLatin1Char('\n');
        // Written as UTF-8 because the parent decodes it that way, so folder names with other
        // letters survive the pipe.
        std::fputs(out.toUtf8().constData(), stdout);
        return 0;
    }
    // The rules under test need no widgets, so a core application is enough.
    QCoreApplication application(argc, argv);
    SkillLibrarySheetRulesTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "SkillLibrarySheetRulesTests.moc"
