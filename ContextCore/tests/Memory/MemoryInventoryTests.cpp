/*
 * Builds small home folders on disk and checks what a scan of them lists as agent memory, which
 * notes it adds, and how the listed documents are then read and compared. A typical test writes
 * files through FakeHome, scans, and checks the entry paths and the notes as whole ordered lists,
 * so an extra note or a changed order fails it as surely as a missing one. Files have to be in
 * place before the scan. Some comparison cases add entries or change files afterwards, to reach
 * states the scan itself does not list. The last test covers path mapping alone and touches no
 * files.
 */
#include "ContextCore/Memory/MemoryInventory.h"
#include "ContextCore/Memory/MemoryPaths.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/TestItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace ContextCore;
using Testing::FakeHome;
using Testing::makeItem;
namespace fs = std::filesystem;

namespace {

// Large enough that no test reaches it by accident: the biggest tree here lists 501 single-file
// stores. Tests about the limit pass their own small value.
constexpr int screenLimit = 3000;

// Turns a note constant into an owning string, so that it can stand in a braced list beside notes
// built by joining a prefix and a path.
std::string note(std::string_view text)
{
    return std::string(text);
}

// Notes come sorted in byte order.
std::vector<std::string> sorted(std::vector<std::string> notes)
{
    std::ranges::sort(notes);
    return notes;
}

// Keeps the order of the entries, so comparing the result with a literal list checks the sorting
// as well as the contents.
std::vector<std::string> paths(const std::vector<MemoryEntry>& entries)
{
    std::vector<std::string> result;
    for (const auto& entry : entries)
        result.push_back(entry.path);
    return result;
}

// Runs a scan that is expected to succeed. A failed scan is recorded as a test failure and yields
// an empty inventory, so the caller goes on to its own checks instead of reading a missing value.
// Tests that expect an error, or that need a home path other than the FakeHome's own, call
// MemoryInventory::scan directly.
MemoryInventory scanned(const FakeHome& home, const std::vector<AIContextItem>& items = {},
    const std::optional<fs::path>& folder = std::nullopt, int limit = screenLimit)
{
    auto inventory = MemoryInventory::scan(items, home.path(), folder, limit);
    EXPECT_TRUE(inventory);
    return inventory.value_or(MemoryInventory {});
}

// Looks an entry up by its exact path text and gives null if there is none. The pointer leads into
// the inventory's own vector, so the inventory has to be a named variable that outlives it and is
// not appended to meanwhile.
const MemoryEntry* find(const MemoryInventory& inventory, const fs::path& path)
{
    const auto found = std::ranges::find(inventory.entries, path.string(), &MemoryEntry::path);
    return found == inventory.entries.end() ? nullptr : &*found;
}

} // namespace

