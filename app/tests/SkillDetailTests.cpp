// The skill inspector's head and Overview over a real model and library state: star, tags, tabs,
// ownership notes, routes, copies, the source check and its links, and the file manager row.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextModeToggle.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/ShellText.h"
#include "app/SkillLibrary/SkillDetailText.h"
#include "app/SkillLibrary/SkillDetailView.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace Ferrowind;
using ContextCore::SkillOwnership;
using ContextCore::SkillRecord;
using Testing::FakeDiscovery;
using Testing::settle;
using Testing::SkillRecordBuilder;

namespace {

// Wires a real model, library state and inspector together over made-up records, so a test can
// click a widget and then check the state, or change the state and check the widgets. The state
// refers to the model and the inspector to the state, so the declaration order matters: members
// are destroyed in reverse, the inspector first and the model last.
struct Library {
    std::unique_ptr<FerrowindModel> model;
    std::unique_ptr<SkillLibraryState> state;
    std::unique_ptr<SkillDetailView> inspector;

    // The scan has to finish before the state is built on the model, so the constructor keeps
    // handling events, in turns of up to 20 ms, until the future is done. The records reach the
    // model as the fake discovery's answer rather than from a disk search.
    Library(std::vector<SkillRecord> records, const std::filesystem::path& history)
    {
        FerrowindDiscovery discovery;
        discovery.catalog.records = std::move(records);
        model = std::make_unique<FerrowindModel>(FakeDiscovery::answering(discovery).function());
        const QFuture<void> scanned = model->refreshSkillLibrary();
        while (!scanned.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state = std::make_unique<SkillLibraryState>(*model, history);
        // The manager runs on the test's thread; its results land at the next settle().
        state->jobs().setExecution(BackgroundJobs::Execution::callingThread);
        state->setOwnership(std::nullopt);
        state->appeared();
        inspector = std::make_unique<SkillDetailView>(*state);
        inspector->setInnerWidth(324);
        // The inspector is handed the selection again whenever the state reports a change, so a
        // widget pointer taken before a change may be stale afterwards. That is why the tests look
        // widgets up again after a click. The inspector is also the connection's context object,
        // so the connection ends with it. The lambda captures this, so a Library has to stay where
        // it was constructed.
        QObject::connect(state.get(), &SkillLibraryState::indexChanged, inspector.get(), [this] { show(); });
    }

    // Shows the record explicitly after setting the ID, so the tests need not rely on a selection
    // change emitting indexChanged.
    void select(const std::string& id)
    {
        state->setSelectedID(id);
        show();
    }
    // Tests call this directly after changing the analysis model, because the only signal
    // connected here is the state's indexChanged.
    void show() { inspector->showRecord(state->selection()); }

    // Gathers the text of the labels at any depth below the inspector. Callers use contains() on
    // the list, which matches a whole label and not a part of one; button captions are not
    // included.
    QStringList texts() const
    {
        QStringList all;
        for (const QLabel* label : inspector->findChildren<QLabel*>())
            all << label->text();
        return all;
    }
};

// Ends in a slash so that a skill's relative path can be appended directly. Records under this
// prefix are only described, not written to disk; tests that need real files create them below
// emptyHome.
const std::string home = "/home/u/.claude/skills/";

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from its _data partner where there is
// one. Each test builds its own Library, so selection, tab and checked records do not carry over
// from one to the next.
class SkillDetailTests : public Testing::SettingsTestCase {
    Q_OBJECT

    std::filesystem::path history() const { return emptyHome->path() / "SkillHistory"; }

private slots:
    // The path in each row decides the outcome, since the record built from it differs in nothing
    // else. The local row leaves the note empty because an editable skill has no note widget and
    // the text comparison is skipped.
    void ownershipDecidesWhatMayChange_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("ownership");
        const QString system = QStringLiteral(
            "Managed by the system skill owner. Update or remove it through that owner. Cached installation alone "
            "does not prove agent access.");
        QTest::newRow("local") << QStringLiteral("/home/u/.claude/skills/a/SKILL.md") << true << QString()
                               << QStringLiteral("Local");
        QTest::newRow("system") << QStringLiteral("/usr/share/skills/x/SKILL.md") << false << system
                                << QStringLiteral("System managed");
        QTest::newRow("plugin") << QStringLiteral("/home/u/.claude/plugins/cache/p/skills/a/SKILL.md") << false
                                << QStringLiteral("Managed by the plugin installer. Update or remove it through that "
                                                  "owner. Cached installation alone does not prove agent access.")
                                << QStringLiteral("Plugin managed");
        // The ownership label and the right to edit are separate decisions: this path is labelled
        // "Local", like the first row, yet it is read-only and carries a note of its own.
        QTest::newRow("agent-config") << QStringLiteral("/home/u/.local/share/agent-config/skills/a/SKILL.md") << false
                                      << QStringLiteral("Managed by agent-config. Update its canonical source or patch "
                                                        "and sync through that manager. Installed copies are read-only "
                                                        "here.")
                                      << QStringLiteral("Local");
    }

