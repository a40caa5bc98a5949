#include "ContextCore/Changes/SkillLibraryManager.h"

#include <gtest/gtest.h>

#include "ContextCore/Support/Sha256.h"
#include "ContextCore/Support/SupportFolder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <chrono>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore {
namespace {

namespace fs = std::filesystem;
using Testing::FakeHome;
using Testing::readFile;

constexpr std::string_view validSkill = "---\nname: review\ndescription: Reviews code.\n---\nBody\n";
constexpr std::string_view protectedSentence
    = "This folder includes protected configuration or credential files. Select a self-contained skill folder.";

template <class T> std::string failure(const std::expected<T, SkillLibraryError>& result)
{
    return result ? std::string("<success>") : errorDescription(result.error());
}

SkillChangeReceipt receipt(double referenceSeconds, std::string title = "Save skill content")
{
    SkillChangeReceipt value;
    value.id = UUID::random();
    value.title = std::move(title);
    value.destination = "/skills/review/SKILL.md";
    value.date = *instantFromReferenceDateSeconds(referenceSeconds);
    value.kind = "edit";
    return value;
}

class SkillLibraryManagerTests : public ::testing::Test {
protected:
    FakeHome home;
    SkillLibraryManager manager {home / "history", home.path()};

    fs::path skill(const std::string& name, std::string_view text = validSkill) const
    {
        return home.write("skills/" + name + "/SKILL.md", text).parent_path();
    }

    fs::path history() const { return home / "history"; }
};

// ---- History and receipts ----------------------------------------------------------------------

TEST_F(SkillLibraryManagerTests, HistoryOfAMissingFolderIsEmptyAndCreatesNothing)
{
    const auto listed = manager.history();
    ASSERT_TRUE(listed) << failure(listed);
    EXPECT_EQ(*listed, SkillChangeHistory {});
    EXPECT_FALSE(fs::exists(history()));
    EXPECT_EQ(SkillLibraryManager::defaultStorage(home.path()), supportFolder(home.path()) / "SkillHistory");
}

TEST_F(SkillLibraryManagerTests, HistoryListsOnlyReceiptsNewestFirstAndCorruptOnesApart)
{
    fs::create_directories(history());
    const SkillChangeReceipt older = receipt(100.5, "older");
    SkillChangeReceipt tieA = receipt(200.25, "tie A");
    SkillChangeReceipt tieB = receipt(200.25, "tie B");
    // Ties keep the listing order, which is by name: force A's name to sort first.
    tieA.id = *UUID::parse("00000000-0000-4000-8000-000000000001");
    tieB.id = *UUID::parse("FFFFFFFF-FFFF-4FFF-8FFF-FFFFFFFFFFFF");
    for (const auto& value : {older, tieB, tieA})
        ASSERT_TRUE(manager.save(value));

    const std::string other = UUID::random().uuidString();
    fs::create_directories(history() / other);
    fs::create_directories(history() / ("stage-" + other));
    fs::create_directories(history() / ("replaced-" + other));
    home.write("history/" + other + ".JSON", *older.encoded());
    home.write("history/broken.json", "{not json");
    home.write("history/incomplete.json",
        R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","title":"t","destination":"/d","date":1,"kind":"edit","restored":false})");
    home.write("history/big.json", std::string(SkillLibraryManager::maximumReceiptBytes + 1, ' '));
    home.symlink("history/linked.json", history() / (older.id.uuidString() + ".json"));
    ASSERT_EQ(::mkfifo((history() / "fifo.json").c_str(), 0600), 0);

    const auto listed = manager.history();
    ASSERT_TRUE(listed) << failure(listed);
    ASSERT_EQ(listed->receipts.size(), 3u);
    EXPECT_EQ(listed->receipts[0], tieA);
    EXPECT_EQ(listed->receipts[1], tieB);
    EXPECT_EQ(listed->receipts[2], older);
    EXPECT_EQ(listed->unreadable,
        (std::vector<std::string> {"big.json", "broken.json", "fifo.json", "incomplete.json", "linked.json"}));
}

TEST_F(SkillLibraryManagerTests, HistoryRefusesALinkedHistoryFolder)
{
    fs::create_directories(home / "real-history");
    home.symlink("history", home / "real-history");
    const auto listed = manager.history();
    EXPECT_EQ(failure(listed),
        "The path contains a symbolic link at " + history().string()
            + ". Select its physical source from the library.");
}

TEST_F(SkillLibraryManagerTests, SaveWritesTheReceiptInTheStoredKeyOrderWithoutNilOptionals)
{
    fs::create_directories(history());
    SkillChangeReceipt value = receipt(1.5);
    value.id = *UUID::parse("6f9619ff-8b86-4011-b42d-00c04fc964ff");
    ASSERT_TRUE(manager.save(value));

    const fs::path file = history() / "6F9619FF-8B86-4011-B42D-00C04FC964FF.json";
    EXPECT_EQ(readFile(file),
        R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","title":"Save skill content",)"
        R"("destination":"/skills/review/SKILL.md","date":1.5,"kind":"edit","restored":false,"completed":false})");
    struct stat status { };
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    value.backupPath = "/h/history/6F9619FF-8B86-4011-B42D-00C04FC964FF";
    value.resultingFingerprint = "abc";
    value.completed = true;
    value.sourcePath = "/s";
    value.sourceFingerprint = "def";
    value.resultingFolderFingerprint = "0123";
    ASSERT_TRUE(manager.save(value));
    EXPECT_EQ(readFile(file),
        R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","title":"Save skill content",)"
        R"("destination":"/skills/review/SKILL.md","date":1.5,)"
        R"("backupPath":"/h/history/6F9619FF-8B86-4011-B42D-00C04FC964FF","resultingFingerprint":"abc",)"
        R"("kind":"edit","restored":false,"completed":true,"sourcePath":"/s","sourceFingerprint":"def",)"
        R"("resultingFolderFingerprint":"0123"})");
    const auto listed = manager.history();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->receipts, std::vector<SkillChangeReceipt> {value});
    // Only the receipt: the atomic write leaves no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(history()), fs::directory_iterator()), 1);
}