// Discovered items alone feed this scan, since neither .codex/memories nor .claude/projects
// exists. Their absence adds no note: the two fixed notes are all that is expected.
TEST(MemoryInventory, WithoutStoresOnlyDiscoveredInstructionsAndRulesAndTheFixedNotes)
{
    FakeHome home;
    const auto claude = home.write("CLAUDE.md", "be brief");
    const auto rule = home.write("project/.cursor/rules/style.mdc", "rule text");
    const auto gemini = home.write(".gemini/GEMINI.md", "g");
    const auto plugin = home.write(".codex/plugins/cache/p/AGENTS.md", "p");
    const std::vector<AIContextItem> items = {
        makeItem(claude.string(), {.provider = AIContextProvider::claude, .bytes = 1}),
        makeItem(rule.string(),
            {.provider = AIContextProvider::cursor,
                .kind = AIContextKind::rule,
                .scope = AIContextScope::project,
                .applicability = AIContextOrigin::conditional}),
        makeItem(gemini.string(), {.provider = AIContextProvider::gemini}),
        makeItem(plugin.string(), {.applicability = AIContextOrigin::installedOnly}),
        makeItem((home / "linked/AGENTS.md").string(),
            {.provider = AIContextProvider::agents, .resolvedPath = (home / "elsewhere/AGENTS.md").string()}),
        // Skills and settings are not memory; a vanished file is left out without a note.
        makeItem(home.write("skills/a/SKILL.md").string(), {.kind = AIContextKind::skill}),
        makeItem(home.write(".codex/config.toml").string(), {.kind = AIContextKind::mcpConfig}),
        makeItem((home / "gone/AGENTS.md").string()),
    };
    // Has to exist before the scan, or this item would be dropped like gone/AGENTS.md.
    home.write("linked/AGENTS.md", "shared");

    const auto inventory = scanned(home, items);
    EXPECT_EQ(
        inventory.notes, sorted({note(MemoryInventory::availabilityNote), note(MemoryInventory::codexReadOnlyNote)}));
    std::vector<std::string> expected
        = {claude.string(), rule.string(), gemini.string(), plugin.string(), (home / "linked/AGENTS.md").string()};
    // Entries come ordered by path, not in the order of the items passed in.
    std::ranges::sort(expected);
    EXPECT_EQ(paths(inventory.entries), expected);

    const MemoryEntry* instructions = find(inventory, claude);
    ASSERT_NE(instructions, nullptr);
    // The struct keyword is needed because stat also names the function called below. The expected
    // date comes from the real file, as its modification time differs on every run.
    struct stat status { };
    ASSERT_EQ(::stat(claude.c_str(), &status), 0);
    // Compares the whole entry, so a wrong value in any listed field fails here. The item claimed
    // 1 byte while "be brief" is 8, which shows that the size is taken from disk.
    EXPECT_EQ(*instructions,
        (MemoryEntry {
            .path = claude.string(),
            .category = "Instructions",
            .agent = AgentRuntime::claude,
            .scope = "Global",
            .access = "Global · potential access",
            .bytes = 8, // the file's size, not the item's
            .modified = contextDate(status.st_mtim),
            .editable = true,
        }));
    EXPECT_EQ(instructions->name(), "CLAUDE.md");

    // The scope and the access text come from separate item fields: a project rule with
    // conditional applicability reads "Project" in one and "Conditional" in the other.
    const MemoryEntry* ruleEntry = find(inventory, rule);
    ASSERT_NE(ruleEntry, nullptr);
    EXPECT_EQ(ruleEntry->category, "Rule");
    EXPECT_EQ(ruleEntry->agent, AgentRuntime::cursor);
    EXPECT_EQ(ruleEntry->scope, "Project");
    EXPECT_EQ(ruleEntry->access, "Conditional · potential access");
    EXPECT_TRUE(ruleEntry->editable);

    // An entry can be listed without an agent. Being discovered is not enough to be editable
    // either: these three are listed but stay read-only.
    EXPECT_EQ(find(inventory, gemini)->agent, std::nullopt);
    EXPECT_FALSE(find(inventory, gemini)->editable);
    EXPECT_EQ(find(inventory, plugin)->access, "Installed only · potential access");
    EXPECT_FALSE(find(inventory, plugin)->editable);
    EXPECT_EQ(find(inventory, home / "linked/AGENTS.md")->agent, std::nullopt);
    EXPECT_FALSE(find(inventory, home / "linked/AGENTS.md")->editable);

    // Passing a folder adds one note and changes nothing else. The entries stay equal even though
    // only the rule lies inside that folder.
    const auto focused = scanned(home, items, home / "project");
    EXPECT_EQ(focused.notes,
        sorted({note(MemoryInventory::availabilityNote), note(MemoryInventory::codexReadOnlyNote),
            note(MemoryInventory::folderNote)}));
    EXPECT_EQ(focused.entries, inventory.entries);
}

