/*
 * Pins the stored JSON format of skill activity snapshots and the behaviour of the store when a
 * file or folder is unusable. A shared sample snapshot goes through save, is checked as raw text
 * and comes back through load, while hand-written JSON goes straight to decode to separate
 * tolerated input from rejected input. Each test that touches the disk builds its own FakeHome, so
 * none depends on files left by another. Failures surface in two ways: loading and decoding give
 * no value, and saving gives an error with a kind.
 */
#include "ContextCore/Analysis/SkillActivitySnapshotStore.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ContextCore;
using ContextCore::Testing::FakeHome;
using ContextCore::Testing::readFile;

namespace {

// The text must be a valid date, because the parse result is dereferenced without a check.
Instant at(std::string_view text)
{
    return *parseISO8601(text);
}

// The three observations cover a project without a skill path, a skill path without a project, and
// neither. The two coverage entries have both days or none, so a round trip exercises present and
// absent optionals.
SkillActivitySnapshot sample()
{
    SkillActivitySnapshot snapshot;
    snapshot.observations.push_back({"docs:review", AgentRuntime::claude, SkillActivityEvidence::slashCommand, "s1",
        "2025-03-02", "/work/app", std::nullopt, false});
    snapshot.observations.push_back({"pdf", AgentRuntime::codex, SkillActivityEvidence::pathReference,
        "/h/.codex/sessions/r.jsonl", "2025-03-01", std::nullopt, "/h/.codex/skills/pdf/SKILL.md", false});
    // An empty day must come back as an empty string, and this is the only observation with the
    // failed flag set.
    snapshot.observations.push_back(
        {"outline", AgentRuntime::claude, SkillActivityEvidence::toolCall, "s2", "", std::nullopt, std::nullopt, true});
    snapshot.coverage.push_back(
        {AgentRuntime::codex, 2, false, "Local session files scanned", 0, 0, "2025-03-01", "2025-03-09"});
    snapshot.coverage.push_back({AgentRuntime::devin, 0, true, "No local history folder", 0, 0, {}, {}});
    // A whole second is needed here: saving drops fractions, so a fractional time would break the
    // equality check after loading.
    snapshot.scannedAt = at("2025-03-10T12:00:00Z");
    return snapshot;
}

} // namespace

// These strings are also what the file stores, so changing a spelling would make existing
// snapshots undecodable.
TEST(SkillActivitySnapshot, EvidenceRawValuesAreExactAndCaseSensitive)
{
    EXPECT_EQ(fromString<SkillActivityEvidence>("Slash command"), SkillActivityEvidence::slashCommand);
    EXPECT_EQ(fromString<SkillActivityEvidence>("Explicit $skill mention"), SkillActivityEvidence::explicitMention);
    EXPECT_EQ(fromString<SkillActivityEvidence>("slash command"), std::nullopt);
    EXPECT_EQ(toString(SkillActivityEvidence::pathReference), "Skill path in a tool call");
}

// A range needs both ends. Equal ends collapse to a single day, and either end alone gives
// nothing.
TEST(SkillActivitySnapshot, DayRange)
{
    SkillActivityCoverage coverage;
    EXPECT_EQ(coverage.dayRange(), std::nullopt);
    coverage.firstDay = "2025-03-01";
    EXPECT_EQ(coverage.dayRange(), std::nullopt);
    coverage.lastDay = "2025-03-01";
    EXPECT_EQ(coverage.dayRange(), "2025-03-01");
    coverage.lastDay = "2025-03-09";
    EXPECT_EQ(coverage.dayRange(), "2025-03-01 to 2025-03-09");
    coverage.firstDay.reset();
    EXPECT_EQ(coverage.dayRange(), std::nullopt);
}