    void ownershipDecidesWhatMayChange()
    {
        QFETCH(QString, id);
        QFETCH(bool, editable);
        QFETCH(QString, note);
        QFETCH(QString, ownership);
        SkillRecord record = SkillRecordBuilder(id.toStdString(), "a").route(id.toStdString());
        // Without policies no agent reaches the skill, which is the condition for the warning and
        // the share button checked below.
        record.policies.clear();
        Library library({record}, history());
        library.select(record.id);
        QCOMPARE(SkillLibraryState::editableHere(record), editable);
        SkillDetailView& inspector = *library.inspector;
        QCOMPARE(inspector.findChild<QLabel*>(QStringLiteral("ownership"))->text(), ownership);
        // The note must exist exactly when the skill is not editable. The text is compared only in
        // that case, because on the local row the pointer is null.
        QCOMPARE(inspector.ownershipNote() != nullptr, !editable);
        if (!editable)
            QCOMPARE(inspector.ownershipNote()->text(), note);
        // No agent reaches it: the warning for its owner, and the share button only when editable.
        QVERIFY(inspector.unreachedWarning());
        // The expected text comes from the same function the view draws on, so this checks that
        // the warning matches the owner derived from the path, not its exact wording.
        QCOMPARE(inspector.unreachedWarning()->text(),
            SkillDetailText::unreachedWarning(ContextCore::classifySkillOwnership(record.id)));
        QCOMPARE(inspector.makeAvailableButton() != nullptr, editable);
        // Clicking only records which skill is to be shared. The optional is tested before its ID
        // is read, so a missing value fails the check instead of being dereferenced.
        if (editable) {
            inspector.makeAvailableButton()->click();
            QVERIFY(library.state->sharingSkill() && library.state->sharingSkill()->id == record.id);
        }
    }

    // Each change is checked twice, in the state's own collection and in a fresh QSettings, so a
    // change that reached memory but not the settings would fail.
    void theStarAndTheTagsAreStored()
    {
        const SkillRecord record = SkillRecordBuilder(home + "a/SKILL.md", "a").route(home + "a/SKILL.md");
        Library library({record}, history());
        library.select(record.id);
        SkillLibraryState& state = *library.state;
        QAbstractButton* star = library.inspector->favoriteButton();
        QCOMPARE(star->toolTip(), QStringLiteral("Favorite this skill"));
        QCOMPARE(star->accessibleName(), QStringLiteral("Add a to favorites"));
        star->click();
        QVERIFY(state.favorites().contains(record.id));
        QCOMPARE(QSettings().value(SkillLibraryState::favoritesKey).toStringList(), QStringList {fromUtf8(record.id)});
        // The button is fetched again because the click changed the state and the inspector may
        // have replaced it. Its name now offers the opposite action, while its description tells
        // the current status.
        QCOMPARE(library.inspector->favoriteButton()->accessibleName(), QStringLiteral("Remove a from favorites"));
        QCOMPARE(library.inspector->favoriteButton()->accessibleDescription(), QStringLiteral("Favorite"));
        library.inspector->favoriteButton()->click();
        QVERIFY(state.favorites().empty());
        // An absent key and a stored empty list both read back as an empty list, so this check
        // accepts either.
        QVERIFY(QSettings().value(SkillLibraryState::favoritesKey).toStringList().isEmpty());

        // Typing keeps the field (no rebuild per keystroke); emptying it stores "".
        QLineEdit* tags = library.inspector->tagsField();
        QCOMPARE(tags->placeholderText(), QStringLiteral("Tags, separated by commas"));
        // The text is kept exactly as typed: the uneven spacing and the repeated "review" are
        // still there in both the state and the settings.
        QTest::keyClicks(tags, QStringLiteral("review, Docs,review"));
        QCOMPARE(library.inspector->tagsField(), tags);
        QCOMPARE(state.tags().at(record.id), QStringLiteral("review, Docs,review"));
        QCOMPARE(QSettings().value(SkillLibraryState::tagsKey).toMap().value(fromUtf8(record.id)).toString(),
            QStringLiteral("review, Docs,review"));
        // Selecting everything first makes the single Backspace empty the field in one edit.
        tags->selectAll();
        QTest::keyClick(tags, Qt::Key_Backspace);
        // An emptied entry is different from a missing one. The key is checked first because at()
        // throws when it is absent.
        QVERIFY(state.tags().contains(record.id));
        QCOMPARE(state.tags().at(record.id), QString());
        const QVariantMap stored = QSettings().value(SkillLibraryState::tagsKey).toMap();
        // value() on a missing key would also give an empty string, so the comparison below proves
        // nothing without this check.
        QVERIFY(stored.contains(fromUtf8(record.id)));
        QCOMPARE(stored.value(fromUtf8(record.id)).toString(), QString());
    }