// Covers files found by walking the stores, with no discovered items. The transcript lies outside
// a memory folder and stray-file is not a folder, so neither is listed, and the stray file does
// not stop the walk of its neighbour.
TEST(MemoryInventory, SavedMemoriesOfBothStores)
{
    FakeHome home;
    const auto codex = home.write(".codex/memories/prefs.md", "codex memory");
    const auto claude = home.write(".claude/projects/-work-app/memory/MEMORY.md", "claude memory");
    const auto nested = home.write(".claude/projects/-work-app/memory/topics/build.md", "nested");
    home.write(".claude/projects/-work-app/transcript.jsonl", "{}");
    home.write(".claude/projects/stray-file", "not a project");

    const auto inventory = scanned(home);
    // Byte order puts .claude before .codex, and the capital M of MEMORY.md before the t of
    // topics.
    EXPECT_EQ(paths(inventory.entries), (std::vector {claude.string(), nested.string(), codex.string()}));

    // The two stores differ in editing: a file from .codex/memories is read-only, one from a
    // project's memory folder is editable. Nesting under topics changes neither the scope nor the
    // access to it.
    const MemoryEntry* codexEntry = find(inventory, codex);
    ASSERT_NE(codexEntry, nullptr);
    EXPECT_EQ(codexEntry->category, "Saved memory");
    EXPECT_EQ(codexEntry->agent, AgentRuntime::codex);
    EXPECT_EQ(codexEntry->scope, "User store");
    EXPECT_EQ(codexEntry->access, "Agent-owned store · loading unverified");
    EXPECT_EQ(codexEntry->bytes, 12);
    EXPECT_FALSE(codexEntry->editable);

    const MemoryEntry* claudeEntry = find(inventory, nested);
    ASSERT_NE(claudeEntry, nullptr);
    EXPECT_EQ(claudeEntry->agent, AgentRuntime::claude);
    EXPECT_EQ(claudeEntry->scope, "Project store · folder mapping unverified");
    EXPECT_TRUE(claudeEntry->editable);

    // A path found by discovery and in a store is listed once, with the discovered item's fields.
    const auto both = scanned(home, {makeItem(codex.string(), {.provider = AIContextProvider::codex})});
    // Still three entries, not four. The discovered item wins over the store's version, which
    // turns the category from "Saved memory" to "Instructions" and makes the same file editable.
    ASSERT_EQ(both.entries.size(), 3U);
    EXPECT_EQ(find(both, codex)->category, "Instructions");
    EXPECT_TRUE(find(both, codex)->editable);
}

// The extension is matched without regard to case, so notes.MD counts while .mdc does not. A file
// called just .md has no extension by the filesystem library's rules, because its only dot is the
// leading one.
TEST(MemoryInventory, OnlyMarkdownFilesOutsideSkippedFoldersAreListed)
{
    FakeHome home;
    const auto upper = home.write(".codex/memories/notes.MD", "x");
    home.write(".codex/memories/notes.txt", "x");
    home.write(".codex/memories/notes.mdc", "x");
    home.write(".codex/memories/.md", "x");
    // The same four folder names are passed over in both kinds of store, though each holds a file
    // that would otherwise be listed.
    for (const auto folder : {"skills", "team", ".git", "rollout_summaries"}) {
        home.write(std::string(".codex/memories/") + folder + "/inside.md", "x");
        home.write(std::string(".claude/projects/p/memory/") + folder + "/inside.md", "x");
    }
    const auto inventory = scanned(home);
    EXPECT_EQ(paths(inventory.entries), (std::vector {upper.string()}));
    // Just the fixed notes: files and folders left out by name are dropped silently.
    EXPECT_EQ(inventory.notes.size(), 2U);
}

