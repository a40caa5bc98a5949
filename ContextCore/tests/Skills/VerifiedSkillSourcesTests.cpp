/*
 * Checks how a skill's SKILL.md is matched by SHA-256 digest against a JSON file of receipts, and
 * what evidence a match yields. The fixture lays out two skills with different content, writes a
 * receipts file and loads a store from it; a lookup then takes a skill path and returns evidence
 * or nullopt. Most of the work is on the refusing side: a malformed receipt voids the whole file,
 * while a digest claimed more than once loses only its own match.
 */
#include "ContextCore/Skills/VerifiedSkillSources.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "ContextCore/Support/Sha256.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

namespace ContextCore {
namespace {

using Json = nlohmann::ordered_json;
using Kind = ExternalSkillSourceEvidence::Kind;
using Testing::FakeHome;

const std::string content = "---\nname: deploy\n---\nShip it.\n";
const std::string otherContent = "---\nname: review\n---\nLook closely.\n";

// Changes a to f only, which is enough for hex digests: "3fb" becomes "3FB" and the digits stay.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A complete receipt for a GitHub source. It has no sourceType key, which the tool receipts below
// do carry.
Json githubReceipt(
    const std::vector<std::string>& digests, const std::string& repository = "https://github.com/acme/skills")
{
    return Json {{"repository", repository}, {"revision", "abc123"}, {"evidence", "byte-identical SKILL.md"},
        {"digests", digests}};
}

// The home must stay the first member: the two paths are initialised from it, and members are
// initialised in the order they are declared.
struct Fixture {
    FakeHome home;
    std::filesystem::path skill = home.mkdir("skills/deploy");
    std::filesystem::path other = home.mkdir("skills/review");

    Fixture()
    {
        home.write("skills/deploy/SKILL.md", content);
        home.write("skills/review/SKILL.md", otherContent);
    }

    // The file has to be written before the store is constructed from its path. A second call on
    // the same fixture overwrites the first file.
    VerifiedSkillSources store(const Json& file) const
    {
        home.write("receipts.json", file.dump());
        return VerifiedSkillSources(home / "receipts.json");
    }

