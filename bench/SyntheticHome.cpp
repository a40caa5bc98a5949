/*
 * Builds a made-up home folder on disk for the benchmarks, with agent instructions, projects,
 * skills, plugin caches, session logs and memory documents, in amounts set by a size and with
 * choices drawn from a seed. writeSyntheticHome runs the stages in order, passing one Writer that
 * does and counts the file work and a Dice whose state carries over from stage to stage. Projects
 * come before skills because some skills are placed inside them, and the Codex database comes
 * after the logs because it lists the rollouts just written. Failed writes throw, while a link
 * that cannot be made is merely left uncounted. syntheticHomeCommand only turns arguments into a
 * folder, size and seed, and writes nothing.
 */
#include "bench/SyntheticHome.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace Ferrowind::Bench {

// With 4 project stores plus the Codex one there are 5 memory folders, so the 12 documents give
// each folder at least two. The 256 KiB of logs fit into a single Claude transcript, which leaves
// the Codex database without rows.
SyntheticHomeSize SyntheticHomeSize::small()
{
    return {.projects = 12,
        .nestedFoldersPerProject = 3,
        .filesPerNestedFolder = 4,
        .skills = 40,
        .pluginSkills = 10,
        .logBytes = 256 * 1024,
        .memoryProjectStores = 4,
        .memoryDocuments = 12};
}

// One GiB of logs in files of about 8 MiB comes to 128 files, 64 for each agent.
SyntheticHomeSize SyntheticHomeSize::large()
{
    return {.projects = 2000,
        .nestedFoldersPerProject = 8,
        .filesPerNestedFolder = 5,
        .skills = 5000,
        .pluginSkills = 600,
        .logBytes = 1024ull * 1024 * 1024};
}

namespace {

// Raw engine output only: the standard distributions differ between libraries, the engine does not.
class Dice {
public:
    // Each draw advances the engine, so adding, removing or reordering a draw changes everything
    // drawn after it from the same Dice.
    explicit Dice(std::uint64_t seed)
        : engine_(seed)
    {
    }
    // The result lies in 0 to n - 1. For n == 0 it returns 0 without drawing, which also avoids a
    // division by zero.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : engine_() % n; }
    // below(100) gives 0 to 99, so 30 passes for the thirty values 0 to 29, 0 never passes and 100
    // always does.
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    std::mt19937_64 engine_;
};

// Holds only a reference to the summary, so the summary must outlive it. The counts are of
// successful calls: writing the same path twice would count it twice.
class Writer {
public:
    explicit Writer(SyntheticHomeSummary& summary)
        : summary_(summary)
    {
    }

    void folder(const fs::path& path)
    {
        // create_directories is true only if it made something new, and a call adds at most one:
        // creating a/b/c from nothing counts as one folder, and repeating it adds none.
        if (fs::create_directories(path))
            ++summary_.folders;
    }

    // A file written by other means, counted like the rest.
    void counted(const fs::path& path)
    {
        ++summary_.files;
        summary_.bytes += fs::file_size(path);
    }

    // Creates the parent folders first, so callers can name deep paths directly. Binary mode keeps
    // the bytes on disk equal to content.size(), which is what the summary adds.
    void file(const fs::path& path, const std::string& content)
    {
        folder(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out)
            throw std::runtime_error("Could not write " + path.string());
        ++summary_.files;
        summary_.bytes += content.size();
    }

