/*
 * Tests how receipts of skill changes are stored as one JSON file per change in a history folder
 * and read back from it. Saving writes a file named after the receipt's id, and saving the same id
 * again replaces it. Listing returns the readable receipts, newest first, and reports damaged or
 * unsuitable files by name, so one bad file does not hide the rest. The tests create the history
 * folder themselves before saving, because the store reports a write error when it is missing.
 */
#include "ContextCore/Changes/SkillChangeReceiptStore.h"

#include <gtest/gtest.h>

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <sys/stat.h>

namespace ContextCore {
namespace {

namespace fs = std::filesystem;
using Testing::FakeHome;
using Testing::readFile;

// Gives success a visible text too, so an unexpected success can be told apart from a refusal in a
// string comparison.
template <class T> std::string failure(const std::expected<T, SkillLibraryError>& result)
{
    return result ? std::string("<success>") : errorDescription(result.error());
}

// Fills in only what a receipt needs and leaves the other fields at their defaults. The optional
// paths and fingerprints stay unset, which the test of the stored text relies on.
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

class SkillChangeReceiptStoreTests : public ::testing::Test {
protected:
    FakeHome home;
    SkillChangeReceiptStore store {home / "history", home.path().string()};

    fs::path history() const { return home / "history"; }
};

TEST_F(SkillChangeReceiptStoreTests, HistoryOfAMissingFolderIsEmptyAndCreatesNothing)
{
    const auto listed = store.history();
    ASSERT_TRUE(listed) << failure(listed);
    EXPECT_EQ(*listed, SkillChangeHistory {});
    EXPECT_FALSE(fs::exists(history()));
}

TEST_F(SkillChangeReceiptStoreTests, HistoryListsOnlyReceiptsNewestFirstAndCorruptOnesApart)
{
    fs::create_directories(history());
    // The dates have fractions that binary floating point holds exactly, so equality after writing
    // and reading does not depend on rounding.
    const SkillChangeReceipt older = receipt(100.5, "older");
    SkillChangeReceipt tieA = receipt(200.25, "tie A");
    SkillChangeReceipt tieB = receipt(200.25, "tie B");
    // Ties keep the listing order, which is by name: force A's name to sort first.
    tieA.id = *UUID::parse("00000000-0000-4000-8000-000000000001");
    tieB.id = *UUID::parse("FFFFFFFF-FFFF-4FFF-8FFF-FFFFFFFFFFFF");
    // Saved in neither date nor name order, so the expected result cannot come from the order of
    // writing.
    for (const auto& value : {older, tieB, tieA})
        ASSERT_TRUE(store.save(value));

    // Folders named after a bare id, or with a "stage-" or "replaced-" prefix, must be passed over
    // silently. So must the upper-case ".JSON" file, although its content is a valid receipt.
    const std::string other = UUID::random().uuidString();
    fs::create_directories(history() / other);
    fs::create_directories(history() / ("stage-" + other));
    fs::create_directories(history() / ("replaced-" + other));
    home.write("history/" + other + ".JSON", *older.encoded());
    home.write("history/broken.json", "{not json");
    // Well-formed JSON that lacks the "completed" field, so a missing required field makes a
    // receipt unreadable and is not filled with a default.
    home.write("history/incomplete.json",
        R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","title":"t","destination":"/d","date":1,"kind":"edit","restored":false})");
    // One byte above the limit, which is the smallest size that has to be refused.
    home.write("history/big.json", std::string(SkillChangeReceiptStore::maximumReceiptBytes + 1, ' '));
    // Points at a perfectly readable receipt, yet it is expected among the unreadable ones,
    // because links are not followed here.
    home.symlink("history/linked.json", history() / (older.id.uuidString() + ".json"));
    // Opening a FIFO for reading normally blocks until something opens it for writing. The listing
    // therefore has to recognise it without waiting, or this test would hang.
    ASSERT_EQ(::mkfifo((history() / "fifo.json").c_str(), 0600), 0);

    const auto listed = store.history();
    ASSERT_TRUE(listed) << failure(listed);
    ASSERT_EQ(listed->receipts.size(), 3u);
    EXPECT_EQ(listed->receipts[0], tieA);
    EXPECT_EQ(listed->receipts[1], tieB);
    EXPECT_EQ(listed->receipts[2], older);
    EXPECT_EQ(listed->unreadable,
        (std::vector<std::string> {"big.json", "broken.json", "fifo.json", "incomplete.json", "linked.json"}));
}

TEST_F(SkillChangeReceiptStoreTests, HistoryRefusesALinkedHistoryFolder)
{
    fs::create_directories(home / "real-history");
    home.symlink("history", home / "real-history");
    const auto listed = store.history();
    EXPECT_EQ(failure(listed),
        "The path contains a symbolic link at " + history().string()
            + ". Select its physical source from the library.");
}

TEST_F(SkillChangeReceiptStoreTests, SaveWritesTheReceiptInTheStoredKeyOrderWithoutNilOptionals)
{
    fs::create_directories(history());
    SkillChangeReceipt value = receipt(1.5);
    // Parsed from lower case, while the file name and the stored id are expected in upper case.
    value.id = *UUID::parse("6f9619ff-8b86-4011-b42d-00c04fc964ff");
    ASSERT_TRUE(store.save(value));

    const fs::path file = history() / "6F9619FF-8B86-4011-B42D-00C04FC964FF.json";
    // Compares the raw text, because key order and the absence of unset optional fields would not
    // show after decoding.
    EXPECT_EQ(readFile(file),
        R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","title":"Save skill content",)"
        R"("destination":"/skills/review/SKILL.md","date":1.5,"kind":"edit","restored":false,"completed":false})");
    struct stat status { };
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Saves under the same id with every optional field set. The file is replaced, and each new
    // key must appear at its fixed place, not at the end.
    value.backupPath = "/h/history/6F9619FF-8B86-4011-B42D-00C04FC964FF";
    value.resultingFingerprint = "abc";
    value.completed = true;
    value.sourcePath = "/s";
    value.sourceFingerprint = "def";
    value.resultingFolderFingerprint = "0123";
    ASSERT_TRUE(store.save(value));
    EXPECT_EQ(readFile(file),
        R"({"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","title":"Save skill content",)"
        R"("destination":"/skills/review/SKILL.md","date":1.5,)"
        R"("backupPath":"/h/history/6F9619FF-8B86-4011-B42D-00C04FC964FF","resultingFingerprint":"abc",)"
        R"("kind":"edit","restored":false,"completed":true,"sourcePath":"/s","sourceFingerprint":"def",)"
        R"("resultingFolderFingerprint":"0123"})");
    const auto listed = store.history();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->receipts, std::vector<SkillChangeReceipt> {value});
    // Only the receipt: the atomic write leaves no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(history()), fs::directory_iterator()), 1);
}

TEST_F(SkillChangeReceiptStoreTests, SaveRefusesTextThatIsNotUTF8AndAMissingFolder)
{
    SkillChangeReceipt value = receipt(1);
    EXPECT_EQ(store.save(value).error().kind, SkillLibraryError::Kind::fileWrite);
    EXPECT_FALSE(fs::exists(history()));

    fs::create_directories(history());
    // The byte 0xFF cannot occur in valid UTF-8, so encoding has to fail, and it must do so before
    // any file is left in the folder.
    value.destination = "/skills/\xff/SKILL.md";
    const auto saved = store.save(value);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, SkillLibraryError::Kind::receiptEncoding);
    EXPECT_TRUE(fs::is_empty(history()));
}

} // namespace
} // namespace ContextCore