    static Json file(Json sources, int schema = 1)
    {
        return Json {{"schema", schema}, {"sources", std::move(sources)}};
    }
};

TEST(VerifiedSkillSourcesTests, AGitHubReceiptVerifiesMatchingContent)
{
    Fixture fixture;
    const auto sources = fixture.store(Fixture::file(Json::array({githubReceipt({sha256Hex(content)})})));

    const auto evidence = sources.lookup(fixture.skill.string());
    ASSERT_TRUE(evidence.has_value());
    // The last text is put together from the receipt: the revision, then a colon and its evidence,
    // then a fixed sentence on who handles updates.
    EXPECT_EQ(*evidence,
        (ExternalSkillSourceEvidence {Kind::verified, "https://github.com/acme/skills", "Verified GitHub source",
            "Compared with abc123: byte-identical SKILL.md. Source attribution; updates remain with "
            "the installer or owning app."}));
    // The folder and its SKILL.md find the same receipt; other content finds none.
    EXPECT_EQ(sources.lookup((fixture.skill / "SKILL.md").string()), evidence);
    EXPECT_EQ(sources.lookup(fixture.other.string()), std::nullopt);

    // One added space changes the digest. The store was loaded before this edit, so the miss shows
    // that the file is hashed at lookup and not remembered from earlier.
    fixture.home.write("skills/deploy/SKILL.md", content + " ");
    EXPECT_EQ(sources.lookup(fixture.skill.string()), std::nullopt);
}

TEST(VerifiedSkillSourcesTests, AToolReceiptNamesItsOwnerAndNoAddress)
{
    Fixture fixture;
    Json tool {{"sourceType", "tool"}, {"owner", "brew"}, {"revision", "4.2"}, {"evidence", "installed by brew"},
        {"digests", {sha256Hex(content)}}};
    // A tool receipt is attributed to its owner, so the evidence carries the owner's name and no
    // source URL.
    const auto evidence = fixture.store(Fixture::file(Json::array({tool}))).lookup(fixture.skill.string());
    ASSERT_TRUE(evidence.has_value());
    EXPECT_EQ(evidence->kind, Kind::tool);
    EXPECT_EQ(evidence->sourceURL, std::nullopt);
    EXPECT_EQ(evidence->owner, "brew");
}

TEST(VerifiedSkillSourcesTests, UnusableFilesAndReceiptsVerifyNothing)
{
    const std::string digest = sha256Hex(content);
    // Starts from a valid tool receipt and lays the changes over it. A null in the changes is
    // stored as a JSON null; update doesn't erase the key as merge_patch would.
    auto toolWith = [&](Json changes) {
        Json tool {
            {"sourceType", "tool"}, {"owner", "brew"}, {"revision", "1"}, {"evidence", "e"}, {"digests", {digest}}};
        tool.update(changes);
        return tool;
    };
    // This receipt is for the other skill's content. The lookup for the deploy skill still has to
    // fail, because one bad receipt rejects the good one beside it.
    Json withoutRevision = githubReceipt({sha256Hex(otherContent)});
    withoutRevision.erase("revision");

    struct Case {
        const char* name;
        Json file;
    };
    // The digest is otherwise the right one in these rows, so a lenient check would show up as a
    // match. Cutting one character from 64 leaves 63, adding one makes 65, and "g" plus the last
    // 63 keeps the length but isn't hex. In the last row the digest is claimed three times, once
    // in upper case: a third claim must not undo the conflict that the second one caused.
    const Case cases[] = {
        {"schema 2", Fixture::file(Json::array({githubReceipt({digest})}), 2)},
        {"a receipt without revision spoils the file",
            Fixture::file(Json::array({githubReceipt({digest}), withoutRevision}))},
        {"sources not a list", Json {{"schema", 1}, {"sources", "none"}}},
        {"tool receipt with a repository",
            Fixture::file(Json::array({toolWith({{"repository", "https://github.com/acme/skills"}})}))},
        {"tool receipt with an empty owner", Fixture::file(Json::array({toolWith({{"owner", ""}})}))},
        {"tool receipt without owner", Fixture::file(Json::array({toolWith({{"owner", nullptr}})}))},
        {"another source type",
            Fixture::file(
                Json::array({toolWith({{"sourceType", "manual"}, {"repository", "https://github.com/acme/skills"}})}))},
        {"repository with a query",
            Fixture::file(Json::array({githubReceipt({digest}, "https://github.com/acme/skills?x=1")}))},
        {"repository with a user",
            Fixture::file(Json::array({githubReceipt({digest}, "https://me@github.com/acme/skills")}))},
        {"repository on another host",
            Fixture::file(Json::array({githubReceipt({digest}, "https://gitlab.com/acme/skills")}))},
        {"repository path too deep",
            Fixture::file(Json::array({githubReceipt({digest}, "https://github.com/acme/skills/tree/main")}))},
        {"digest of 63 characters", Fixture::file(Json::array({githubReceipt({digest.substr(1)})}))},
        {"digest of 65 characters", Fixture::file(Json::array({githubReceipt({digest + "0"})}))},
        {"digest with a non-hex character", Fixture::file(Json::array({githubReceipt({"g" + digest.substr(1)})}))},
        {"digest claimed by two receipts",
            Fixture::file(Json::array({githubReceipt({digest}), githubReceipt({digest, sha256Hex(otherContent)})}))},
        {"digest claimed three times",
            Fixture::file(Json::array({githubReceipt({digest, digest}), githubReceipt({upper(digest)})}))},
    };
    for (const auto& test : cases) {
        // A new home for each row, so no receipts file carries over to the next.
        Fixture fixture;
        EXPECT_EQ(fixture.store(test.file).lookup(fixture.skill.string()), std::nullopt) << test.name;
    }

    Fixture fixture;
    fixture.home.write("receipts.json", "{ not json");
    // Text that isn't JSON and a file that doesn't exist both give an empty store, without an
    // exception from the constructor.
    EXPECT_TRUE(VerifiedSkillSources(fixture.home / "receipts.json").isEmpty());
    EXPECT_TRUE(VerifiedSkillSources(fixture.home / "missing.json").isEmpty());
}

TEST(VerifiedSkillSourcesTests, DigestsMatchInAnyLetterCaseAndConflictsLeaveOthersStanding)
{
    Fixture fixture;
    const std::string digest = sha256Hex(content);
    const std::string otherDigest = sha256Hex(otherContent);
    // The first digest is listed once, in upper case, and matches the lower-case hash. The other
    // one is in both receipts and so verifies nothing, though the first receipt stays good for its
    // remaining digest. The ".git" ending is accepted and kept in the reported URL.
    const auto sources = fixture.store(Fixture::file(Json::array({
        githubReceipt({upper(digest), otherDigest}, "https://github.com/acme/skills.git"),
        githubReceipt({otherDigest}),
    })));

    const auto evidence = sources.lookup(fixture.skill.string());
    ASSERT_TRUE(evidence.has_value());
    EXPECT_EQ(evidence->sourceURL, "https://github.com/acme/skills.git");
    EXPECT_EQ(sources.lookup(fixture.other.string()), std::nullopt);
}

TEST(VerifiedSkillSourcesTests, OnlyABoundedRegularSkillFileIsCompared)
{
    Fixture fixture;
    // 307200 bytes. Its digest is listed in the receipt below, so the miss comes from the limit on
    // size and not from a failed comparison.
    const std::string large(300 * 1024, 'x');
    fixture.home.write("skills/large/SKILL.md", large);
    fixture.home.mkdir("skills/folder/SKILL.md");
    const auto fifoFolder = fixture.home.mkdir("skills/fifo");
    // Nothing ever writes to this pipe, so a lookup that opened it for reading in the ordinary way
    // would hang the test.
    ASSERT_EQ(::mkfifo((fifoFolder / "SKILL.md").c_str(), 0644), 0);
    fixture.home.symlink("skills/linked", fixture.skill);

    const auto sources
        = fixture.store(Fixture::file(Json::array({githubReceipt({sha256Hex(large), sha256Hex(content)})})));

    EXPECT_EQ(sources.lookup((fixture.home / "skills/large").string()), std::nullopt);
    EXPECT_EQ(sources.lookup((fixture.home / "skills/folder").string()), std::nullopt);
    EXPECT_EQ(sources.lookup(fifoFolder.string()), std::nullopt);
    EXPECT_EQ(sources.lookup((fixture.home / "skills/missing").string()), std::nullopt);
    // A linked skill folder is compared through its target.
    EXPECT_TRUE(sources.lookup((fixture.home / "skills/linked").string()).has_value());
}

} // namespace
} // namespace ContextCore