TEST_F(SkillLibraryManagerTests, SaveRefusesTextThatIsNotUTF8AndAMissingFolder)
{
    SkillChangeReceipt value = receipt(1);
    EXPECT_EQ(manager.save(value).error().kind, SkillLibraryError::Kind::fileWrite);
    EXPECT_FALSE(fs::exists(history()));

    fs::create_directories(history());
    value.destination = "/skills/\xff/SKILL.md";
    const auto saved = manager.save(value);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, SkillLibraryError::Kind::receiptEncoding);
    EXPECT_TRUE(fs::is_empty(history()));
}

TEST(SkillChangeReceiptTests, DecodingIgnoresUnknownKeysAndRequiresTheRequiredOnes)
{
    const std::string base = R"("title":"t","destination":"/d","kind":"edit","restored":true,"completed":true)";
    const auto decoded = SkillChangeReceipt::decode(
        R"({"id":"6f9619ff-8b86-4011-b42d-00c04fc964ff","date":-3.25,"extra":[1,2],)" + base + "}");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->id.uuidString(), "6F9619FF-8B86-4011-B42D-00C04FC964FF");
    EXPECT_EQ(decoded->date, referenceDate - std::chrono::microseconds(3'250'000));
    EXPECT_TRUE(decoded->restored);
    EXPECT_EQ(decoded->backupPath, std::nullopt);
    EXPECT_EQ(decoded->resultingFolderFingerprint, std::nullopt);

    const std::vector<std::string> broken = {
        R"({"id":"not-a-uuid","date":1,)" + base + "}",
        R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","date":"2024-01-01",)" + base + "}",
        R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF",)" + base + "}",
        R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","date":1,"backupPath":7,)" + base + "}",
        R"(["not an object"])",
    };
    for (const auto& text : broken)
        EXPECT_FALSE(SkillChangeReceipt::decode(text)) << text;
}

