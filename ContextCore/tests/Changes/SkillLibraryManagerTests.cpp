/*
 * Checks how a SkillLibraryManager keeps saved receipts on disk and prepared plans in memory,
 * along with the receipt decoding and UUID text that receipts depend on. Receipts go through save
 * into the storage folder and come back from history, while plans go through remember, which drops
 * the whole pending set once a count or byte limit has been passed. The last manager test calls
 * the path, permission, fingerprint and tree helpers directly to show that they judge links by the
 * home folder given to the constructor.
 */
#include "ContextCore/Changes/SkillLibraryManager.h"

#include <gtest/gtest.h>

#include "ContextCore/Support/SupportFolder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <chrono>

namespace ContextCore {
namespace {

namespace fs = std::filesystem;
using Testing::FakeHome;

constexpr std::string_view validSkill = "---\nname: review\ndescription: Reviews code.\n---\nBody\n";

// A success becomes a marker string instead of a read of error(), which is undefined when the
// result holds a value. A wrong success then shows up as a readable text mismatch.
template <class T> std::string failure(const std::expected<T, SkillLibraryError>& result)
{
    return result ? std::string("<success>") : errorDescription(result.error());
}

// The manager's initializer reads home, so home must stay declared first. GoogleTest builds a new
// fixture for each test, so no pending plans carry over between tests.
class SkillLibraryManagerTests : public ::testing::Test {
protected:
    FakeHome home;
    SkillLibraryManager manager {home / "history", home.path()};
};

// Notes every file a walk is about to read.
class RecordingManager : public SkillLibraryManager {
public:
    using SkillLibraryManager::SkillLibraryManager;
    // Mutable because the hook that fills it is const.
    mutable std::vector<std::string> read;

protected:
    void willReadFile(const std::string& path) const override { read.push_back(path); }
};

// ---- History and receipts ----------------------------------------------------------------------

TEST_F(SkillLibraryManagerTests, DefaultStorageIsSkillHistoryInTheSupportFolder)
{
    EXPECT_EQ(SkillLibraryManager::defaultStorage(home.path()), supportFolder(home.path()) / "SkillHistory");
}

TEST_F(SkillLibraryManagerTests, HistoryAndSaveUseTheHistoryFolder)
{
    EXPECT_EQ(manager.storage(), home / "history");
    EXPECT_EQ(manager.history(), SkillChangeHistory {});
    fs::create_directories(manager.storage());
    // All members that are set here take part in the comparison after the reload, so the test
    // covers a full round trip through the file named by fileName().
    const SkillChangeReceipt saved {.id = UUID::random(),
        .title = "Save skill content",
        .destination = "/d",
        .date = referenceDate,
        .kind = "edit"};
    ASSERT_TRUE(manager.save(saved));
    EXPECT_TRUE(fs::exists(home / "history" / saved.fileName()));
    EXPECT_EQ(manager.history(), (SkillChangeHistory {{saved}, {}}));
}

TEST(SkillChangeReceiptTests, DecodingIgnoresUnknownKeysAndRequiresTheRequiredOnes)
{
    // Leaves out id and date, so that each case below can put its own in front and break one thing
    // at a time.
    const std::string base = R"("title":"t","destination":"/d","kind":"edit","restored":true,"completed":true)";
    const auto decoded = SkillChangeReceipt::decode(
        R"({"id":"6f9619ff-8b86-4011-b42d-00c04fc964ff","date":-3.25,"extra":[1,2],)" + base + "}");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->id.uuidString(), "6F9619FF-8B86-4011-B42D-00C04FC964FF");
    // The JSON number counts seconds from referenceDate and may be negative: -3.25 is 3,250,000
    // microseconds earlier. A quarter is exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(decoded->date, referenceDate - std::chrono::microseconds(3'250'000));
    EXPECT_TRUE(decoded->restored);
    EXPECT_EQ(decoded->backupPath, std::nullopt);
    EXPECT_EQ(decoded->resultingFolderFingerprint, std::nullopt);

