// Quitting reaches every kind of work a screen or a sheet starts: the work is asked to stop, and
// whatever it still returns is applied nowhere. Each case holds its work at a gate, quits as the
// application does, opens the gate, waits until the work has ended on the main thread, and only
// then looks at what changed.
#include "app/Cleanup/SkillCleanupApplySheet.h"
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/FerrowindModel.h"
#include "app/Memory/MemoryEditorSheet.h"
#include "app/Plugins/PluginActionSheet.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SourceAuditPanel.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Memory/MemoryDocumentManager.h"
#include "ContextCore/Plugins/PluginActionManager.h"
#include "ContextCore/Plugins/PluginInventory.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QThreadPool>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>

using namespace Ferrowind;
using ContextCore::SkillRecord;
using ContextCore::Testing::FakeHome;
using Testing::FakeDiscovery;
using Testing::Gate;
using Testing::settle;
using Testing::SkillRecordBuilder;
namespace fs = std::filesystem;

namespace {

std::string skillText(const std::string& name, const std::string& body)
{
    return "---\nname: " + name + "\ndescription: Use it for " + name + ".\n---\n" + body + "\n";
}

// A real manager whose changes wait at the gate after their first step on the file system.
class GatedManager : public ContextCore::SkillLibraryManager {
public:
    GatedManager(const fs::path& storage, const fs::path& home, std::shared_ptr<Gate> gate)
        : SkillLibraryManager(storage, home)
        , gate_(std::move(gate))
    {
    }

protected:
    void didChangeFileSystem() const override { gate_->wait({}); }

private:
    std::shared_ptr<Gate> gate_;
};

// A gate for an outside command: the command marks its arrival and then reads a FIFO, which blocks
// until the test opens it for writing and closes it again.
class CommandGate {
public:
    explicit CommandGate(const fs::path& folder)
        : fifo_(folder / "gate")
        , arrival_(folder / "arrived")
    {
        fs::create_directories(folder);
        ::mkfifo(fifo_.c_str(), 0600);
    }

    // The body of the command's shell script.
    std::string script() const
    {
        return fmt::format(": > '{}'\ncat '{}' > /dev/null", arrival_.string(), fifo_.string());
    }
    bool arrived() const { return fs::exists(arrival_); }
    // False until the command reads.
    bool open() const
    {
        const int descriptor = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            return false;
        ::close(descriptor);
        return true;
    }

private:
    fs::path fifo_;
    fs::path arrival_;
};

// One kind of work over the scene's model. start() sets it going; it is held once held() is true.
// release() opens its gate and says whether it is open; a test waiting for it calls it again, so a
// second call changes nothing. applied() names whatever the work's end changed.
class Work {
public:
    virtual ~Work() = default;
    virtual void start() = 0;
    virtual bool held() const = 0;
    virtual bool release() = 0;
    virtual QStringList applied() const = 0;
};

// Work whose background half waits once at an in-process gate.
class GatedWork : public Work {
public:
    bool held() const override { return gate_->arrivals() == 1; }
    bool release() override
    {
        gate_->open();
        return true;
    }

protected:
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// A model over a fake home whose catalog holds one skill of the user's own.
struct Scene {
    FakeHome home;
    fs::path skill = home / "work/skills/notes/SKILL.md";
    FakeDiscovery discovery;
    std::unique_ptr<FerrowindModel> model;