// ---- Pending plans -----------------------------------------------------------------------------

TEST_F(SkillLibraryManagerTests, PastTwoThousandPendingPlansAllAreDiscarded)
{
    SkillChangePlan first;
    first.id = UUID::random();
    manager.remember(first);
    for (int index = 1; index < 2'000; ++index) {
        SkillChangePlan plan;
        plan.id = UUID::random();
        manager.remember(plan);
    }
    ASSERT_EQ(manager.pendingPlanCount(), 2'000u);

    SkillChangePlan kept;
    kept.id = UUID::random();
    manager.remember(kept);
    EXPECT_EQ(manager.pendingPlanCount(), 2'001u);

    SkillChangePlan next;
    next.id = UUID::random();
    next.title = "newest";
    EXPECT_EQ(manager.remember(next), next);
    EXPECT_EQ(manager.pendingPlanCount(), 1u);
    EXPECT_EQ(manager.pendingPlan(next.id), next);
    EXPECT_FALSE(manager.isPending(first.id));
    EXPECT_FALSE(manager.isPending(kept.id));
}

TEST_F(SkillLibraryManagerTests, PendingFilesPastTwoHundredFiftySixMebibytesDiscardAllPlans)
{
    const auto plan = [](std::size_t bytes) {
        SkillChangePlan value;
        value.id = UUID::random();
        value.files["SKILL.md"] = std::string(bytes, 'x');
        return value;
    };
    const SkillChangePlan large = plan(200u << 20);
    const UUID largeId = large.id;
    manager.remember(large);
    SkillChangePlan rest = plan((56u << 20) - 1);
    manager.remember(rest);
    // Replacing a plan by one with the same id counts only the new one.
    rest.files["SKILL.md"].push_back('x');
    manager.remember(rest);
    EXPECT_EQ(manager.pendingPlanCount(), 2u); // exactly 256 MiB pending

    const SkillChangePlan small = plan(1);
    manager.remember(small);
    EXPECT_EQ(manager.pendingPlanCount(), 1u);
    EXPECT_TRUE(manager.isPending(small.id));
    EXPECT_FALSE(manager.isPending(largeId));
}

// ---- Folder trees --------------------------------------------------------------------------------

TEST_F(SkillLibraryManagerTests, TreeHoldsEveryFileBelowTheFolderByRelativePath)
{
    const fs::path folder = skill("review");
    home.write("skills/review/scripts/run.sh", "echo hi\n");
    home.write("skills/review/.hidden", "h");
    home.mkdir("skills/review/empty");
    const auto files = manager.tree(folder);
    ASSERT_TRUE(files) << failure(files);
    EXPECT_EQ(*files,
        (SkillFileTree {{".hidden", "h"}, {"SKILL.md", std::string(validSkill)}, {"scripts/run.sh", "echo hi\n"}}));
}

TEST_F(SkillLibraryManagerTests, TreeAcceptsTwoThousandEntriesAndRefusesOneMore)
{
    const fs::path folder = skill("many");
    home.mkdir("skills/many/files");
    // SKILL.md, the "files" folder and 1,998 files: 2,000 entries below the root.
    for (int index = 0; index < 1'998; ++index)
        std::ofstream(folder / "files" / std::to_string(index)) << "x";
    EXPECT_TRUE(manager.tree(folder));

    home.mkdir("skills/many/extra");
    EXPECT_EQ(failure(manager.tree(folder)), "This folder exceeds the 2,000-entry management limit.");
}

TEST_F(SkillLibraryManagerTests, TreeAcceptsSixteenMebibytesAndRefusesOneByteMore)
{
    const fs::path folder = skill("heavy");
    const std::size_t rest = SkillLibraryManager::maximumFolderBytes - validSkill.size();
    home.write("skills/heavy/data.bin", std::string(rest, 'a'));
    const auto files = manager.tree(folder);
    ASSERT_TRUE(files) << failure(files);
    EXPECT_EQ(files->at("data.bin").size(), rest);

    home.write("skills/heavy/one", "1");
    EXPECT_EQ(failure(manager.tree(folder)), "This folder exceeds the 16 MiB management limit.");
}

TEST_F(SkillLibraryManagerTests, TreeRefusesWhatItCannotManage)
{
    struct Case {
        std::string name;
        std::function<fs::path(const FakeHome&)> make;
        std::string sentence;
    };
    const auto skillAt = [](const FakeHome& fake, const std::string& relative) {
        return fake.write(relative + "/SKILL.md", validSkill).parent_path();
    };
    const std::vector<Case> cases = {
        {".env.local",
            [&](const FakeHome& fake) {
                fake.write("s/a/.env.local", "K=V");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {"server.pem",
            [&](const FakeHome& fake) {
                fake.write("s/a/certs/server.pem");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {"deploy.key",
            [&](const FakeHome& fake) {
                fake.write("s/a/deploy.key");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {"Settings.JSON",
            [&](const FakeHome& fake) {
                fake.write("s/a/Settings.JSON", "{}");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {".env",
            [&](const FakeHome& fake) {
                fake.write("s/a/.env");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {".git folder",
            [&](const FakeHome& fake) {
                fake.mkdir("s/a/.git");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {"through secrets", [&](const FakeHome& fake) { return skillAt(fake, "Secrets/a"); },
            std::string(protectedSentence)},
        {"linked parent",
            [&](const FakeHome& fake) {
                skillAt(fake, "real/a");
                fake.symlink("linked", fake / "real");
                return fake / "linked/a";
            },
            "The path contains a symbolic link at LINK/linked. Select its physical source from the library."},
        {"SKILL.md link",
            [&](const FakeHome& fake) {
                fake.write("elsewhere/SKILL.md", validSkill);
                fake.mkdir("s/a");
                fake.symlink("s/a/SKILL.md", fake / "elsewhere/SKILL.md");
                return fake / "s/a";
            },
            "The path contains a symbolic link at LINK/s/a/SKILL.md. Select its physical source from the library."},
        {"dangling link inside",
            [&](const FakeHome& fake) {
                fake.symlink("s/a/gone", fake / "nowhere");
                return skillAt(fake, "s/a");
            },
            "The path contains a symbolic link at LINK/s/a/gone. Select its physical source from the library."},
        {"FIFO",
            [&](const FakeHome& fake) {
                const fs::path folder = skillAt(fake, "s/a");
                ::mkfifo((folder / "pipe").c_str(), 0600);
                return folder;
            },
            "Only regular files and folders can be imported or archived."},
        {"no SKILL.md",
            [&](const FakeHome& fake) {
                fake.write("s/a/README.md", "x");
                return fake / "s/a";
            },
            "Select one skill folder containing SKILL.md."},
        {"root folder", [](const FakeHome&) { return fs::path("/"); }, "Select one skill folder containing SKILL.md."},
        {"SKILL.md not UTF-8",
            [&](const FakeHome& fake) { return fake.write("s/a/SKILL.md", "---\nname: \xff\n---\n").parent_path(); },
            "SKILL.md must be UTF-8 text."},
        {"SKILL.md too large",
            [&](const FakeHome& fake) {
                std::string text(validSkill);
                text.append(262'145 - text.size(), 'x');
                return fake.write("s/a/SKILL.md", text).parent_path();
            },
            "Skill content must be UTF-8 text under 256 KiB."},
        {"relative path", [](const FakeHome&) { return fs::path("skills/a"); }, "Use a normalized absolute path."},
        {"dot-dot component", [&](const FakeHome& fake) { return fake / "s/../s/a"; },
            "Use a normalized absolute path."},
        {"name not UTF-8",
            [&](const FakeHome& fake) {
                fake.write("s/a/\xfe.txt", "x");
                return skillAt(fake, "s/a");
            },
            "Use a normalized absolute path."},
    };
    for (const Case& test : cases) {
        FakeHome fake;
        const SkillLibraryManager local(fake / "history", fake.path());
        const fs::path folder = test.make(fake);
        std::string expected = test.sentence;
        if (const auto at = expected.find("LINK"); at != std::string::npos)
            expected.replace(at, 4, fake.path().string());
        EXPECT_EQ(failure(local.tree(folder)), expected) << test.name;
    }
}

// Changes one file the moment the walk has looked at it and is about to read it.
class ChangingManager : public SkillLibraryManager {
public:
    ChangingManager(const FakeHome& home, std::string file, std::function<void(const fs::path&)> change)
        : SkillLibraryManager(home / "history", home.path())
        , file_(std::move(file))
        , change_(std::move(change))
    {
    }

protected:
    void willReadFile(const std::string& path) const override
    {
        if (path == file_)
            change_(path);
    }

private:
    std::string file_;
    std::function<void(const fs::path&)> change_;
};

TEST_F(SkillLibraryManagerTests, AFileChangedAfterTheWalkSawItFailsWithoutHangingOrOverrunning)
{
    const fs::path folder = skill("racy");
    const fs::path data = home.write("skills/racy/data.txt", "12345");
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> changes = {
        {"turned FIFO",
            [](const fs::path& path) {
                fs::remove(path);
                ::mkfifo(path.c_str(), 0600);
            }},
        {"turned link",
            [&](const fs::path& path) {
                fs::remove(path);
                fs::create_symlink(folder / "SKILL.md", path);
            }},
        {"grown", [](const fs::path& path) { std::ofstream(path, std::ios::app) << std::string(1 << 20, 'x'); }},
        {"replaced",
            [](const fs::path& path) {
                fs::remove(path);
                std::ofstream(path) << "54321";
            }},
    };
    for (const auto& [name, change] : changes) {
        fs::remove(data);
        std::ofstream(data) << "12345";
        const ChangingManager racing(home, data.string(), change);
        const auto files = racing.tree(folder);
        ASSERT_FALSE(files) << name;
        EXPECT_EQ(files.error(), SkillLibraryError::changed(data)) << name;
    }
}

// ---- Fingerprints --------------------------------------------------------------------------------

TEST_F(SkillLibraryManagerTests, FingerprintsFollowTheDocumentedLines)
{
    const fs::path folder = skill("example");
    const fs::path script = home.write("skills/example/scripts/run.sh", "#!/bin/sh\necho run\n");
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(folder / "scripts", fs::perms(0755));
    fs::permissions(folder / "SKILL.md", fs::perms(0644));
    fs::permissions(script, fs::perms(0755));

    const std::string d1 = sha256Hex(validSkill);
    const std::string d2 = sha256Hex("#!/bin/sh\necho run\n");
    const auto files = manager.tree(folder);
    ASSERT_TRUE(files);
    EXPECT_EQ(SkillLibraryManager::fingerprint(*files), sha256Hex("SKILL.md:" + d1 + "\nscripts/run.sh:" + d2));
    EXPECT_EQ(manager.folderFingerprint(folder),
        sha256Hex("SKILL.md:" + d1 + ":420\nscripts/run.sh:" + d2 + ":493\n.:d:493\n/scripts:d:493"));
    EXPECT_EQ(SkillLibraryManager::fingerprint({}), sha256Hex(""));
    EXPECT_EQ(SkillLibraryManager::digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(SkillLibraryManagerTests, FingerprintOrderIsByCodePointsAfterComposition)
{
    // "e" + combining acute sorts as "é" (U+00E9), after "z"; capitals sort before small letters.
    const SkillFileTree files {{"Z", "1"}, {"a", "2"}, {"e\u0301", "3"}, {"z", "4"}};
    const std::string lines
        = "Z:" + sha256Hex("1") + "\na:" + sha256Hex("2") + "\nz:" + sha256Hex("4") + "\ne\u0301:" + sha256Hex("3");
    EXPECT_EQ(SkillLibraryManager::fingerprint(files), sha256Hex(lines));
}

TEST_F(SkillLibraryManagerTests, BitsAndEmptyFoldersChangeOnlyTheFolderFingerprint)
{
    const fs::path folder = skill("bits");
    const fs::path script = home.write("skills/bits/run.sh", "echo\n");
    fs::permissions(script, fs::perms(0644));
    const auto contentBefore = SkillLibraryManager::fingerprint(*manager.tree(folder));
    const auto folderBefore = manager.folderFingerprint(folder);
    ASSERT_TRUE(folderBefore);

    fs::permissions(script, fs::perms(0755));
    const auto afterBits = manager.folderFingerprint(folder);
    EXPECT_EQ(SkillLibraryManager::fingerprint(*manager.tree(folder)), contentBefore);
    EXPECT_NE(afterBits, folderBefore);

    home.mkdir("skills/bits/empty");
    EXPECT_EQ(SkillLibraryManager::fingerprint(*manager.tree(folder)), contentBefore);
    EXPECT_NE(manager.folderFingerprint(folder), afterBits);
}

// ---- Writing trees, permissions, existence -----------------------------------------------------

TEST_F(SkillLibraryManagerTests, WriteTreeNeverReplacesAndMasksSpecialBits)
{
    const fs::path target = home / "out/skill";
    const auto written
        = manager.writeTree({{"SKILL.md", "s"}, {"scripts/run.sh", "r"}}, target, {{"scripts/run.sh", 06541}});
    ASSERT_TRUE(written) << failure(written);
    EXPECT_EQ(readFile(target / "scripts/run.sh"), "r");
    EXPECT_EQ(fs::status(target / "scripts/run.sh").permissions(), fs::perms(0541));
    EXPECT_EQ(manager.filePermissions(target, {"scripts/run.sh"}), (SkillFilePermissions {{"scripts/run.sh", 0541}}));

    const fs::path second = home / "out/second";
    home.write("out/second/b", "old");
    const auto refused = manager.writeTree({{"a", "1"}, {"b", "2"}, {"c", "3"}}, second, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, SkillLibraryError::Kind::fileSystem);
    EXPECT_EQ(readFile(second / "a"), "1");
    EXPECT_EQ(readFile(second / "b"), "old");
    EXPECT_FALSE(fs::exists(second / "c"));

    const auto suid = manager.writeTree({{"x", "x"}}, home / "out/third", {{"x", 04755}});
    ASSERT_TRUE(suid);
    EXPECT_EQ(manager.filePermissions(home / "out/third", {"x"}), (SkillFilePermissions {{"x", 0755}}));
}

TEST_F(SkillLibraryManagerTests, ExistsSeesDanglingLinks)
{
    EXPECT_FALSE(SkillLibraryManager::exists(home / "nothing"));
    home.symlink("dangling", home / "nothing");
    EXPECT_TRUE(SkillLibraryManager::exists(home / "dangling"));
    EXPECT_TRUE(SkillLibraryManager::exists(home.path()));
}

TEST(UUIDTests, RandomIdentifiersAreVersionFourAndRoundTripThroughUpperCaseText)
{
    const UUID first = UUID::random();
    const UUID second = UUID::random();
    EXPECT_NE(first, second);
    const std::string text = first.uuidString();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(UUID::parse(text), first);
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    for (const std::string_view bad :
        {"", "6F9619FF8B86-4011-B42D-00C04FC964FF0", "6F9619FF-8B86-4011-B42D-00C04FC964FG",
            "6F9619FF-8B86-4011-B42D_00C04FC964FF", "6F9619FF-8B86-4011-B42D-00C04FC964FF "})
        EXPECT_EQ(UUID::parse(bad), std::nullopt) << bad;
}

} // namespace
} // namespace ContextCore