// Separates two ways of leaving something out. An ordinary file of another type is dropped
// silently, while links, special files and oversized documents each get a note with their path.
// Links are noted whatever their name or target, so root and folder count although they do not end
// in .md.
TEST(MemoryInventory, WhatAStoreHoldsBesidesDocumentsIsSkippedWithANote)
{
    FakeHome home;
    const std::string store = ".claude/projects/p/memory/";
    const auto kept = home.write(store + "kept.md", "x");
    // Exactly 256 KiB, or 262144 bytes, is still listed. The file one-byte-over.md, with 262145,
    // is not, so the bound is inclusive.
    const auto largest = home.write(store + "largest.md", std::string(256 * 1024, 'a'));
    home.write(store + "plain.txt", "not a document: skipped without a note");
    home.write("outside/secret.md", "x");
    std::vector<fs::path> skipped {
        home.symlink(store + "root", "/"),
        home.symlink(store + "shadow.md", "/etc/shadow"),
        home.symlink(store + "zero.md", "/dev/zero"),
        home.symlink(store + "self.md", home / store / "self.md"),
        home.symlink(store + "secret.md", home / "outside/secret.md"),
        home.symlink(store + "folder", home / "outside"),
        home / store / "pipe.md",
        home / store / "sparse.md",
        home / store / "one-byte-over.md",
    };
    // Opening a FIFO for reading normally blocks until a writer appears, so a scan that opened
    // this one could hang instead of failing.
    ASSERT_EQ(::mkfifo((home / store / "pipe.md").c_str(), 0600), 0);
    // The size is 2 GiB without writing that much data. The shift is done in uintmax_t because 2
    // << 30 does not fit a 32-bit int.
    fs::resize_file(home.write(store + "sparse.md", ""), std::uintmax_t {2} << 30);
    home.write(store + "one-byte-over.md", std::string(256 * 1024 + 1, 'a'));

    const auto inventory = scanned(home);
    EXPECT_EQ(paths(inventory.entries), (std::vector {kept.string(), largest.string()}));
    std::vector<std::string> expected
        = {note(MemoryInventory::availabilityNote), note(MemoryInventory::codexReadOnlyNote)};
    // One note per path, ended by a full stop: nine skipped paths and the two fixed notes make
    // eleven.
    for (const auto& path : skipped)
        expected.push_back(std::string(MemoryInventory::skippedItemPrefix) + path.string() + ".");
    EXPECT_EQ(inventory.notes, sorted(expected));
    // Pins the wording itself. The expected notes above are built from the same constant and would
    // follow any change to it.
    EXPECT_EQ(MemoryInventory::skippedItemPrefix, "Skipped linked, non-regular or oversized memory file: ");
}

// Folders a, b, c and d below the store root are the four allowed levels. The file in d is listed,
// while e would be a fifth level and is refused with a note, so five.md never appears.
TEST(MemoryInventory, StoresAreWalkedFourFoldersDeep)
{
    FakeHome home;
    const auto four = home.write(".codex/memories/a/b/c/d/four.md", "x");
    home.write(".codex/memories/a/b/c/d/e/five.md", "x");
    const auto inventory = scanned(home);
    EXPECT_EQ(paths(inventory.entries), (std::vector {four.string()}));
    EXPECT_NE(std::ranges::find(inventory.notes, note(MemoryInventory::walkRefusedNote)), inventory.notes.end());

    // The same depth without a fifth folder gives no extra note, so the refusal comes from meeting
    // e and not from reaching d.
    FakeHome shallow;
    shallow.write(".codex/memories/a/b/c/d/four.md", "x");
    EXPECT_EQ(scanned(shallow).notes.size(), 2U);
}

// Tells apart the two ways to hit the limit: running out in the middle of a walk gives the stopped
// note, and starting a walk with nothing left gives the refused note.
TEST(MemoryInventory, TheEntryLimitStopsTheWalk)
{
    FakeHome home;
    home.write(".codex/memories/a.md", "x");
    home.write(".codex/memories/b.md", "x");

    // With a limit of 1, a.md uses it up and b.md is the child that stops the walk.
    const auto limited = scanned(home, {}, std::nullopt, 1);
    EXPECT_EQ(paths(limited.entries), (std::vector {(home / ".codex/memories/a.md").string()}));
    EXPECT_EQ(limited.notes,
        sorted({note(MemoryInventory::availabilityNote), note(MemoryInventory::codexReadOnlyNote),
            note(MemoryInventory::walkStoppedNote)}));

    // Exactly enough: both listed, no note.
    EXPECT_EQ(scanned(home, {}, std::nullopt, 2).entries.size(), 2U);
    // A limit already used up refuses the next walk at its start.
    home.write(".claude/projects/p/memory/c.md", "x");
    // The .codex store comes first and its two files use up the limit, so the walk for project p
    // is refused before c.md is seen. The entry count would be 2 in either order; the refused note
    // is what shows the order.
    const auto refused = scanned(home, {}, std::nullopt, 2);
    EXPECT_EQ(refused.entries.size(), 2U);
    EXPECT_NE(std::ranges::find(refused.notes, note(MemoryInventory::walkRefusedNote)), refused.notes.end());
}