    void tabsAndRoutes()
    {
        // The first route is the definition itself. The second is a Codex path whose source is
        // that same definition, so it appears as a link to it.
        const SkillRecord record = SkillRecordBuilder(home + "a/SKILL.md", "a")
                                       .route(home + "a/SKILL.md")
                                       .route("/home/u/.codex/skills/a/SKILL.md", home + "a/SKILL.md");
        Library library({record}, history());
        library.select(record.id);
        ContextModeToggleView* tabs = library.inspector->tabPicker();
        QCOMPARE(tabs->segmentCount(), 3);
        QCOMPARE(tabs->segment(1)->text(), QStringLiteral("Content"));
        // The inspector's tabs are a segmented picker: drawn as written.
        QCOMPARE((QStringList {tabs->shownTitle(0), tabs->shownTitle(1), tabs->shownTitle(2)}),
            (QStringList {QStringLiteral("Overview"), QStringLiteral("Content"), QStringLiteral("Access")}));
        QStringList notes;
        // The notes are compared as an ordered list, so the physical source has to come before the
        // route that links to it, as the words "above" in the second note require.
        for (const QLabel* label : library.inspector->findChildren<QLabel*>(QStringLiteral("routeNote")))
            notes << label->text();
        QCOMPARE(notes,
            (QStringList {QStringLiteral("Physical source"), QStringLiteral("Linked to the physical source above")}));
        QVERIFY(library.texts().contains(QStringLiteral("Codex · Global · Conditional")));
        // One file manager button for the definition and one per route, each with the full path.
        QCOMPARE(library.inspector->revealButtons().size(), std::size_t(3));
        QCOMPARE(library.inspector->revealButtons().front()->toolTip(), QStringLiteral("Show in File Manager"));
        QStringList shown;
        // The replacement backend records the URIs instead of opening a file manager on the
        // machine running the test. It must be in place before the click below.
        library.inspector->setRevealBackend({
            .showItems = [&shown](const QStringList& uris, std::function<void()>) { shown << uris; },
            .openFolder = [](const QUrl&) { return true; },
            .showFailure = [](const QString&) {},
        });
        library.inspector->revealButtons().front()->click();
        // The front button belongs to the definition, so the one URI received is the file URL of
        // the record's ID.
        QCOMPARE(shown, QStringList {FileManagerReveal::fileURL(fromUtf8(record.id))});

        tabs->segment(2)->click();
        QCOMPARE(library.state->tab(), QStringLiteral("Access"));
        // The tags field exists on the Overview only, so its absence shows that the tab really
        // changed.
        QVERIFY(!library.inspector->tagsField());
        // Any other value shows the Access tab too; a new selection goes back to the Overview.
        library.state->setTab(QStringLiteral("Elsewhere"));
        QVERIFY(!library.inspector->tagsField());
    }

    // Starting from a, the check collects sameName through the shared name and sameContent through
    // the shared fingerprint "f1". The record c has another name and "f2", and d has another name
    // and no fingerprint, so both stay unticked and the request carries three records.
    void compareCopiesTicksNameAndFingerprintTwins()
    {
        SkillRecord a = SkillRecordBuilder(home + "a/SKILL.md", "a").route(home + "a/SKILL.md");
        a.definitionConflictCount = 2;
        a.contentFingerprint = "f1";
        SkillRecord sameName = SkillRecordBuilder("/home/u/.codex/skills/a/SKILL.md", "a");
        sameName.definitionConflictCount = 2;
        SkillRecord sameContent = SkillRecordBuilder(home + "b/SKILL.md", "b");
        sameContent.contentFingerprint = "f1";
        SkillRecord other = SkillRecordBuilder(home + "c/SKILL.md", "c");
        other.contentFingerprint = "f2";
        SkillRecord unread = SkillRecordBuilder(home + "d/SKILL.md", "d"); // no fingerprint on either side
        Library library({a, sameName, sameContent, other, unread}, history());
        library.select(other.id);
        // This record has neither a raised conflict count nor a fingerprint in common with
        // another, so there is nothing to compare and no button.
        QVERIFY(!library.inspector->compareCopiesButton());
        library.select(a.id);
        library.inspector->compareCopiesButton()->click();
        // The starting record is ticked along with its twins. The comparison uses sets, so the
        // order in which they were found does not matter.
        QCOMPARE(library.state->checked(), (std::set<std::string> {a.id, sameName.id, sameContent.id}));
        QVERIFY(library.state->organizationRequest());
        QVERIFY(library.state->organizationRequest()->action == SkillOrganizationAction::cleanup);
        QCOMPARE(library.state->organizationRequest()->records.size(), std::size_t(3));
    }

    // The ID of the running check belongs to the whole library, not to one record. While it names
    // a, the button is disabled for both skills, but only a's own button says that a check is
    // running; b keeps its idle caption. The ID is set by hand, so no outside tool is needed to
    // reach this state.
    void oneSourceCheckAtATime()
    {
        const SkillRecord a = SkillRecordBuilder(home + "a/SKILL.md", "a").route(home + "a/SKILL.md");
        const SkillRecord b = SkillRecordBuilder(home + "b/SKILL.md", "b").route(home + "b/SKILL.md");
        Library library({a, b}, history());
        library.select(b.id);
        QCOMPARE(library.inspector->sourceButton()->text(), QStringLiteral("Check source with ASM + skills"));
        library.state->setCheckingSourceID(a.id);
        QVERIFY(!library.inspector->sourceButton()->isEnabled());
        QCOMPARE(library.inspector->sourceButton()->text(), QStringLiteral("Check source with ASM + skills"));
        // The disabled button is not the only guard: a direct call is refused as well while
        // another record's check is pending.
        QVERIFY(!library.state->checkSource(b));
        library.select(a.id);
        QVERIFY(!library.inspector->sourceButton()->isEnabled());
        QCOMPARE(library.inspector->sourceButton()->text(), QStringLiteral("Checking source…"));
        library.state->setCheckingSourceID(std::nullopt);
        QVERIFY(library.inspector->sourceButton()->isEnabled());
    }