TEST(SkillActivitySnapshotStore, SaveAndLoadRoundTrip)
{
    FakeHome home;
    SkillActivitySnapshotStore store(home / "support/Ferrowind");
    EXPECT_EQ(store.fileURL(), home / "support/Ferrowind/skill-activity.json");
    EXPECT_FALSE(std::filesystem::exists(home / "support")) << "creating the store touches nothing";
    EXPECT_EQ(store.load(), std::nullopt);

    auto snapshot = sample();
    // Neither support nor Ferrowind exists yet, so save has to create both folder levels.
    ASSERT_TRUE(store.save(snapshot));
    EXPECT_EQ(store.load(), snapshot);

    // The struct keyword is required because stat also names the function called below.
    struct stat status { };
    ASSERT_EQ(::stat(store.fileURL().c_str(), &status), 0);
    // The mask strips the file type bits, leaving permissions that must be read and write for the
    // owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    auto text = readFile(store.fileURL());
    EXPECT_EQ(text.find('\n'), std::string::npos) << "written compactly";
    EXPECT_NE(text.find(R"("scannedAt":"2025-03-10T12:00:00Z")"), std::string::npos);
    // The closing brace directly after failed shows that the absent skillPath is left out, not
    // written as null. The match also fixes the key order.
    EXPECT_NE(text.find(R"({"name":"docs:review","runtime":"Claude","evidence":"Slash command","session":"s1",)"
                        R"("day":"2025-03-02","project":"/work/app","failed":false})"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("firstDay\":null"), std::string::npos);
    EXPECT_NE(text.find(R"({"runtime":"Devin","files":0,"partial":true,"note":"No local history folder",)"
                        R"("skippedRecords":0,"unreadableFiles":0})"),
        std::string::npos);

    // This second save replaces the first file. Empty lists must still be written as [], since
    // decode rejects a document that lacks either list.
    SkillActivitySnapshot empty;
    empty.scannedAt = at("2025-03-10T12:00:00Z");
    ASSERT_TRUE(store.save(empty));
    EXPECT_EQ(readFile(store.fileURL()), R"({"observations":[],"coverage":[],"scannedAt":"2025-03-10T12:00:00Z"})");
    EXPECT_EQ(store.load(), empty);
}

TEST(SkillActivitySnapshotStore, FractionOfASecondIsDropped)
{
    FakeHome home;
    SkillActivitySnapshotStore store(home.path());
    auto snapshot = sample();
    // The fraction is cut, not rounded: 12:00:00.75 comes back as 12:00:00, where rounding would
    // give 12:00:01.
    snapshot.scannedAt = at("2025-03-10T12:00:00.75Z");
    ASSERT_TRUE(store.save(snapshot));
    auto loaded = store.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->scannedAt, at("2025-03-10T12:00:00Z"));
}