// Folders use up the limit without becoming entries, so a full store costs six and yields five.
// The limit is shared by all stores and is not counted afresh for each.
TEST(MemoryInventory, TheLimitCountsEveryListedChildInWalkOrder)
{
    // Twenty stores of three files and a folder with two more: six listed children per store.
    FakeHome home;
    for (int store = 0; store < 20; ++store) {
        for (const auto name : {"a.md", "b.md", "c.md", "sub/d.md", "sub/e.md"})
            home.write(".claude/projects/p" + std::to_string(store) + "/memory/" + name, "x");
    }
    struct Case {
        int limit;
        std::size_t entries;
        std::vector<std::string_view> notes;
    };
    // For 119, nineteen full stores use 114 and give 95 entries. The last store has 5 left, spent
    // on three files, the folder and one file inside it, which makes 99. No store follows, so
    // there is no refused note. At 120 everything fits exactly and nothing is noted.
    for (const auto& c : {
             // The sixth store finds the limit used up before it starts.
             Case {30, 25, {MemoryInventory::walkRefusedNote}},
             // The sixth store stops after its first child; the seventh finds the limit used up.
             Case {31, 26, {MemoryInventory::walkStoppedNote, MemoryInventory::walkRefusedNote}},
             Case {119, 99, {MemoryInventory::walkStoppedNote}},
             Case {120, 100, {}},
         }) {
        const auto inventory = scanned(home, {}, std::nullopt, c.limit);
        EXPECT_EQ(inventory.entries.size(), c.entries) << c.limit;
        std::vector<std::string> expected
            = {note(MemoryInventory::availabilityNote), note(MemoryInventory::codexReadOnlyNote)};
        for (const auto text : c.notes)
            expected.push_back(note(text));
        EXPECT_EQ(inventory.notes, sorted(expected)) << c.limit;
    }
}

// The cap on project stores is separate from the entry limit: 501 one-file stores stay far below
// 3000, so only the store cap can cut the list.
TEST(MemoryInventory, AtMostFiveHundredClaudeProjectStores)
{
    FakeHome home;
    for (int index = 0; index < 501; ++index)
        home.write(".claude/projects/p" + std::to_string(index) + "/memory/MEMORY.md", "x");
    const auto inventory = scanned(home);
    EXPECT_EQ(inventory.entries.size(), 500U);
    // Counted, not just searched for, so that the note cannot be repeated for each store over the
    // cap.
    EXPECT_EQ(std::ranges::count(inventory.notes, note(MemoryInventory::claudeStoreLimitNote)), 1);

    // Removing one store leaves exactly 500, which is still within the cap and brings no note.
    fs::remove_all(home / ".claude/projects/p0");
    const auto exactly = scanned(home);
    EXPECT_EQ(exactly.entries.size(), 500U);
    EXPECT_EQ(std::ranges::count(exactly.notes, note(MemoryInventory::claudeStoreLimitNote)), 0);
}

// Store locations that are not real folders give no entries, and the scan still succeeds. The note
// depends on which location is affected and on whether it is a link or something else.
TEST(MemoryInventory, LinkedAndUnreadableLocations)
{
    FakeHome home;
    home.write("dotfiles/memories/kept.md", "x");
    home.mkdir(".codex");
    home.symlink(".codex/memories", home / "dotfiles/memories");
    home.write("elsewhere/projects/p/memory/x.md", "x");
    home.mkdir(".claude");
    home.symlink(".claude/projects", home / "elsewhere/projects");

    // A linked projects folder is neither walked nor noted; a linked store root is noted.
    const auto inventory = scanned(home);
    // Both link targets hold a Markdown file that a walk through the link would have listed.
    EXPECT_TRUE(inventory.entries.empty());
    EXPECT_EQ(inventory.notes,
        sorted({note(MemoryInventory::availabilityNote), note(MemoryInventory::codexReadOnlyNote),
            std::string(MemoryInventory::linkedLocationPrefix) + (home / ".codex/memories").string()}));

    // A store root that cannot be listed, and a projects folder that is not a folder.
    FakeHome broken;
    // mkfifo does not create parent folders, so .codex has to be made first.
    broken.mkdir(".codex");
    const auto pipe = broken / ".codex/memories";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    broken.write(".claude/projects", "a file");
    const auto unlisted = scanned(broken);
    EXPECT_EQ(unlisted.notes,
        sorted({note(MemoryInventory::claudeUnlistedNote), note(MemoryInventory::availabilityNote),
            note(MemoryInventory::codexReadOnlyNote),
            std::string(MemoryInventory::unavailableLocationPrefix) + pipe.string()}));
}

