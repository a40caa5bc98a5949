// The application over a home whose agents' tools are signed-in stand-ins: Codex and Grok answer
// their JSON-RPC requests (node scripts), Claude Code draws its usage screen on a terminal, and no
// Claude credential is on file. The user opens the usage section and presses "check all".
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Usage/FocusDeskView.h"
#include "app/Usage/UsageAllowanceView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <filesystem>
#include <memory>

using namespace Ferrowind;

namespace {

// Wraps the answer in a script that parses one JSON request per input line. The answer runs with
// request, send and now in scope; send adds the newline that ends a reply, and now is the start
// time in whole seconds.
void writeNodeTool(const ContextCore::Testing::FakeHome& home, std::string_view relative, std::string_view answer)
{
    const auto path = home.write(relative,
        "#!/usr/bin/env node\n"
        "const send = (value) => process.stdout.write(JSON.stringify(value) + '\\n');\n"
        "const now = Math.floor(Date.now() / 1000);\n"
        "require('readline').createInterface({input: process.stdin}).on('line', (line) => {\n"
        "  const request = JSON.parse(line);\n"
            + std::string(answer) + "\n});\n");
    // The script is started through its first line, so the owner needs execute permission as well
    // as read.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Replies are matched by request id: 0 is the opening handshake, 1 the limits, and other ids get
// no reply. The windows are 300 minutes, or 5 hours, at 12.5% used, and 10080 minutes, or 7 days,
// at 40% used. They reset 2.5 hours and 3 days after the script starts.
constexpr std::string_view codexAnswer = R"(
  if (request.id === 0) send({id: 0, result: {userAgent: 'fake'}});
  if (request.id === 1) send({id: 1, result: {rateLimits: {planType: 'plus',
    primary: {usedPercent: 12.5, windowDurationMins: 300, resetsAt: now + 9000},
    secondary: {usedPercent: 40, windowDurationMins: 10080, resetsAt: now + 3 * 86400}}}});)";

// The same two ids are served, but the limits sit one level deeper, in a result inside the
// JSON-RPC result.
constexpr std::string_view grokAnswer = R"(
  if (request.id === 0) send({jsonrpc: '2.0', id: 0, result: {protocolVersion: 1}});
  if (request.id === 1) send({jsonrpc: '2.0', id: 1, result: {result: {subscription_tier: 'Heavy',
    config: {creditUsagePercent: 30, currentPeriod: {type: 'MONTHLY_PERIOD', end: '2027-01-01T00:00:00Z'}}}}});)";

// Claude Code on its terminal: a banner, then its usage screen once "/usage" is typed, then it waits
// for the keys that end it.
constexpr std::string_view claudeScript
    = "if [ \"$1\" = --version ]; then echo '2.1.328 (Claude Code)'; exit 0; fi\n"
      "printf '\\033[?25l\\033(BWelcome to Claude Code v2.1.328\\r\\n'\n"
      "read line\n"
      "stty -icanon -isig -echo min 1\n"
      "printf '\\033[2J\\033[H\\033(BCurrent session\\r\\n  12%% used\\r\\n  Resets 3pm (Europe/Paris)\\r\\n'\n"
      "printf 'Current week (all models)\\r\\n40%% used\\r\\nResets Mar 3\\r\\n'\n"
      "printf 'Opus · Claude Max · me\\r\\n'\n"
      "dd bs=1 count=2 2>/dev/null >/dev/null\n";

} // namespace