    // One fault each: a malformed id, a date given as text, no date, a backupPath of the wrong
    // type, and a top level that is no object. Leaving backupPath out is fine, as shown above, but
    // a wrong type still rejects the receipt.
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
    // The next plan may be new or may re-prepare one that is already pending: the count comes first.
    for (const bool samePlanAgain : {false, true}) {
        SCOPED_TRACE(samePlanAgain ? "re-prepared id" : "new id");
        SkillLibraryManager fresh {home / "history", home.path()};
        SkillChangePlan first;
        first.id = UUID::random();
        fresh.remember(first);
        // Starts at 1 because first is already pending: 1 + 1,999 makes 2,000.
        for (int index = 1; index < 2'000; ++index) {
            SkillChangePlan plan;
            plan.id = UUID::random();
            fresh.remember(plan);
        }
        ASSERT_EQ(fresh.pendingPlanCount(), 2'000u);

        SkillChangePlan kept;
        kept.id = UUID::random();
        fresh.remember(kept);
        // The limit is tested before the insertion. With 2,000 pending it is not yet exceeded, so
        // one more plan still fits.
        EXPECT_EQ(fresh.pendingPlanCount(), 2'001u);

        SkillChangePlan next;
        // In the second pass the id is already among the 2,001. Taking the old entry out before
        // counting would leave 2,000 and discard nothing, so the count of 1 below proves the
        // order.
        next.id = samePlanAgain ? kept.id : UUID::random();
        next.title = "newest";
        EXPECT_EQ(fresh.remember(next), next);
        EXPECT_EQ(fresh.pendingPlanCount(), 1u);
        EXPECT_EQ(fresh.pendingPlan(next.id), next);
        EXPECT_FALSE(fresh.isPending(first.id));
        // In the other pass kept.id is also next.id, which has to be pending.
        if (!samePlanAgain) {
            EXPECT_FALSE(fresh.isPending(kept.id));
        }
    }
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
    // 200 MiB + 56 MiB - 1 byte leaves the total one byte short of 256 MiB.
    SkillChangePlan rest = plan((56u << 20) - 1);
    manager.remember(rest);
    // Replacing a plan by one with the same id counts only the new one.
    rest.files["SKILL.md"].push_back('x');
    // Counting the old and new versions together would give about 312 MiB and discard everything.
    // Both plans surviving shows that the old bytes are subtracted and that the limit itself is
    // still allowed.
    manager.remember(rest);
    EXPECT_EQ(manager.pendingPlanCount(), 2u); // exactly 256 MiB pending

    // A single byte passes the limit, and the plan that caused it is the one that stays.
    const SkillChangePlan small = plan(1);
    manager.remember(small);
    EXPECT_EQ(manager.pendingPlanCount(), 1u);
    EXPECT_TRUE(manager.isPending(small.id));
    EXPECT_FALSE(manager.isPending(largeId));
}

// ---- Building blocks ---------------------------------------------------------------------------

TEST_F(SkillLibraryManagerTests, BuildingBlocksUseTheManagersHomeFolderAndReadHook)
{
    // A home reached through a link (/home → /var/home) is trusted only by a manager over that home.
    home.write("var-home/al/skills/a/SKILL.md", validSkill);
    home.symlink("linked-home", home / "var-home");
    const fs::path linkedHome = home / "linked-home/al";
    const fs::path folder = linkedHome / "skills/a";
    // Set explicitly so that the expected mode does not depend on the umask.
    fs::permissions(folder / "SKILL.md", fs::perms(0640));
    const RecordingManager local(home / "history", linkedHome);
    EXPECT_TRUE(local.safePath(folder));
    EXPECT_TRUE(local.writable(folder / "SKILL.md"));
    EXPECT_EQ(local.filePermissions(folder, {"SKILL.md"}), (SkillFilePermissions {{"SKILL.md", 0640}}));
    EXPECT_TRUE(local.folderFingerprint(folder));
    const auto files = local.tree(folder);
    ASSERT_TRUE(files) << failure(files);
    EXPECT_EQ(*files, (SkillFileTree {{"SKILL.md", std::string(validSkill)}}));
    // Two reads of the same file: one from folderFingerprint and one from tree. The path,
    // writability and permission checks do not announce a read.
    EXPECT_EQ(local.read, (std::vector<std::string> {(folder / "SKILL.md").string(), (folder / "SKILL.md").string()}));

    // For the fixture's manager the link lies below its home, not above it, so the same folder is
    // refused.
    EXPECT_EQ(failure(manager.tree(folder)),
        "The path contains a symbolic link at " + (home / "linked-home").string()
            + ". Select its physical source from the library.");
}

TEST(UUIDTests, RandomIdentifiersAreVersionFourAndRoundTripThroughUpperCaseText)
{
    const UUID first = UUID::random();
    const UUID second = UUID::random();
    EXPECT_NE(first, second);
    const std::string text = first.uuidString();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    // This digit holds the variant bits 10xx, which leaves 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(UUID::parse(text), first);
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    // The second text has the right length of 36 but lacks its first dash, so a length check alone
    // would let it through. The others have a non-hex digit, an underscore in place of a dash, and
    // a trailing space.
    for (const std::string_view bad :
        {"", "6F9619FF8B86-4011-B42D-00C04FC964FF0", "6F9619FF-8B86-4011-B42D-00C04FC964FG",
            "6F9619FF-8B86-4011-B42D_00C04FC964FF", "6F9619FF-8B86-4011-B42D-00C04FC964FF "})
        EXPECT_EQ(UUID::parse(bad), std::nullopt) << bad;
}

} // namespace
} // namespace ContextCore