    void theSourceCheckStoresEvidence()
    {
        // Fake outside tools that know nothing; git is real.
        const auto bin = emptyHome->mkdir("check-bin");
        // Both scripts print an empty JSON array whatever their arguments, so neither tool reports
        // a source and the check has to end as unresolved.
        emptyHome->writeScript("check-bin/asm", "#!/bin/sh\necho '[]'\n");
        emptyHome->writeScript("check-bin/npx", "#!/bin/sh\necho '[]'\n");
        const QByteArray path = qgetenv("PATH");
        // The fakes go in front so they are found before any installed asm or npx, while the rest
        // of the search path stays usable for git.
        qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + path);
        const auto skill = emptyHome->write("check/skills/a/SKILL.md", "---\nname: a\ndescription: d\n---\n");
        const SkillRecord a = SkillRecordBuilder(skill.string(), "a").route(skill.string());
        Library library({a}, history());
        library.select(a.id);
        library.inspector->sourceButton()->click();
        // The search path is restored as soon as the click returns, before settle() delivers the
        // result. No check stands between changing and restoring it, because a failing QVERIFY or
        // QCOMPARE leaves the function at once and would skip the restore.
        qputenv("PATH", path);
        settle();
        // Delivering the result also has to clear the running check, or the source buttons would
        // stay disabled.
        QVERIFY(!library.state->checkingSourceID());
        QVERIFY(library.state->externalSources().contains(a.id));
        const auto& evidence = library.state->externalSources().at(a.id);
        QVERIFY(evidence.kind == ContextCore::ExternalSkillSourceEvidence::Kind::unresolved);
        QCOMPARE(library.inspector->findChild<QLabel*>(QStringLiteral("evidenceKind"))->text(),
            QStringLiteral("Source unresolved"));
        QVERIFY(library.texts().contains(fromUtf8(evidence.note)));
    }