// A link at the home itself is followed, unlike a link at a store root. The entry is listed under
// the real folder and not under home-link, and no linked-location note appears.
TEST(MemoryInventory, AHomeReachedThroughALinkIsResolvedForTheStores)
{
    FakeHome root;
    // Three steps up from m.md pass memories and .codex and end at real-home.
    const auto real = root.write("real-home/.codex/memories/m.md", "x").parent_path().parent_path().parent_path();
    const auto linkedHome = root.symlink("home-link", real);
    const auto inventory = MemoryInventory::scan({}, linkedHome, std::nullopt, screenLimit);
    ASSERT_TRUE(inventory);
    EXPECT_EQ(paths(inventory->entries), (std::vector {(real / ".codex/memories/m.md").string()}));
    EXPECT_EQ(inventory->notes.size(), 2U);
}

// The stop is requested before either call, so both have to notice it without help from timing.
// Each reports cancellation as its error and does not return a partial result.
TEST(MemoryInventory, AStopRequestEndsTheScanAndTheComparison)
{
    FakeHome home;
    home.write(".codex/memories/a.md", "x");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(MemoryInventory::scan({}, home.path(), std::nullopt, screenLimit, stop.get_token()).error(),
        CancellationError {});
    // Scanned without the stop token, so that the comparison gets a real entry to work on.
    const auto inventory = scanned(home);
    EXPECT_EQ(MemoryInventory::compare(inventory.entries, home.path(), stop.get_token()).error(), CancellationError {});
}

// Two groups are expected out of the many entries. A text that occurs once, such as lonely.md,
// forms no group and does not count as skipped; skipped counts just the documents that could not
// be read as text.
TEST(MemoryInventory, ComparisonGroupsIdenticalTextsAndSkipsWhatItCannotRead)
{
    FakeHome home;
    const std::string shared = "Prefer small commits.\n";
    home.write(".codex/memories/style.md", shared);
    home.write(".claude/projects/p/memory/style.md", shared);
    home.write(".claude/projects/q/memory/other.md", "different");
    home.write(".claude/projects/q/memory/also-other.md", "different");
    home.write(".claude/projects/q/memory/lonely.md", "alone");
    // The length is given explicitly because a string built from the bare literal would end at the
    // zero byte and hold just "a".
    home.write(".claude/projects/r/memory/binary.md", std::string("a\0b", 3));

    auto inventory = scanned(home);
    // Two identical documents too large to read whole (the scan lists none such, discovery may).
    const std::string large(static_cast<std::size_t>(MemoryInventory::maximumDocumentBytes) + 1, 'a');
    // Two equal copies are used so that a reader that cut them short would produce a third group.
    // They lie outside the stores and are added by hand.
    for (const auto name : {"big.md", "big-copy.md"})
        inventory.entries.push_back(MemoryEntry {.path = home.write(std::string("large/") + name, large).string()});
    // An entry whose file became a FIFO since the scan, and one that vanished.
    inventory.entries.push_back(MemoryEntry {.path = (home / ".claude/projects/r/memory/pipe.md").string()});
    // Created after the scan, as the scan would have left a FIFO out of its entries.
    ASSERT_EQ(::mkfifo((home / ".claude/projects/r/memory/pipe.md").c_str(), 0600), 0);
    inventory.entries.push_back(MemoryEntry {.path = (home / "gone.md").string()});

    const auto comparison = MemoryInventory::compare(inventory.entries, home.path());
    ASSERT_TRUE(comparison);
    ASSERT_EQ(comparison->groups.size(), 2U);
    // Sorted by the first member's path; members in input order.
    EXPECT_EQ(paths(comparison->groups[0]),
        (std::vector {
            (home / ".claude/projects/p/memory/style.md").string(), (home / ".codex/memories/style.md").string()}));
    EXPECT_EQ(paths(comparison->groups[1]),
        (std::vector {(home / ".claude/projects/q/memory/also-other.md").string(),
            (home / ".claude/projects/q/memory/other.md").string()}));
    // The five are binary.md, the two big files, the FIFO and the vanished file. One bad document
    // does not fail the comparison or disturb the groups.
    EXPECT_EQ(comparison->skipped, 5);
}