    Scene()
    {
        home.write("work/skills/notes/SKILL.md", skillText("notes", "Old body."));
        FerrowindDiscovery found;
        found.catalog.records = {SkillRecordBuilder(skill.string(), "notes").route(skill.string()).record};
        discovery.succeed(found);
        model = std::make_unique<FerrowindModel>(discovery.function(), false);
        const QFuture<void> scanned = model->refreshSkillLibrary();
        while (!scanned.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

// The library's preview applied: the manager edits the skill, and its end would show the notice
// and rescan the library.
class SkillLibraryChange : public GatedWork {
public:
    explicit SkillLibraryChange(Scene& scene)
        : scene_(scene)
        , manager_(std::make_shared<GatedManager>(scene.home / "SkillHistory", scene.home.path(), gate_))
        , state_(*scene.model, scene.home / "SkillHistory")
    {
        state_.setManager(manager_);
    }
    void start() override
    {
        state_.perform([path = scene_.skill](ContextCore::SkillLibraryManager& manager) {
            return manager.prepareEdit(path, skillText("notes", "New body."));
        });
        QTRY_VERIFY(state_.plan().has_value());
        scans_ = scene_.discovery.callCount();
        QVERIFY(state_.applyPlan());
    }
    QStringList applied() const override
    {
        QStringList changes;
        if (state_.notice())
            changes << QStringLiteral("notice");
        if (state_.error())
            changes << QStringLiteral("error");
        if (!state_.working())
            changes << QStringLiteral("working lowered");
        if (scene_.discovery.callCount() != scans_)
            changes << QStringLiteral("library rescanned");
        return changes;
    }

private:
    Scene& scene_;
    std::shared_ptr<GatedManager> manager_;
    SkillLibraryState state_;
    int scans_ = 0;
};

// A cleanup batch of two archives: the run would go on to the second after the first.
class CleanupApply : public GatedWork {
public:
    explicit CleanupApply(Scene& scene)
        : scene_(scene)
        , manager_(std::make_shared<GatedManager>(scene.home / "SkillHistory", scene.home.path(), gate_))
    {
        scene.home.write("lib/one/SKILL.md", skillText("one", "One."));
        scene.home.write("lib/two/SKILL.md", skillText("two", "Two."));
        second_ = scene.home / "lib/two/SKILL.md";
        CleanupBatch batch {.title = "Archive two", .impact = "i"};
        for (const fs::path& skill : {scene.home / "lib/one/SKILL.md", second_})
            batch.plans.push_back(*manager_->prepareArchive(skill.string()));
        sheet_ = std::make_unique<SkillCleanupApplySheet>(
            scene.model->jobs(), std::move(batch), manager_, [this] { ++completed_; });
    }
    void start() override
    {
        // Showing the sheet ticks every plan.
        sheet_->show();
        sheet_->startApply();
        QVERIFY(sheet_->isWorking());
    }
    QStringList applied() const override
    {
        QStringList changes;
        if (sheet_->result())
            changes << QStringLiteral("result");
        if (completed_ > 0)
            changes << QStringLiteral("completed");
        if (!sheet_->isWorking())
            changes << QStringLiteral("working lowered");
        if (!fs::exists(second_))
            changes << QStringLiteral("second plan applied");
        return changes;
    }

private:
    Scene& scene_;
    std::shared_ptr<GatedManager> manager_;
    fs::path second_;
    int completed_ = 0;
    std::unique_ptr<SkillCleanupApplySheet> sheet_;
};

// An edit of an instruction file, applied from the editor sheet.
class MemoryEdit : public GatedWork {
public:
    explicit MemoryEdit(Scene& scene)
    {
        const fs::path path = scene.home.write("work/CLAUDE.md", "before\n");
        ContextCore::MemoryDocumentManager::TestHooks hooks;
        hooks.failAt
            = [gate = gate_](
                  ContextCore::MemoryDocumentManager::ApplyStage) -> std::optional<ContextCore::MemoryDocumentError> {
            gate->wait({});
            return std::nullopt;
        };
        auto manager = std::make_shared<ContextCore::MemoryDocumentManager>(
            scene.home / "MemoryHistory", scene.home.path(), hooks);
        const ContextCore::MemoryEntry entry {.path = path.string(),
            .category = "Instructions",
            .agent = ContextCore::AgentRuntime::claude,
            .scope = "Project",
            .access = "Global · potential access",
            .bytes = static_cast<std::int64_t>(fs::file_size(path)),
            .editable = true};
        sheet_ = std::make_unique<MemoryEditorSheet>(
            scene.model->jobs(), entry, manager, scene.home.path(), [this] { ++changes_; });
    }
    void start() override
    {
        QTRY_VERIFY(sheet_->isLoaded());
        sheet_->editor()->setPlainText(QStringLiteral("after\n"));
        sheet_->previewChanges();
        QTRY_VERIFY(sheet_->plan().has_value());
        sheet_->apply();
    }
    QStringList applied() const override
    {
        QStringList changes;
        if (changes_ > 0)
            changes << QStringLiteral("changed");
        if (!sheet_->isBusy())
            changes << QStringLiteral("busy lowered");
        if (sheet_->failure())
            changes << QStringLiteral("failure");
        if (sheet_->result() == QDialog::Accepted)
            changes << QStringLiteral("accepted");
        return changes;
    }

private:
    int changes_ = 0;
    std::unique_ptr<MemoryEditorSheet> sheet_;
};

// A Claude plugin disabled through its owner's tool, which waits at a command gate; the end of the
// command would start the rescan that records the verdict.
class PluginAction : public Work {
public:
    explicit PluginAction(Scene& scene)
        : gate_(scene.home / "gate")
    {
        FakeHome& home = scene.home;
        const fs::path version = home.mkdir(".claude/plugins/cache/tools/fmt/1.0");
        home.write(".claude/plugins/cache/tools/fmt/1.0/.claude-plugin/plugin.json", R"({"name":"fmt"})");
        home.write(".claude/plugins/installed_plugins.json",
            fmt::format(R"({{"version":2,"plugins":{{"fmt@tools":[{{"installPath":"{}","scope":"user"}}]}}}})",
                version.string()));
        home.write(".claude/settings.json", R"({"enabledPlugins":{"fmt@tools":true}})");
        home.writeScript(".local/bin/claude", gate_.script());
        ContextCore::PluginActionManager::TestHooks hooks;
        hooks.environment = ContextCore::ProcessEnvironment {{"HOME", home.path().string()}};
        manager_ = std::make_shared<ContextCore::PluginActionManager>(home.path(), home / "PluginHistory", hooks);
        const auto snapshot = ContextCore::PluginInventory::scan(home.path(), std::nullopt, {});
        QVERIFY(snapshot && snapshot->entries.size() == 1);
        sheet_ = std::make_unique<PluginActionSheet>(
            scene.model->jobs(), snapshot->entries.front(), manager_, home.path(), [this] { ++changes_; });
    }
    void start() override
    {
        sheet_->preview();
        QTRY_VERIFY(sheet_->plan().has_value());
        sheet_->apply();
    }
    bool held() const override { return gate_.arrived(); }
    bool release() override
    {
        released_ = released_ || gate_.open();
        return released_;
    }
    QStringList applied() const override
    {
        QStringList changes;
        if (changes_ > 0)
            changes << QStringLiteral("changed");
        if (sheet_->result())
            changes << QStringLiteral("result");
        if (!sheet_->isBusy())
            changes << QStringLiteral("busy lowered");
        const auto history = manager_->history();
        if (!history || history->size() != 1
            || history->front().status != ContextCore::PluginActionManager::completedStatus)
            changes << QStringLiteral("verdict recorded");
        return changes;
    }

private:
    CommandGate gate_;
    bool released_ = false;
    std::shared_ptr<ContextCore::PluginActionManager> manager_;
    int changes_ = 0;
    std::unique_ptr<PluginActionSheet> sheet_;
};

// The library's source audit of the user's own skills.
class SourceAudit : public GatedWork {
public:
    explicit SourceAudit(Scene& scene)
        : state_(*scene.model, scene.home / "SkillHistory")
        , panel_(state_)
    {
        state_.appeared();
        panel_.setAuditFunction([gate = gate_, stopped = stopped_](const std::vector<std::string>& paths,
                                    const std::filesystem::path&, std::stop_token stop) {
            gate->wait(stop);
            *stopped = stop.stop_requested();
            ContextCore::ExternalSkillSourceAudit audit;
            for (const std::string& path : paths)
                audit.byPath[path] = {};
            return audit;
        });
    }
    void start() override
    {
        QVERIFY(!state_.records().empty());
        panel_.auditSources();
        QVERIFY(state_.sourceAuditLoading());
    }
    QStringList applied() const override
    {
        QStringList changes;
        if (!*stopped_)
            changes << QStringLiteral("not asked to stop");
        if (state_.sourceAudit())
            changes << QStringLiteral("audit");
        if (!state_.externalSources().empty())
            changes << QStringLiteral("sources");
        if (!state_.sourceAuditLoading())
            changes << QStringLiteral("loading lowered");
        return changes;
    }

private:
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    SkillLibraryState state_;
    SourceAuditPanel panel_;
};

enum class Kind { skillLibraryChange, cleanupApply, memoryEdit, pluginAction, sourceAudit };

std::unique_ptr<Work> work(Kind kind, Scene& scene)
{
    switch (kind) {
    case Kind::skillLibraryChange:
        return std::make_unique<SkillLibraryChange>(scene);
    case Kind::cleanupApply:
        return std::make_unique<CleanupApply>(scene);
    case Kind::memoryEdit:
        return std::make_unique<MemoryEdit>(scene);
    case Kind::pluginAction:
        return std::make_unique<PluginAction>(scene);
    case Kind::sourceAudit:
        return std::make_unique<SourceAudit>(scene);
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class QuittingTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void quittingStopsTheWorkAndAppliesNothing_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("skill library change") << Kind::skillLibraryChange;
        QTest::newRow("cleanup apply") << Kind::cleanupApply;
        QTest::newRow("memory edit") << Kind::memoryEdit;
        QTest::newRow("plugin action") << Kind::pluginAction;
        QTest::newRow("source audit") << Kind::sourceAudit;
    }
    void quittingStopsTheWorkAndAppliesNothing()
    {
        QFETCH(Kind, kind);
        Scene scene;
        const std::int64_t operations = ContextUpdateActivity::operations();
        const std::unique_ptr<Work> running = work(kind, scene);
        running->start();
        QTRY_VERIFY_WITH_TIMEOUT(running->held(), 30000);

        // What the application's quit does to the model's work.
        scene.model->stopWork();
        QVERIFY(scene.model->jobs().isStopped());
        QTRY_VERIFY_WITH_TIMEOUT(running->release(), 30000);
        // The work's end: its function has returned and its end has been handled on this thread.
        QVERIFY(scene.model->jobs().pool()->waitForDone(60000));
        settle();

        const QStringList applied = running->applied();
        QVERIFY2(applied.isEmpty(), qPrintable(applied.join(QStringLiteral(", "))));
        // A change that had raised the update counter lets it go all the same.
        QCOMPARE(ContextUpdateActivity::operations(), operations);
    }
};

QTEST_MAIN(QuittingTests)
#include "QuittingTests.moc"