TEST(SkillActivitySnapshotStore, DecodesTolerantlyOnlyWhereAllowed)
{
    // Left without its closing brace so that each case can append its own remaining fields.
    const std::string observation
        = R"({"name":"pdf","runtime":"Codex","evidence":"Slash command","session":"s","day":"2025-03-01",)";
    const std::string coverage = R"({"runtime":"Grok","files":3,"partial":false,"note":"n","skippedRecords":0,)"
                                 R"("unreadableFiles":0,"firstDay":null})";
    // The unknown extra key is in every document built here. The good case accepts it, so it
    // cannot be what causes a rejection.
    auto document = [&](std::string_view item, std::string_view cover, std::string_view date) {
        return R"({"extra":1,"observations":[)" + std::string(item) + R"(],"coverage":[)" + std::string(cover)
            + R"(],"scannedAt":")" + std::string(date) + R"("})";
    };

    // Null optionals and an unknown key inside an observation are tolerated, as are a null
    // firstDay and a missing lastDay in the coverage.
    auto good = SkillActivitySnapshotStore::decode(
        document(observation + R"("project":null,"skillPath":null,"failed":true,"other":[1]})", coverage,
            "2025-03-10T12:00:00Z"));
    ASSERT_TRUE(good);
    ASSERT_EQ(good->observations.size(), 1u);
    EXPECT_EQ(good->observations[0].evidence, SkillActivityEvidence::slashCommand);
    EXPECT_EQ(good->observations[0].project, std::nullopt);
    EXPECT_EQ(good->observations[0].skillPath, std::nullopt);
    EXPECT_TRUE(good->observations[0].failed);
    EXPECT_EQ(good->coverage[0].files, 3);
    EXPECT_EQ(good->coverage[0].firstDay, std::nullopt);

    // Omits project and skillPath entirely, where the good case gives them as null.
    const std::string okItem = observation + R"("failed":false})";
    struct Case {
        const char* what;
        std::string text;
    };
    // Required fields and types are strict: a count of 3.7 is refused, not cut to 3. Dates are
    // stricter than in the at helper, which accepts a fraction that decode refuses.
    const Case rejected[] = {
        {"evidence in other letter case",
            document(R"({"name":"pdf","runtime":"Codex","evidence":"slash command","session":"s","day":"d",)"
                     R"("failed":false})",
                coverage, "2025-03-10T12:00:00Z")},
        {"unknown runtime",
            document(okItem,
                R"({"runtime":"codex","files":3,"partial":false,"note":"n",)"
                R"("skippedRecords":0,"unreadableFiles":0})",
                "2025-03-10T12:00:00Z")},
        {"fractional count",
            document(okItem,
                R"({"runtime":"Grok","files":3.7,"partial":false,"note":"n",)"
                R"("skippedRecords":0,"unreadableFiles":0})",
                "2025-03-10T12:00:00Z")},
        {"missing failed", document(observation + R"("project":"/p"})", coverage, "2025-03-10T12:00:00Z")},
        {"null name",
            document(R"({"name":null,"runtime":"Codex","evidence":"Slash command","session":"s","day":"d",)"
                     R"("failed":false})",
                coverage, "2025-03-10T12:00:00Z")},
        {"project of wrong type",
            document(observation + R"("project":7,"failed":false})", coverage, "2025-03-10T12:00:00Z")},
        {"date with fraction", document(okItem, coverage, "2025-03-10T12:00:00.5Z")},
        {"date with offset", document(okItem, coverage, "2025-03-10T12:00:00+01:00")},
        {"not a date", document(okItem, coverage, "yesterday")},
        {"missing coverage", R"({"observations":[],"scannedAt":"2025-03-10T12:00:00Z"})"},
        {"missing observations", R"({"coverage":[],"scannedAt":"2025-03-10T12:00:00Z"})"},
        {"missing date", R"({"observations":[],"coverage":[]})"},
        {"not an object", "[]"},
        {"not JSON", "{\"observations\":["},
    };
    for (const auto& item : rejected)
        EXPECT_EQ(SkillActivitySnapshotStore::decode(item.text), std::nullopt) << item.what;
}

TEST(SkillActivitySnapshotStore, DamagedOrLinkedFileLoadsNothing)
{
    FakeHome home;
    SkillActivitySnapshotStore store(home.path());
    home.write("skill-activity.json", "{\"observations\":");
    EXPECT_EQ(store.load(), std::nullopt);

    // The link target is a valid saved snapshot, so only the link itself can explain why nothing
    // loads.
    FakeHome other;
    SkillActivitySnapshotStore elsewhere(other.path());
    ASSERT_TRUE(elsewhere.save(sample()));
    std::filesystem::remove(store.fileURL());
    home.symlink("skill-activity.json", elsewhere.fileURL());
    EXPECT_EQ(store.load(), std::nullopt) << "never read through a link";

    // Removing a symlink deletes the link and not its target, which frees the name for a folder.
    std::filesystem::remove(store.fileURL());
    home.mkdir("skill-activity.json");
    EXPECT_EQ(store.load(), std::nullopt);
}

TEST(SkillActivitySnapshotStore, FailedSaveKeepsTheOldFile)
{
    FakeHome home;
    // A regular file where the folder should be makes folder creation fail whatever the user's
    // permissions, even for root.
    home.write("blocked", "not a folder");
    SkillActivitySnapshotStore blocked(home / "blocked");
    auto failed = blocked.save(sample());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, SkillActivityStoreError::Kind::folderFailed);
    EXPECT_FALSE(errorDescription(failed.error()).empty());
    EXPECT_EQ(readFile(home / "blocked"), "not a folder");

    SkillActivitySnapshotStore store(home.path());
    ASSERT_TRUE(store.save(sample()));
    const auto before = readFile(store.fileURL());

    auto bad = sample();
    // The byte 0xff never occurs in valid UTF-8, so this name cannot be encoded.
    bad.observations[0].name = "bad\xff";
    auto encoding = store.save(bad);
    ASSERT_FALSE(encoding);
    EXPECT_EQ(encoding.error().kind, SkillActivityStoreError::Kind::encodingFailed);
    // Identical bytes show that a failed encoding leaves the earlier snapshot in place, neither
    // truncated nor removed.
    EXPECT_EQ(readFile(store.fileURL()), before);
}