// Both files start out as "same" and would form a group. The callback alters a.md between its
// opening and the end of its read, so that document is skipped, and b.md is left with no partner.
TEST(MemoryInventory, ADocumentChangedWhileReadIsSkipped)
{
    FakeHome home;
    const auto first = home.write(".claude/projects/p/memory/a.md", "same");
    home.write(".claude/projects/p/memory/b.md", "same");
    const auto inventory = scanned(home);
    int reads = 0;
    const auto comparison = MemoryInventoryDetail::compare(
        inventory.entries, home.path(), {}, [&](SkillDocumentReader::detail::ReadStage stage) {
            // The stage is tested first, so reads counts opened files and no other stage. Only the
            // first file opened is altered, which has to be a.md: had b.md been opened first, a.md
            // would simply be read in its longer form and nothing would be skipped.
            if (stage == SkillDocumentReader::detail::ReadStage::opened && reads++ == 0) {
                // The temporary stream is flushed and closed at the end of this statement, so the
                // extra text is in the file before the reader goes on.
                std::ofstream(first, std::ios::app) << " and more";
            }
        });
    ASSERT_TRUE(comparison);
    EXPECT_TRUE(comparison->groups.empty());
    EXPECT_EQ(comparison->skipped, 1);
}

// A read passes on the reader's own error code, so a caller can tell a link from undecodable text.
TEST(MemoryInventory, ReadGivesTheDocumentOrTheReadersFailure)
{
    FakeHome home;
    const auto file = home.write(".claude/projects/p/memory/a.md", "text");
    const auto document = MemoryInventory::read(MemoryEntry {.path = file.string()}, home.path());
    ASSERT_TRUE(document);
    EXPECT_EQ(*document, (SkillDocument {"text", 4, false}));

    // The target is a readable document in the same folder, so the link itself is the reason for
    // the refusal.
    home.symlink(".claude/projects/p/memory/link.md", file);
    EXPECT_EQ(
        MemoryInventory::read(MemoryEntry {.path = (home / ".claude/projects/p/memory/link.md").string()}, home.path())
            .error(),
        SkillDocumentReadError::symlink);
    // The bytes 0xFF and 0xFE never occur in valid UTF-8.
    home.write(".claude/projects/p/memory/bad.md", "\xff\xfe");
    EXPECT_EQ(
        MemoryInventory::read(MemoryEntry {.path = (home / ".claude/projects/p/memory/bad.md").string()}, home.path())
            .error(),
        SkillDocumentReadError::invalidUTF8);
}

// On macOS, /tmp and /var are links into /private, so two spellings can mean one file. On Linux
// they are unrelated paths: mapped returns its input unchanged, and same is true only for the
// identical pair.
TEST(MemoryPaths, TheMacOSPrivatePrefixIsTheIdentityOnLinux)
{
    struct Case {
        std::string_view first;
        std::string_view second;
        bool same;
    };
    for (const auto& c : {
             Case {"/tmp/a", "/tmp/a", true},
             Case {"/tmp/a", "/tmp/b", false},
             Case {"/tmp/a", "/private/tmp/a", false},
             Case {"/var/x", "/private/var/x", false},
         }) {
        EXPECT_EQ(MemoryPaths::same(c.first, c.second), c.same) << c.first << " " << c.second;
        EXPECT_EQ(MemoryPaths::mapped(c.first), c.first);
    }
}