    void link(const fs::path& path, const fs::path& target)
    {
        folder(path.parent_path());
        // The error code keeps a failed link, such as one whose path is already taken, from ending
        // the run. The parent folder is created and counted either way.
        std::error_code error;
        fs::create_symlink(target, path, error);
        if (!error)
            ++summary_.links;
    }

private:
    SyntheticHomeSummary& summary_;
};

constexpr std::array kWords = {"deploy", "review", "release", "lint", "format", "test", "docs", "migrate", "triage",
    "audit", "bench", "search", "refactor", "plan", "debug", "ship"};

// The revision changes both the number of steps and the text of each: revision 0 has 12 lines and
// revision 1 has 13. The same name, description and revision give identical bytes, which is how
// the skill stage makes exact copies.
std::string skillDocument(const std::string& name, const std::string& description, int revision)
{
    std::string body = fmt::format("---\nname: {}\ndescription: {}\n---\n\n# {}\n\n", name, description, name);
    for (int line = 0; line < 12 + revision; ++line)
        body += fmt::format("- Step {} of the {} routine, revision {}.\n", line + 1, name, revision);
    return body;
}

// Between 20 and 219 rules, taking one draw for the length and one more for the word in each rule.
std::string instructions(const std::string& title, Dice& dice)
{
    std::string text = fmt::format("# {}\n\n", title);
    const auto lines = 20 + dice.below(200);
    for (std::uint64_t i = 0; i < lines; ++i)
        text += fmt::format("- Rule {}: keep {} changes small and tested.\n", i + 1, kWords[dice.below(kWords.size())]);
    return text;
}

// Codex's state database: one `threads` row per rollout, naming the folder the session ran in.
void writeCodexState(Writer& writer, const fs::path& home, const std::vector<std::pair<fs::path, std::string>>& threads)
{
    const fs::path path = home / ".codex/state_5.sqlite";
    // SQLite creates the database file but not the folders above it.
    writer.folder(path.parent_path());
    sqlite3* database = nullptr;
    // From here on `written` carries success forward: each step runs only if the ones before it
    // worked, so the clean-up below is reached on failure too and the error is thrown once, at the
    // end.
    bool written
        = sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    // The table is created first, then BEGIN opens one transaction for all the rows. Without it
    // each insert would be committed, and synced to disk, on its own.
    written = written
        && sqlite3_exec(database,
               "CREATE TABLE threads(id INTEGER PRIMARY KEY, rollout_path TEXT NOT NULL, cwd TEXT NOT NULL); BEGIN",
               nullptr, nullptr, nullptr)
            == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    written = written
        && sqlite3_prepare_v2(database, "INSERT INTO threads(rollout_path, cwd) VALUES (?1, ?2)", -1, &insert, nullptr)
            == SQLITE_OK;
    for (const auto& [rollout, cwd] : threads) {
        if (!written)
            break;
        const std::string log = rollout.string();
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the local string may go
        // away after the step.
        sqlite3_bind_text(insert, 1, log.c_str(), static_cast<int>(log.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, cwd.c_str(), static_cast<int>(cwd.size()), SQLITE_TRANSIENT);
        written = sqlite3_step(insert) == SQLITE_DONE;
        // A stepped statement must be reset before new values can be bound to it for the next row.
        sqlite3_reset(insert);
    }
    // Runs on success and failure alike. Finalizing a null statement does nothing, and a handle
    // must be closed even when opening it failed.
    sqlite3_finalize(insert);
    written = written && sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(database);
    if (!written)
        throw std::runtime_error("Could not write " + path.string());
    // Counted only after the close, when the committed pages are in the file and its size is
    // final.
    writer.counted(path);
}

// Writes files until their sizes add up to totalBytes, alternating between the two agents, and
// remembers each Codex rollout for the database. With zero bytes it leaves at once, so such a home
// has no state database either.
void writeLogs(Writer& writer, const fs::path& home, Dice& dice, std::uint64_t totalBytes, int projects)
{
    if (totalBytes == 0)
        return;
    std::vector<std::pair<fs::path, std::string>> threads;
    // Files of about 8 MB, half Claude transcripts and half Codex rollouts.
    const std::uint64_t perFile = std::min<std::uint64_t>(totalBytes, 8ull * 1024 * 1024);
    std::uint64_t written = 0;
    // Files end on a whole line and so can run slightly over their target. The total therefore
    // ends at or a little above totalBytes, never below it.
    for (int index = 0; written < totalBytes; ++index) {
        // Even indexes are Claude and odd ones Codex. With 12 projects, index 30 is a transcript
        // for app0006 (30 % 12), and index 3 is a rollout in day folder 04. The max() keeps the
        // remainder defined when there are no projects.
        const bool claude = index % 2 == 0;
        const fs::path path = claude
            ? home / ".claude/projects" / fmt::format("-home-user-Projects-app{:04}", index % std::max(projects, 1))
                / fmt::format("{:08x}-0000-4000-8000-{:012x}.jsonl", index, dice.below(1ull << 40))
            : home / ".codex/sessions/2026/11" / fmt::format("{:02}", 1 + index % 28)
                / fmt::format("rollout-2026-11-{:02}T10-00-00-{:08x}.jsonl", 1 + index % 28, index);
        std::string content;
        // The last file takes only what is left, so the total is not rounded up to another 8 MiB.
        const std::uint64_t target = std::min(perFile, totalBytes - written);
        const int day = 1 + index % 28;
        const std::string cwd = fmt::format("/home/user/Projects/app{:04}", index % std::max(projects, 1));
        // Four seconds a line from midnight: a session's lines come in time order through the day.
        const auto stamp = [day](int line) {
            const int second = (line * 4) % 86'400;
            return fmt::format(
                "2026-11-{:02}T{:02}:{:02}:{:02}.000Z", day, second / 3600, second / 60 % 60, second % 60);
        };
        // Real session shapes (an interactive Claude session with tool calls, a Codex terminal
        // session with turns, calls and outputs) around the token usage lines the usage history reads.
        if (!claude)
            content += fmt::format(
                "{{\"timestamp\":\"{}\",\"type\":\"session_meta\",\"payload\":{{\"id\":\"c{}\",\"timestamp\":\"{}\","
                "\"cwd\":\"{}\",\"originator\":\"codex-tui\",\"source\":\"cli\"}}}}\n",
                stamp(0), index, stamp(0), cwd);
        for (int line = 1; content.size() < target; ++line) {
            const int step = line % 4;
            const int call = line / 4;
            if (claude) {
                // The fields shared by the Claude lines. The uuid joins file index and line
                // number, so it does not repeat across files.
                const auto head = fmt::format("\"timestamp\":\"{}\",\"sessionId\":\"s{}\",\"entrypoint\":\"cli\","
                                              "\"cwd\":\"{}\",\"uuid\":\"u{}-{}\"",
                    stamp(line), index, cwd, index, line);
                if (step == 0)
                    content += fmt::format(
                        "{{\"type\":\"user\",{},\"message\":{{\"role\":\"user\",\"content\":\"{}\"}}}}\n", head,
                        std::string(20 + dice.below(200), 'p'));
                else if (step == 1)
                    content += fmt::format(
                        "{{\"type\":\"assistant\",{},\"message\":{{\"model\":\"claude-sonnet-4\",\"usage\":{{"
                        "\"input_tokens\":{},\"output_tokens\":{}}},\"content\":[{{\"type\":\"tool_use\",\"id\":\"t{}"
                        "\","
                        "\"name\":\"Bash\",\"input\":{{\"command\":\"{}\"}}}}]}}}}\n",
                        head, 100 + dice.below(5000), 10 + dice.below(900), call,
                        dice.chance(30) ? "git status" : "npm test");
                else if (step == 2)
                    content += fmt::format("{{\"type\":\"user\",{},\"message\":{{\"role\":\"user\",\"content\":[{{"
                                           "\"type\":\"tool_result\","
                                           "\"tool_use_id\":\"t{}\",\"content\":\"{}\",\"is_error\":false}}]}}}}\n",
                        head, call, std::string(40 + dice.below(400), 'r'));
                else
                    content += fmt::format(
                        "{{\"type\":\"assistant\",{},\"message\":{{\"model\":\"claude-sonnet-4\",\"stop_reason\":"
                        "\"end_turn\",\"usage\":{{\"input_tokens\":{},\"output_tokens\":{}}},\"content\":[{{\"type\":"
                        "\"text\",\"text\":\"{}\"}}]}}}}\n",
                        head, 100 + dice.below(5000), 10 + dice.below(900), std::string(40 + dice.below(400), 'x'));
            } else {
                const auto at = stamp(line);
                if (step == 0)
                    content += fmt::format(
                        "{{\"timestamp\":\"{}\",\"type\":\"event_msg\",\"payload\":{{\"type\":"
                        "\"task_started\",\"turn_id\":\"turn{}\",\"turn_attribution\":{{\"turn_trigger\":"
                        "\"user\"}}}}}}\n",
                        at, call);
                else if (step == 1)
                    content += fmt::format(
                        "{{\"timestamp\":\"{}\",\"type\":\"response_item\",\"payload\":{{\"type\":\"function_call\","
                        "\"name\":\"exec\",\"arguments\":\"{{\\\"cmd\\\":\\\"cargo "
                        "test\\\"}}\",\"call_id\":\"k{}\"}}}}\n",
                        at, call);
                else if (step == 2)
                    content += fmt::format("{{\"timestamp\":\"{}\",\"type\":\"response_item\",\"payload\":{{\"type\":"
                                           "\"function_call_output\",\"call_id\":\"k{}\",\"output\":\"{}\"}}}}\n",
                        at, call, std::string(40 + dice.below(400), 'o'));
                else
                    content += fmt::format(
                        "{{\"timestamp\":\"{}\",\"type\":\"event_msg\",\"payload\":{{\"type\":"
                        "\"token_count\",\"info\":{{\"total_token_usage\":{{\"input_tokens\":{},\"output_tokens\":{}}}}"
                        "},"
                        "\"note\":\"{}\"}}}}\n"
                        "{{\"timestamp\":\"{}\",\"type\":\"event_msg\",\"payload\":{{\"type\":\"task_complete\","
                        "\"turn_id\":\"turn{}\"}}}}\n",
                        at, 100 + dice.below(5000), 10 + dice.below(900), std::string(40 + dice.below(400), 'y'), at,
                        call);
            }
        }
        writer.file(path, content);
        // Adds the real size rather than the target, so the overrun of one file is taken off what
        // the later ones must fill.
        written += content.size();
        if (!claude)
            threads.emplace_back(
                path, (home / fmt::format("Projects/app{:04}", index % std::max(projects, 1))).string());
    }
    writeCodexState(writer, home, threads);
}

// Deals the documents out in turn over the project stores and the Codex folder. The Codex folder
// is always in the list, so the remainder below never divides by zero, even with no stores.
void writeMemories(Writer& writer, const fs::path& home, Dice& dice, int stores, int documents)
{
    if (documents <= 0)
        return;
    std::vector<fs::path> folders;
    for (int store = 0; store < stores; ++store)
        folders.push_back(home / ".claude/projects" / fmt::format("-home-user-Projects-app{:04}", store) / "memory");
    folders.push_back(home / ".codex/memories");
    std::vector<std::string> texts;
    for (int index = 0; index < documents; ++index) {
        // With 5 folders, document 7 goes to folder 2. Being a multiple of 7 it lands in
        // topics/<word>, a test made before the one for multiples of 3, so document 21 goes there
        // as well.
        const fs::path& folder = folders[static_cast<std::size_t>(index) % folders.size()];
        // Some documents sit in a topic folder or two below the store root.
        const fs::path nested = index % 7 == 0 ? folder / "topics" / kWords[dice.below(kWords.size())]
            : index % 3 == 0                   ? folder / "topics"
                                               : folder;
        std::string text;
        // About one document in ten repeats an earlier text byte for byte, giving the home true
        // duplicates. The first has nothing to copy and takes no draw for it.
        if (!texts.empty() && dice.chance(10)) {
            text = texts[dice.below(texts.size())];
        } else {
            // From 4,096 to 262,143 bytes, so just under 256 KiB at most.
            const std::uint64_t size = 4096 + dice.below(252 * 1024);
            text = fmt::format("# Memory {}\n\n", index);
            while (text.size() < size)
                text += fmt::format("- {} notes {}: keep the {} steps short.\n", kWords[dice.below(kWords.size())],
                    dice.below(100000), kWords[dice.below(kWords.size())]);
            // The loop stops only once the text has reached the size, so this always cuts, and the
            // last line may end in the middle.
            text.resize(size);
            // A few recent texts are enough to copy from; keeping them all would hold the whole store.
            if (texts.size() < 64)
                texts.push_back(text);
            else
                texts[dice.below(texts.size())] = text;
        }
        // The first round over the folders gives each one its MEMORY.md; later documents get a
        // numbered note. The number is unique, so no document overwrites another.
        const auto slot = static_cast<std::size_t>(index);
        writer.file(
            nested / (slot < folders.size() ? std::string("MEMORY.md") : fmt::format("note-{:05}.md", index)), text);
    }
}

} // namespace

SyntheticHomeSummary writeSyntheticHome(const fs::path& home, std::uint64_t seed, const SyntheticHomeSize& size)
{
    SyntheticHomeSummary summary;
    Writer writer(summary);
    Dice dice(seed);
    // Created before the check below, since is_empty() throws on a folder that does not exist.
    writer.folder(home);
    // Leftovers would mix with the new files and make the counts wrong, and an existing state
    // database would already have its table.
    if (!fs::is_empty(home))
        throw std::runtime_error("The synthetic home folder must be empty: " + home.string());

    // Home-level agent files.
    writer.file(home / ".codex/AGENTS.md", instructions("Codex global rules", dice));
    // The last line is an import of the file written next, so an import from the home folder has
    // something to resolve to.
    writer.file(home / ".claude/CLAUDE.md", instructions("Claude global rules", dice) + "\n@~/.claude/extra.md\n");
    writer.file(home / ".claude/extra.md", instructions("Imported notes", dice));
    writer.file(home / ".gemini/GEMINI.md", instructions("Gemini rules", dice));
    writer.file(home / ".claude/agents/reviewer.md", "---\nname: reviewer\n---\nReview changes.\n");
    writer.file(home / ".codex/config.toml", "model = \"gpt-5\"\n");

    // Projects, alternating between two of the default roots.
    std::vector<fs::path> projects;
    for (int p = 0; p < size.projects; ++p) {
        // Even numbers go under Projects and odd ones under Code: app0002 is in Projects, app0003
        // in Code.
        const fs::path root = home / (p % 2 == 0 ? "Projects" : "Code") / fmt::format("app{:04}", p);
        projects.push_back(root);
        writer.file(root / "AGENTS.md", instructions(fmt::format("app{:04} agents", p), dice));
        // When this file exists it imports the project's AGENTS.md, which was written for each
        // project just above.
        if (dice.chance(60))
            writer.file(root / "CLAUDE.md", instructions(fmt::format("app{:04} claude", p), dice) + "\n@AGENTS.md\n");
        if (dice.chance(30))
            writer.file(root / ".cursor/rules/style.mdc", "---\nalwaysApply: true\n---\nUse the house style.\n");
        writer.file(root / ".git/HEAD", "ref: refs/heads/main\n");
        writer.file(root / "README.md", fmt::format("# app{:04}\n", p));
        for (int n = 0; n < size.nestedFoldersPerProject; ++n) {
            const fs::path nested = root / "src" / fmt::format("module{:02}", n);
            // Only the first module can have rules of its own. The test of n comes first, so the
            // other modules take no draw.
            if (n == 0 && dice.chance(25))
                writer.file(nested / "AGENTS.md", instructions("module rules", dice));
            for (int f = 0; f < size.filesPerNestedFolder; ++f)
                writer.file(nested / fmt::format("file{:02}.ts", f), fmt::format("export const v{} = {};\n", f, p));
        }
        writer.folder(root / "node_modules/left-pad");
    }

    // Skills: most in the agents' home folders, some in projects; some linked, duplicated or drifted.
    constexpr std::array homeSkillFolders = {
        ".claude/skills", ".codex/skills", ".agents/skills", ".cursor/skills", ".grok/skills", ".config/devin/skills"};
    // Holds only real skill folders, never links or copies, so a link made below always leads
    // straight to a folder with a SKILL.md.
    std::vector<fs::path> written;
    for (int s = 0; s < size.skills; ++s) {
        // The number makes each name unique, so two skills never share a folder: skill 17 is
        // review-0017, as 17 % 16 picks the second word.
        const std::string name = fmt::format("{}-{:04}", kWords[static_cast<std::size_t>(s) % kWords.size()], s);
        const std::string description
            = fmt::format("Helps {} work in a repository.", kWords[dice.below(kWords.size())]);
        fs::path folder;
        // About one skill in five goes into a random project. With no projects the draw is skipped
        // and all of them go to the home folders.
        if (!projects.empty() && dice.chance(20))
            folder = projects[dice.below(projects.size())] / ".claude/skills" / name;
        else
            folder = home / homeSkillFolders[dice.below(homeSkillFolders.size())] / name;
        if (!written.empty() && dice.chance(8)) {
            // A linked skill folder pointing at an earlier one.
            writer.link(folder, written[dice.below(written.size())]);
            // A link has no files of its own. Writing on through it would overwrite the SKILL.md
            // of the skill it points to.
            continue;
        }
        writer.file(folder / "SKILL.md", skillDocument(name, description, 0));
        if (dice.chance(30))
            writer.file(folder / "agents/openai.yaml", "policy:\n  allow_implicit_invocation: false\n");
        written.push_back(folder);
        if (dice.chance(10)) {
            // A copy under another agent: exact (duplicated) or changed (drifted).
            const fs::path copy = home / homeSkillFolders[dice.below(homeSkillFolders.size())] / (name + "-copy");
            writer.file(copy / "SKILL.md", skillDocument(name, description, dice.chance(50) ? 0 : 1));
        }
    }

    // Plugin caches of Codex and Claude.
    static constexpr std::array<const char*, 3> pluginVersions {"1.10.0", "1.0.0", "0.9.0"};
    std::map<std::string, fs::path> registered; // Claude plugin key → newest version folder
    for (int s = 0; s < size.pluginSkills; ++s) {
        // Skill 10 is even, so it belongs to Claude, under market1 (10 % 3) and plugin001 (10 /
        // 8).
        const bool claude = s % 2 == 0;
        const fs::path folder = home / (claude ? ".claude/plugins/cache" : ".codex/plugins/cache")
            / fmt::format("market{}", s % 3) / fmt::format("plugin{:03}", s / 8);
        // With history, plugins alternate between two and three versions: plugin000 has two and
        // plugin001 has three. Without it there is just 1.0.0.
        const int versions = size.pluginHistory ? 2 + (s / 8) % 2 : 1;
        for (int v = 0; v < versions; ++v) {
            const fs::path plugin
                = folder / (size.pluginHistory ? pluginVersions[static_cast<std::size_t>(v)] : "1.0.0");
            // The version index doubles as the revision, so the same skill differs in text from
            // one cached version to the next.
            writer.file(plugin / "skills" / fmt::format("plugin-skill-{:04}", s) / "SKILL.md",
                skillDocument(fmt::format("plugin-skill-{:04}", s), "Shipped by a plugin.", v));
            if (s % 8 == 0) {
                writer.file(
                    plugin / ".claude-plugin/plugin.json", fmt::format("{{\"name\":\"plugin{:03}\"}}\n", s / 8));
                writer.file(plugin / "agents/helper.md", "---\nname: helper\n---\nHelps.\n");
                if (size.pluginHistory)
                    writer.file(plugin / "node_modules/dep/index.js", "module.exports = 1;\n");
            }
        }
        // Several skills can share a plugin, such as 0 and 6, both plugin000@market0. emplace
        // keeps the first entry, and the later ones carry the same path.
        if (size.pluginHistory && claude)
            registered.emplace(fmt::format("plugin{:03}@market{}", s / 8, s % 3), folder / pluginVersions[0]);
    }
    if (size.pluginHistory) {
        std::string registry = "{\"version\":2,\"plugins\":{";
        for (const auto& [key, path] : registered) {
            // The opening text ends in a brace and each entry ends in a bracket, so only the first
            // entry goes without a comma.
            if (registry.back() != '{')
                registry += ",";
            registry += fmt::format("\"{}\":[{{\"installPath\":\"{}\",\"scope\":\"user\"}}]", key, path.string());
        }
        writer.file(home / ".claude/plugins/installed_plugins.json", registry + "}}\n");
    }

    writeLogs(writer, home, dice, size.logBytes, size.projects);
    // Its own dice, so homes without memories stay exactly as they were.
    Dice memoryDice(seed ^ 0x6d656d6f7279ull);
    writeMemories(writer, home, memoryDice, size.memoryProjectStores, size.memoryDocuments);
    return summary;
}

// Takes the folder, an optional size and an optional seed, in that order. No arguments, or any
// argument that starts with a dash, gives nullopt rather than a guess.
std::optional<SyntheticHomeCommand> syntheticHomeCommand(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return std::nullopt;
    for (const std::string& argument : arguments)
        if (argument.starts_with('-'))
            return std::nullopt;
    SyntheticHomeCommand command;
    command.folder = arguments[0];
    // Only the exact word "large" matches here. Other sizes start as the small home, and the
    // prefixed forms below then replace it; an unknown word stays small.
    command.size
        = arguments.size() > 1 && arguments[1] == "large" ? SyntheticHomeSize::large() : SyntheticHomeSize::small();
    // The homes of the discovery, plugin and memory inventory benchmarks, at any scale: plugin homes
    // hold nothing but plugin caches with their history, memory homes nothing but memory stores with
    // six documents each unless the count of documents is given.
    if (arguments.size() > 1) {
        const std::string& size = arguments[1];
        // Call it only after starts_with has matched, as it skips the prefix unchecked. Parsing
        // stops at the first non-digit, so "memory=40,500" gives 40, and a missing number gives 0.
        const auto count = [&](std::string_view prefix) {
            return static_cast<int>(std::strtol(size.c_str() + prefix.size(), nullptr, 10));
        };
        if (size.starts_with("plugins="))
            command.size = SyntheticHomeSize {.pluginSkills = count("plugins="), .pluginHistory = true};
        else if (size.starts_with("large=")) {
            // The discovery benchmark's scaled homes: projects and skills in percent of the large
            // home, without transcripts (discovery never reads them).
            const int percent = count("large=");
            command.size = SyntheticHomeSize::large();
            command.size.logBytes = 0;
            // Multiplied before dividing, since percent / 100 would be 0 for anything under 100.
            // large=25 gives 500 projects, 1,250 skills and 150 plugin skills.
            command.size.projects = command.size.projects * percent / 100;
            command.size.skills = command.size.skills * percent / 100;
            command.size.pluginSkills = command.size.pluginSkills * percent / 100;
        } else if (size.starts_with("memory=")) {
            // memory=STORES or memory=STORES,DOCUMENTS.
            const int stores = count("memory=");
            const auto comma = size.find(',');
            // memory=40 means 240 documents, while memory=40,500 means 500 over the same 40
            // stores.
            const int documents = comma == std::string::npos
                ? 6 * stores
                : static_cast<int>(std::strtol(size.c_str() + comma + 1, nullptr, 10));
            command.size = SyntheticHomeSize {.memoryProjectStores = stores, .memoryDocuments = documents};
        }
    }
    // Without a third argument the command keeps its default seed. Text that is not a number is
    // read as 0.
    if (arguments.size() > 2)
        command.seed = std::strtoull(arguments[2].c_str(), nullptr, 10);
    return command;
}

} // namespace Ferrowind::Bench