    // Three records take the read through its different outcomes: a shortened preview, a refusal
    // because of a symbolic link, and a full read without editing. The reads finish within the
    // click, so their results are checked without settle(); preparing a change does need it.
    void theContentTabReadsOnRequest()
    {
        // One byte past the limit.
        const std::string big = "---\nname: big\ndescription: d\n---\n" + std::string(262'145 - 33, 'x');
        // The front matter is 33 bytes long, so 33 + 262,112 gives 262,145, which is 256 × 1024 +
        // 1. Changing the front matter means changing the 33 as well.
        QCOMPARE(big.size(), std::size_t(262'145));
        const auto bigFile = emptyHome->write("content/skills/big/SKILL.md", big);
        emptyHome->write("content/real/linked/SKILL.md", "---\nname: linked\ndescription: d\n---\n");
        emptyHome->symlink("content/via", emptyHome->path() / "content/real");
        // The file itself is real and readable. Only the parent folder "via" is a link, so the
        // refusal further down must come from checking the folders on the way and not just the
        // last part of the path.
        const std::string linked = (emptyHome->path() / "content/via/linked/SKILL.md").string();
        const auto pluginFile = emptyHome->write(
            "content/.claude/plugins/cache/p/skills/pl/SKILL.md", "---\nname: pl\ndescription: d\n---\nBody\n");
        const SkillRecord bigRecord = SkillRecordBuilder(bigFile.string(), "big").route(bigFile.string());
        const SkillRecord linkedRecord = SkillRecordBuilder(linked, "linked").route(linked);
        SkillRecord pluginRecord = SkillRecordBuilder(pluginFile.string(), "pl").route(pluginFile.string());
        // A logical path that differs from the record's own file makes this exposure look like a
        // link. The missing "removeLink" button at the end is therefore due to the plugin's
        // ownership, not to a lack of links.
        pluginRecord.exposures.front().logicalPath = "/elsewhere/pl/SKILL.md";
        Library library({bigRecord, linkedRecord, pluginRecord}, history());
        SkillLibraryState& state = *library.state;
        library.select(bigRecord.id);
        state.setTab(QStringLiteral("Content"));
        // Editing is offered only after the text has been read.
        QVERIFY(!library.inspector->findChild<QAbstractButton*>(QStringLiteral("editContent")));
        library.inspector->findChild<QAbstractButton*>(QStringLiteral("readSkill"))->click();
        QVERIFY(state.document());
        // The content is plain ASCII, so characters and bytes agree: exactly one of the 262,145 is
        // cut off.
        QCOMPARE(state.document()->size(), qsizetype(262'144));
        QCOMPARE(state.notice(),
            std::optional(
                QStringLiteral("Preview is truncated to 256 KiB. Editing is unavailable for larger documents.")));
        QCOMPARE(library.inspector->findChild<QLabel*>(QStringLiteral("documentText"))->text(), *state.document());
        // Editing the shortened text is refused by the manager: the stored file is never shortened.
        library.inspector->findChild<QAbstractButton*>(QStringLiteral("editContent"))->click();
        QVERIFY(state.editor());
        // Being accepted for review does not mean the draft passed. The refusal arrives with
        // settle(), as an error and without a plan.
        QVERIFY(state.reviewDraft());
        settle();
        QCOMPARE(state.error(), std::optional(QStringLiteral("This document exceeds the editable size limit.")));
        QVERIFY(!state.plan());
        // The size on disk is unchanged, so the shortened draft did not replace the full document.
        QCOMPARE(std::filesystem::file_size(bigFile), std::uintmax_t(262'145));

        // Another record forgets the text; a link on the way is refused.
        library.select(linkedRecord.id);
        QVERIFY(!state.document());
        state.setTab(QStringLiteral("Content"));
        library.inspector->findChild<QAbstractButton*>(QStringLiteral("readSkill"))->click();
        QVERIFY(!state.document());
        QCOMPARE(
            state.error(), std::optional(QStringLiteral("The file or one of its parent folders is a symbolic link.")));

        // A plugin's skill is read but offers no change.
        library.select(pluginRecord.id);
        state.setTab(QStringLiteral("Content"));
        library.inspector->findChild<QAbstractButton*>(QStringLiteral("readSkill"))->click();
        QCOMPARE(state.document(), std::optional(QStringLiteral("---\nname: pl\ndescription: d\n---\nBody\n")));
        QVERIFY(!library.inspector->findChild<QAbstractButton*>(QStringLiteral("editContent")));
        state.setTab(QStringLiteral("Access"));
        QVERIFY(!library.inspector->findChild<QAbstractButton*>(QStringLiteral("share")));
        QVERIFY(!library.inspector->findChild<QAbstractButton*>(QStringLiteral("removeLink")));
        // The policies remain visible for a read-only skill; only the controls that would change
        // something are gone.
        QVERIFY(!library.inspector->findChildren<QWidget*>(QStringLiteral("policy")).isEmpty());
    }

    // On disk there is one source folder, a directory link to it below .claude, and a separate
    // real copy below .codex. The record presents both of the latter as links, so the view offers
    // to remove both and it is up to the manager to look at the disk and tell them apart.
    void theAccessTabShowsPoliciesAndRemovesLinks()
    {
        const auto source = emptyHome->write("access/src/a/SKILL.md", "---\nname: a\ndescription: d\n---\n");
        emptyHome->mkdir("access/.claude/skills");
        emptyHome->symlink("access/.claude/skills/a", emptyHome->path() / "access/src/a");
        emptyHome->write("access/.codex/skills/a/SKILL.md", "---\nname: a\ndescription: d\n---\n");
        const std::string viaLink = (emptyHome->path() / "access/.claude/skills/a/SKILL.md").string();
        const std::string plainCopy = (emptyHome->path() / "access/.codex/skills/a/SKILL.md").string();
        SkillRecord record
            = SkillRecordBuilder(source.string(), "a").route(source.string()).route(viaLink, source.string());
        // The third exposure is a copy of the second with another logical path, so it still claims
        // to lead to the source although a real folder stands there. Passing push_back an element
        // of its own vector is allowed, even if the vector has to grow.
        record.exposures.push_back(record.exposures.back());
        record.exposures.back().logicalPath = plainCopy;
        record.policies = {
            SkillRecordBuilder::policy(
                ContextCore::AgentRuntime::codex, ContextCore::InvocationMode::automatic, true, false),
            SkillRecordBuilder::policy(
                ContextCore::AgentRuntime::claude, ContextCore::InvocationMode::unsupported, false, true),
        };
        // Only the Codex policy gets an invocation text, so only its block may offer a copy
        // button.
        record.policies[0].invocation = "$a";
        Library library({record}, history());
        SkillLibraryState& state = *library.state;
        library.select(record.id);
        state.setTab(QStringLiteral("Access"));
        const auto blocks = library.inspector->findChildren<QWidget*>(QStringLiteral("policy"));
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[0]->findChild<QLabel*>(QStringLiteral("control"))->text(),
            QStringLiteral("Derived default · no explicit override found"));
        QCOMPARE(blocks[1]->findChild<QLabel*>(QStringLiteral("control"))->text(), QStringLiteral("Explicit control"));
        QCOMPARE(blocks[1]->findChild<QLabel*>(QStringLiteral("mode"))->text(), QStringLiteral("Not exposed"));
        QVERIFY(!blocks[1]->findChild<QAbstractButton*>(QStringLiteral("copyInvocation")));
        QAbstractButton* copy = blocks[0]->findChild<QAbstractButton*>(QStringLiteral("copyInvocation"));
        QCOMPARE(copy->text(), QStringLiteral("Copy $a"));
        copy->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("$a"));

        const auto removals = library.inspector->findChildren<QAbstractButton*>(QStringLiteral("removeLink"));
        // Of the three exposures, the first is the source file itself and gets no button, which
        // leaves two.
        QCOMPARE(removals.size(), 2);
        // The full logical path, never abbreviated with "~".
        QCOMPARE(removals[0]->text(), QStringLiteral("Remove link: ") + fromUtf8(viaLink));
        // Too long for one line, it takes two within the inspector, never running past its edges.
        {
            auto* remove = qobject_cast<FerrowindButton*>(removals[0]);
            QVERIFY(remove);
            const QFontMetrics metrics(remove->font());
            // Confirms that the caption really is too wide for one line; otherwise the wrapping
            // checks below would not test wrapping.
            QVERIFY(metrics.horizontalAdvance(remove->text()) > remove->maximumWidth());
            QVERIFY(remove->sizeHint().width() <= remove->maximumWidth());
            // Two lines of text plus 14 pixels of vertical padding, rounded up to whole pixels.
            // The width check below likewise leaves 22 pixels for the horizontal padding.
            QCOMPARE(remove->sizeHint().height(), qCeil(2 * metrics.lineSpacing() + 14.0));
            const QStringList lines = remove->shownLines();
            QCOMPARE(lines.size(), 2);
            for (const QString& line : lines)
                QVERIFY(metrics.horizontalAdvance(line) <= remove->maximumWidth() - 22);
            // Spaces are removed from both sides because a wrap may drop the one at the break.
            // Apart from those, no character of the path may be lost or shortened.
            QCOMPARE(lines.join(QString()).remove(QLatin1Char(' ')), remove->text().remove(QLatin1Char(' ')));
        }
        // A plain folder is no link: the manager refuses, nothing shows for preview.
        removals[1]->click();
        settle();
        QCOMPARE(state.error(),
            std::optional(QStringLiteral("Only a directory link can be removed here. The physical "
                                         "source is never removed by this action.")));
        QVERIFY(!state.plan());
        // The real link is prepared, previewed and moved into the history; the source stays.
        library.inspector->findChildren<QAbstractButton*>(QStringLiteral("removeLink"))[0]->click();
        settle();
        QVERIFY(state.plan());
        QCOMPARE(state.plan()->title, std::string("Remove exposure link"));
        // applyPlan() only tells whether the work was started. The wait after it keeps handling
        // events until working() is false, for at most 30 seconds.
        QVERIFY(state.applyPlan());
        QTRY_VERIFY_WITH_TIMEOUT(!state.working(), 30000);
        // symlink_status() looks at the entry itself and does not follow it. A plain exists()
        // would also be false for a link left behind with a missing target.
        QVERIFY(
            !std::filesystem::exists(std::filesystem::symlink_status(emptyHome->path() / "access/.claude/skills/a")));
        QVERIFY(std::filesystem::is_regular_file(source));
        QCOMPARE(state.notice(),
            std::optional(QStringLiteral("Remove exposure link completed. Recovery is available in History.")));
    }

    // First the summary lines and folders are checked on their own, then the same observations go
    // through the model and the inspector: before reading, while loading, with results, with a
    // hostile folder name, and for a skill without any activity.
    void recordedActivity()
    {
        using ContextCore::AgentRuntime;
        using ContextCore::SkillActivityEvidence;
        using ContextCore::SkillActivityObservation;
        const std::string id = home + "a/SKILL.md";
        // The observations share a name, a day and the skill path, so they all belong to one
        // record and differ only in the arguments given here.
        const auto observation = [&id](AgentRuntime runtime, SkillActivityEvidence evidence, std::string session,
                                     std::string project, bool failed = false) {
            return SkillActivityObservation {.name = "a",
                .runtime = runtime,
                .evidence = evidence,
                .session = std::move(session),
                .day = QDate::currentDate().toString(Qt::ISODate).toStdString(),
                .project = std::move(project),
                .skillPath = id,
                .failed = failed};
        };
        ContextCore::SkillActivitySummary summary;
        summary.observations = {
            observation(AgentRuntime::claude, SkillActivityEvidence::toolCall, "s1", "/home/u/p3", true),
            observation(AgentRuntime::claude, SkillActivityEvidence::toolCall, "s1", "/home/u/p1"),
            observation(AgentRuntime::claude, SkillActivityEvidence::toolCall, "s2", "/home/u/p2"),
            observation(AgentRuntime::claude, SkillActivityEvidence::fileRead, "s1", "/home/u/p4"),
            observation(AgentRuntime::codex, SkillActivityEvidence::slashCommand, "s3", "/home/u/p1"),
        };
        // Tool calls are counted one by one: s1 twice and s2 once gives 3, although only two
        // sessions are involved. Codex comes first even though the Claude observations were added
        // first, and the error count appears only on the line that has an error.
        QCOMPARE(SkillDetailText::runtimeActivityLines(summary),
            (QStringList {
                QStringLiteral("Codex: 0 tool calls, 1 typed invocations, 0 read sessions, 0 path-reference sessions"),
                QStringLiteral("Claude: 3 tool calls, 0 typed invocations, 1 read sessions, 0 path-reference "
                               "sessions, 1 reported errors"),
            }));
        // Five folders, two equal: four distinct, sorted.
        QCOMPARE(SkillDetailText::activityFolders(summary),
            (QStringList {QStringLiteral("/home/u/p1"), QStringLiteral("/home/u/p2"), QStringLiteral("/home/u/p3"),
                QStringLiteral("/home/u/p4")}));

        const SkillRecord record = SkillRecordBuilder(id, "a").route(id);
        const SkillRecord other = SkillRecordBuilder(home + "b/SKILL.md", "b").route(home + "b/SKILL.md");
        Library library({record, other}, history());
        SkillAnalysisModel& analysis = library.model->skillAnalysis();
        library.select(record.id);
        QVERIFY(library.inspector->findChild<QLabel*>(QStringLiteral("activityHint")));
        QAbstractButton* read = library.inspector->findChild<QAbstractButton*>(QStringLiteral("readHistory"));
        QVERIFY(read && read->isEnabled());
        // This changes the analysis model and not the library state, so the test has to show the
        // record again itself.
        analysis.setIsSkillActivityLoading(true);
        library.show();
        QVERIFY(!library.inspector->findChild<QAbstractButton*>(QStringLiteral("readHistory"))->isEnabled());
        QVERIFY(library.texts().contains(QStringLiteral("Reading local sessions…")));

        ContextCore::SkillActivitySnapshot snapshot;
        snapshot.observations = summary.observations;
        snapshot.scannedAt = ContextCore::Instant(std::chrono::seconds(100));
        analysis.setSkillActivity(snapshot);
        analysis.setIsSkillActivityLoading(false);
        library.show();
        QVERIFY(!library.inspector->findChild<QAbstractButton*>(QStringLiteral("readHistory")));
        QStringList lines;
        for (const QLabel* label : library.inspector->findChildren<QLabel*>(QStringLiteral("runtimeActivity")))
            lines << label->text();
        // The expected lines are derived from the state's own summary of the snapshot. Two empty
        // lists would also be equal, hence the check that follows.
        QCOMPARE(lines, SkillDetailText::runtimeActivityLines(library.state->activity(record)));
        QVERIFY(!lines.isEmpty());
        const auto rows = library.inspector->findChildren<QLabel*>(QStringLiteral("activityFolder"));
        // The observations name four distinct folders, but the inspector lists no more than three,
        // beginning with the first in sorted order.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0]->toolTip(), plainToolTip(QStringLiteral("/home/u/p1")));

        // A folder's hover text is escaped as its line is: an override cannot reverse it, a line
        // break cannot split it.
        ContextCore::SkillActivitySnapshot hostile = snapshot;
        // U+202E reverses the display order of the text after it, so "gnp.exe" would read as
        // "exe.png". The folder name starts with "a" and therefore sorts before "/home/u/p1",
        // which puts it in the first row, within the three that are shown.
        hostile.observations.push_back(
            observation(AgentRuntime::claude, SkillActivityEvidence::toolCall, "s9", "/home/u/a rlo \u202Egnp.exe\nx"));
        hostile.scannedAt = ContextCore::Instant(std::chrono::seconds(200));
        analysis.setSkillActivity(hostile);
        library.show();
        const auto hostileRows = library.inspector->findChildren<QLabel*>(QStringLiteral("activityFolder"));
        QVERIFY(!hostileRows.isEmpty());
        QCOMPARE(hostileRows[0]->text(), QStringLiteral("/home/u/a rlo \\u{202E}gnp.exe\\nx"));
        // The hover text and the accessible description are both built from the escaped line, so
        // no route to the name exposes the raw characters.
        QCOMPARE(hostileRows[0]->toolTip(), plainToolTip(hostileRows[0]->text()));
        QCOMPARE(hostileRows[0]->accessibleDescription(), hostileRows[0]->text());
        analysis.setSkillActivity(snapshot);
        library.show();

        // A record without observations gets the amber sentence, not zero counts.
        library.select(other.id);
        // Activity has been read by now, but none of it names this skill's path.
        QVERIFY(library.inspector->findChild<QLabel*>(QStringLiteral("activityNone")));
        QVERIFY(library.inspector->findChildren<QLabel*>(QStringLiteral("runtimeActivity")).isEmpty());
    }

    // Goes through the management buttons and menu entries. Plans are only prepared and then
    // cancelled, so the small skill is still in place for the next action.
    void managementActions()
    {
        // With 33 bytes of front matter this comes to 300,033 bytes, well over the 262,144 that
        // the Content tab previews.
        const std::string big = "---\nname: big\ndescription: d\n---\n" + std::string(300'000, 'x');
        const auto bigFile = emptyHome->write("actions/skills/big/SKILL.md", big);
        const auto small = emptyHome->write("actions/skills/small/SKILL.md", "---\nname: small\ndescription: d\n---\n");
        emptyHome->write("actions/replacement/SKILL.md", "---\nname: small\ndescription: new\n---\n");
        const SkillRecord bigRecord = SkillRecordBuilder(bigFile.string(), "big").route(bigFile.string());
        const SkillRecord smallRecord = SkillRecordBuilder(small.string(), "small").route(small.string());
        const SkillRecord system
            = SkillRecordBuilder("/usr/share/skills/x/SKILL.md", "x").route("/usr/share/skills/x/SKILL.md");
        Library library({bigRecord, smallRecord, system}, history());
        SkillLibraryState& state = *library.state;
        std::vector<QString> asked;
        std::optional<std::filesystem::path> chosen;
        // The chooser reads "chosen" by reference at each call. It starts out empty, which stands
        // for a cancelled dialog, and is given a folder later without installing a new chooser.
        state.setFolderChooser([&](const QString& message) {
            asked.push_back(message);
            return chosen;
        });

        library.select(system.id);
        QVERIFY(!library.inspector->findChild<QWidget*>(QStringLiteral("managementActions")));

        library.select(bigRecord.id);
        library.inspector->findChild<QAbstractButton*>(QStringLiteral("loadEditor"))->click();
        QCOMPARE(state.error(), std::optional(QStringLiteral("This document is too large to edit safely.")));
        // Unlike the Content tab, which shows a shortened text, this button does not open the
        // editor at all for a document that is too large.
        QVERIFY(!state.editor());

        library.select(smallRecord.id);
        library.inspector->findChild<QAbstractButton*>(QStringLiteral("loadEditor"))->click();
        QVERIFY(state.editor());
        QCOMPARE(state.draft(), QStringLiteral("---\nname: small\ndescription: d\n---\n"));
        // An earlier error stays when the read succeeds.
        QVERIFY(state.error());
        state.setEditor(false);

        // A cancelled chooser prepares nothing.
        library.inspector->findChild<QAbstractButton*>(QStringLiteral("updateFromFolder"))->click();
        QCOMPARE(asked, std::vector<QString> {QStringLiteral("Choose the replacement skill folder")});
        QVERIFY(!state.working() && !state.plan());
        chosen = emptyHome->path() / "actions/replacement";
        library.inspector->findChild<QAbstractButton*>(QStringLiteral("updateFromFolder"))->click();
        settle();
        QVERIFY(state.plan());
        QCOMPARE(state.plan()->title, std::string("Update from folder"));
        // The error kept from the large document is gone once a plan has been prepared.
        QVERIFY(!state.error());
        state.cancelPlan();

        QAction* archive = library.inspector->findChild<QAction*>(QStringLiteral("archive"));
        // The "More" entries are drawn lower-case and announced as written.
        auto* more = library.inspector->findChild<QAbstractButton*>(QStringLiteral("more"));
        // menu() belongs to QPushButton, while the lookup returns a QAbstractButton. The static
        // cast does no check at run time, so "more" has to remain a QPushButton.
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(static_cast<QPushButton*>(more)->menu());
        QVERIFY(menu);
        QStringList entries;
        for (int index = 0; index < menu->childCount(); ++index)
            entries << menu->child(index)->text(QAccessible::Name);
        QCOMPARE(
            entries, (QStringList {QStringLiteral("Share to agent or project…"), QStringLiteral("Archive skill…")}));
        QCOMPARE(menu->child(1)->role(), QAccessible::MenuItem);
        // Triggering the action directly avoids opening the menu, which would wait for input.
        archive->trigger();
        settle();
        QVERIFY(state.plan());
        QCOMPARE(state.plan()->title, std::string("Archive skill"));
        state.cancelPlan();
        library.inspector->findChild<QAction*>(QStringLiteral("share"))->trigger();
        QVERIFY(state.sharingSkill() && state.sharingSkill()->id == smallRecord.id);
    }

    // Only an https address with a host becomes a link. The "no host" row has the right scheme but
    // nothing between the slashes and the path, so testing the scheme alone would not be enough.
    void onlyHttpsSourcesAreLinks_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("link");
        QTest::newRow("https") << QStringLiteral("https://github.com/o/r") << true;
        QTest::newRow("http") << QStringLiteral("http://github.com/o/r") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("custom handler") << QStringLiteral("vscode://open?x=1") << false;
        QTest::newRow("no host") << QStringLiteral("https:///path") << false;
        QTest::newRow("words") << QStringLiteral("not a url") << false;
    }

    void onlyHttpsSourcesAreLinks()
    {
        QFETCH(QString, source);
        QFETCH(bool, link);
        QCOMPARE(SkillDetailText::sourceLink(source.toStdString()).has_value(), link);

        const SkillRecord a = SkillRecordBuilder(home + "a/SKILL.md", "a").route(home + "a/SKILL.md");
        Library library({a}, history());
        // The evidence is set directly, so no tool runs. Its kind stays GitHub in every row and
        // only the address varies, which leaves the address as the one thing that can decide about
        // the link.
        library.state->setExternalSources({{a.id,
            {.kind = ContextCore::ExternalSkillSourceEvidence::Kind::github,
                .sourceURL = source.toStdString(),
                .owner = "asm",
                .note = "Recorded by asm."}}});
        library.select(a.id);
        // The view must agree with the text function: there is a link widget exactly when
        // sourceLink() returns a value.
        QCOMPARE(library.inspector->sourceLink() != nullptr, link);
        // Kind, owner and note show either way.
        QVERIFY(library.texts().contains(QStringLiteral("GitHub source recorded")));
        QVERIFY(library.texts().contains(QStringLiteral("Managed by asm")));
        QVERIFY(library.texts().contains(QStringLiteral("Recorded by asm.")));
    }
};

// With Qt Widgets in use, this main function creates the QApplication that the widgets and the
// clipboard need. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(SkillDetailTests)
#include "SkillDetailTests.moc"