// One application and one home serve the whole run. The single test moves the panel from its
// unread state to a full set of readings, so a test added after it would start from those
// readings.
class UsageEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // The three tools are in place before launch, so the application finds them from its
        // start.
        writeNodeTool(*home, ".codex/bin/codex", codexAnswer);
        writeNodeTool(*home, ".grok/bin/grok", grokAnswer);
        // Given --version the script prints and exits; otherwise it waits for a line before
        // drawing the usage. It turns off line buffering and signal keys, so Ctrl-C reaches it as
        // a plain byte. Any two bytes then end it.
        home->writeScript(".claude/bin/claude", claudeScript);
        app = Testing::launchOver(home->path());
        QCOMPARE(QDir::homePath(), QString::fromStdString(home->path().string()));
        QVERIFY(QTest::qWaitForWindowExposed(app->window()));
    }

    void cleanupTestCase()
    {
        // The application is destroyed before the home, so the tools and files under it outlast
        // their user.
        app.reset();
        home.reset();
    }

    void checkAllReadsEveryProviderIntoThePanel()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        QVERIFY(root);
        // The usage section is the first one shown.
        auto* screen = root->detail()->findChild<FocusDeskView*>();
        QVERIFY(screen);
        UsageAllowanceView* panel = screen->allowanceView();
        QTRY_VERIFY(panel->isVisible());
        // Before any check, each of the three providers has an unread row. This is the state that
        // the last look for unreadRows is compared with.
        QCOMPARE(panel->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^unread:"))).size(), 3);

        auto* checkAll = panel->findChild<QAbstractButton*>(QStringLiteral("checkAll"));
        QVERIFY(checkAll);
        QTest::mouseClick(checkAll, Qt::LeftButton);
        // Loading must be under way as soon as the click returns. Otherwise the wait below could
        // succeed before the check had started.
        QVERIFY(app->model()->allowance().isQuotaLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!app->model()->allowance().isQuotaLoading(), 90000);
        // Rows replaced during the check may still await deletion, and findChild would find them.
        // Delivering those deletions first makes the unreadRows check below meaningful.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const AllowanceModel& allowance = app->model()->allowance();
        for (const char* key : {"codex", "claude", "grok"}) {
            const auto error = allowance.quotaErrors().find(key);
            // The error text is read only when an entry exists, as the end iterator must not be
            // dereferenced. A failure then shows the provider's own message.
            QVERIFY2(error == allowance.quotaErrors().end(),
                error == allowance.quotaErrors().end() ? "" : qPrintable(error->second));
            QVERIFY2(allowance.quotaStatus(key), key);
            QVERIFY(panel->findChild<QWidget*>(QStringLiteral("reading:") + QString::fromLatin1(key)));
        }
        QVERIFY(!panel->findChild<QWidget*>(QStringLiteral("unreadRows")));

        const QWidget* codex = panel->findChild<QWidget*>(QStringLiteral("reading:codex"));
        // The row shows what is left in the fuller window: 100 - 40 = 60 for the 7-day one,
        // against 87.5 for the 5-hour one.
        QCOMPARE(codex->findChild<QLabel*>(QStringLiteral("percent"))->text(), QStringLiteral("60%"));
        QCOMPARE(codex->findChild<QLabel*>(QStringLiteral("state"))->text(), QStringLiteral("healthy"));

        // No credential: Claude's reset grants cannot be read, and the row says so in amber.
        const QWidget* claude = panel->findChild<QWidget*>(QStringLiteral("reading:claude"));
        // The quota and the reset grants fail separately: Claude has a reading and no quota error,
        // yet this part of its row carries an error.
        const auto* grantError = claude->findChild<QWidget*>(QStringLiteral("resetGrants"))
                                     ->findChild<QLabel*>(QStringLiteral("resetGrantError"));
        QVERIFY(grantError);
        QCOMPARE(
            grantError->text(), QStringLiteral("Reset details unavailable. Open Claude Code to check its sign-in."));
        QCOMPARE(grantError->palette().color(QPalette::WindowText), FerrowindTheme::amber());
        QVERIFY(claude->findChild<QWidget*>(QStringLiteral("claudeUsageLink")));

        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("usage-allowance-window"), 1180, 1500)
                     .isEmpty());
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("usage-allowance-window-narrow"), 820, 900)
                 .isEmpty());
    }
};

QTEST_MAIN(UsageEndToEndTests)
#include "UsageEndToEndTests.moc"
