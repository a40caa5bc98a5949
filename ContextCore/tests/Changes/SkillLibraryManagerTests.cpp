#include "ContextCore/Changes/SkillLibraryManager.h"

#include <gtest/gtest.h>

#include "ContextCore/Support/SupportFolder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore {
namespace {

namespace fs = std::filesystem;
using Testing::FakeHome;
using Testing::readFile;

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
