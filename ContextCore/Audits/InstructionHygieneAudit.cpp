/*
 * Collects findings and file rows about agent instructions, skills and memory files under a home
 * folder and its projects. The home imports are walked first, because the canonical paths they
 * reach also count as visible in each project; every project reached then gets its own walk,
 * mention check and AGENTS.md check. After each walk the loaded texts are cut down to the lines
 * that name the Skill tool. The skill folders are read next, since the disabled-skill check joins
 * those lines with the skill names recorded there. Memory sizes come last, and repeated findings
 * and rows are dropped by id at the end.
 */
#include "ContextCore/Audits/InstructionHygieneAudit.h"

#include "ContextCore/Discovery/InstructionImports.h"
#include "ContextCore/Skills/Frontmatter.h"
#include "ContextCore/Skills/SkillPolicyResolver.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/BoundedTextReader.h"
#include "ContextCore/Support/ByteCountFormat.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/RegularExpression.h"
#include "ContextCore/Support/UnicodeText.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace ContextCore {

namespace {

using Status = ConfigurationFileCheck::Status;
using Severity = ConfigurationIssueSeverity;

// The row details spell this limit out as 256 KiB, so the value and those texts have to change
// together.
constexpr std::int64_t maximumDocumentBytes = 262144;
// Roots are at depth 0. A file at depth 5 is still read and its imports are judged, but they are
// not followed.
constexpr int maximumImportHops = 5;
// Applied after sorting, so a larger store is cut to its first 500 folder names in the same order
// on each run.
constexpr std::size_t maximumMemoryProjects = 500;
// Above 8 MiB a memory file is measured by its size alone and its lines are not counted.
constexpr std::int64_t maximumCountedBytes = 8388608;
// Bounds the text of one finding: 28 broken links are listed as 25 names followed by " and 3
// more".
constexpr std::size_t maximumListedLabels = 25;
// A folder that does not list within this time (a dead mount) contributes nothing.
constexpr double listingTimeout = 2.0;

// Kept in lower case because they are searched for in a lowercased description. The order matters
// when several occur: the first one found here is the one quoted.
constexpr std::array broadTriggerPhrases {
    std::string_view("trigger automatically"),
    std::string_view("triggers automatically"),
    std::string_view("auto-trigger"),
    std::string_view("do not wait for the user"),
    std::string_view("don't wait for the user"),
    std::string_view("when in doubt"),
    std::string_view("always use this skill"),
};

// Ties a memory file to its limit through a member pointer, so one loop can read the right field
// of whichever thresholds the caller passed. The tag becomes part of the issue id; changing it
// breaks the match with stored baselines.
struct CodexMemoryFile {
    std::string_view file;
    std::int64_t InstructionHygieneAudit::Thresholds::*threshold;
    std::string_view tag;
};

constexpr std::array codexMemoryFiles {
    CodexMemoryFile {
        "memory_summary.md", &InstructionHygieneAudit::Thresholds::codexMemorySummaryBytes, "codex-summary"},
    CodexMemoryFile {"MEMORY.md", &InstructionHygieneAudit::Thresholds::codexMemoryBytes, "codex-memory"},
};

// Follows links, so a link whose target is gone counts as absent. The skill walk relies on this to
// tell a broken link from a working one.
bool exists(const std::string& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0;
}

// Follows links too, so a link to a skill folder is treated like the folder itself.
bool isFolder(const std::string& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string decimal(std::int64_t value)
{
    return std::to_string(value);
}

// Entry names of a folder, hidden ones included, in code-point order; none when it cannot be listed.
std::optional<std::vector<std::string>> sortedNames(const std::string& folder)
{
    auto listing = BoundedDirectoryReader::children(folder, listingTimeout);
    if (!listing)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(listing->size());
    for (const auto& entry : *listing)
        names.push_back(entry.filename().string());
    // Directory order is not fixed by the system. Sorting makes it repeatable which entries fall
    // within the caps and which of two duplicates is seen first.
    std::ranges::sort(names);
    return names;
}

// The code point just before byte `offset`, or none at the start of the text.
std::optional<UChar32> codePointBefore(std::string_view text, std::size_t offset)
{
    if (offset == 0)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto index = static_cast<std::int32_t>(offset);
    UChar32 value = 0;
    // Malformed UTF-8 before the offset gives a negative value, which the caller must test before
    // treating the result as a character.
    U8_PREV(bytes, 0, index, value);
    return value;
}

// Escapes every ASCII punctuation character, so a skill name matches only itself.
std::string escapedForPattern(std::string_view text)
{
    std::string result;
    result.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric
            = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        // Bytes from 0x80 up belong to multi-byte characters, and a backslash between them would
        // break the UTF-8. As an example, "my-skill" becomes "my\-skill", while letters and digits
        // stay bare because escaping them could give them a special meaning.
        if (byte < 0x80 && byte > ' ' && !alphanumeric)
            result.push_back('\\');
        result.push_back(c);
    }
    return result;
}

// Compiled once, on first use. A null result means the pattern did not compile, and the mention
// check is then skipped as a whole.
const RegularExpression* instructionMentionPattern()
{
    static const std::optional<RegularExpression> pattern = []() -> std::optional<RegularExpression> {
        // At least one folder must come before the file name: "docs/rules/style.md" matches, a
        // bare "style.md" does not. The closing word boundary keeps "docs/page.mdx" out.
        auto compiled = RegularExpression::compile(R"((~/|/|\.\.?/)?([A-Za-z0-9_.\-]+/)+[A-Za-z0-9_.\-]+\.md\b)");
        if (!compiled)
            return std::nullopt;
        return std::move(*compiled);
    }();
    return pattern ? &*pattern : nullptr;
}

// `lines` is empty when no count was asked for, the file is too large or it could not be read; the
// byte size is valid in all of these cases.
struct Measurement {
    std::int64_t bytes = 0;
    std::optional<std::int64_t> lines;
};

// Size of a regular file (a link is not followed) and, when asked and small enough, its line count.
// The count reads through a no-follow, non-blocking descriptor, so a file swapped for a FIFO between
// the status and the open cannot hang the audit.
std::optional<Measurement> measure(const std::string& path, bool countLines)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    Measurement result {static_cast<std::int64_t>(status.st_size), std::nullopt};
    if (!countLines || result.bytes > maximumCountedBytes)
        return result;
    const auto file = NoFollowFile::open(path);
    if (!file)
        return result;
    const auto opened = file->status();
    if (!opened || !S_ISREG(opened->st_mode))
        return result;
    auto data = file->readBounded(static_cast<std::size_t>(result.bytes));
    if (!data)
        return result;
    // Holds the count to the size taken at the start, so that lines and bytes describe the same
    // stretch of a file that grows during the audit.
    if (std::ssize(*data) > result.bytes)
        data->resize(static_cast<std::size_t>(result.bytes));
    std::int64_t lines = std::ranges::count(*data, '\n');
    // A last line without a newline still counts: "a\nb" and "a\nb\n" both give 2, and an empty
    // file gives 0.
    if (!data->empty() && data->back() != '\n')
        ++lines;
    result.lines = lines;
    return result;
}

// Carries one audit from start to end. Findings, the sets of files already judged and the skill
// count build up in members and are not reset, so each audit needs a fresh object.
class Auditor {
public:
    Auditor(std::string home, const InstructionHygieneAudit::Thresholds& thresholds, std::stop_token stop,
        const InstructionHygieneAudit::Lookup& lookup)
        : home_(std::move(home))
        , thresholds_(thresholds)
        , stop_(std::move(stop))
        , lookup_(lookup)
    {
    }

    InstructionHygieneAudit::Result run(const std::vector<fs::path>& projectFolders)
    {
        const auto projects = projectList(projectFolders);

        const auto globalVisible = claudeRoots({appendingPathComponent(home_, ".claude/CLAUDE.md")});
        // The mention check needs the full texts, which `condenseLoaded` releases, so these two
        // calls cannot be swapped.
        unimportedReferences(globalVisible);
        condenseLoaded();
        // Set aside so that a project's mention check looks only at files from its own walk. The
        // home files would otherwise be checked again for every project.
        auto allLoaded = std::move(loaded_);

        for (const auto& project : projects) {
            if (stopped())
                break;
            // The vector was moved from, or still holds emptied entries of the previous project,
            // so it is brought back to a known empty state.
            loaded_.clear();
            auto visible = claudeRoots(
                {appendingPathComponent(project, "CLAUDE.md"), appendingPathComponent(project, ".claude/CLAUDE.md"),
                    appendingPathComponent(project, "CLAUDE.local.md")});
            // What the home instructions import is loaded in every project, so a project file that
            // mentions it needs no import of its own.
            visible.insert(globalVisible.begin(), globalVisible.end());
            unimportedReferences(visible);
            condenseLoaded();
            agentsVisibility(project, visible);
            std::ranges::move(loaded_, std::back_inserter(allLoaded));
        }
        // Puts the home and project files back together for the disabled-skill check, also when a
        // stop request ended the loop early.
        loaded_ = std::move(allLoaded);

        // Home comes first, so its skills use up the shared skill limit before those of the
        // projects.
        std::vector<std::string> bases {home_};
        bases.insert(bases.end(), projects.begin(), projects.end());
        constexpr std::array skillFolders {
            std::pair {std::string_view(".claude/skills"), AgentRuntime::claude},
            std::pair {std::string_view(".codex/skills"), AgentRuntime::codex},
            std::pair {std::string_view(".agents/skills"), AgentRuntime::codex},
        };
        for (const auto& base : bases)
            for (const auto& [folder, runtime] : skillFolders)
                if (!stopped())
                    skills(appendingPathComponent(base, folder), runtime);

        // Depends on both earlier stages: the condensed lines in `loaded_` and the names that
        // `skills` put in `disabledSkills_`.
        disabledSkillMentions();
        memory();
        return deduplicated();
    }

private:
    // A file read by a walk. Its text is needed only until the walk's mentions are checked; after that
    // only the lines that name the Skill tool are kept, which is all the disabled-skill check reads.
    struct Loaded {
        std::string path;
        std::string text;
        // Zero-based line index and the line itself; findings add one to the index.
        std::vector<std::pair<std::int64_t, std::string>> skillToolLines;
    };

    void condenseLoaded()
    {
        for (auto& file : loaded_) {
            std::int64_t j = -1;
            // The lines are views into `file.text`, so the kept ones are copied out before that
            // text is released.
            for (const auto line : linesOf(file.text)) {
                ++j;
                if (UnicodeText::lowercased(line).find("skill tool") != std::string::npos)
                    file.skillToolLines.emplace_back(j, line);
            }
            // Swapping with a temporary gives the memory back, whereas `clear()` would normally
            // keep the buffer.
            std::string().swap(file.text);
        }
    }

    bool stopped() const { return stop_.stop_requested(); }

    void addRow(AgentRuntime runtime, std::string path, Status status, std::string detail)
    {
        files_.push_back({runtime, std::move(path), status, std::move(detail)});
    }

    std::vector<std::string> projectList(const std::vector<fs::path>& folders) const
    {
        std::vector<std::string> result;
        std::unordered_set<std::string> kept;
        // A negative limit counts as 0, which would otherwise turn into a huge unsigned number and
        // lift the limit.
        const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, thresholds_.maximumProjects));
        for (const auto& folder : folders) {
            if (result.size() >= limit)
                break;
            auto path = standardizedPath(folder.string());
            // Skipped entries do not use up the limit. With home /h and a limit of 2, the list /h,
            // /w/a, /w/a, /w/b, /w/c gives /w/a and /w/b.
            if (path == home_ || !kept.insert(path).second)
                continue;
            result.push_back(std::move(path));
        }
        return result;
    }

    // Breadth first through the @ imports of the given roots; the canonical paths reached.
    std::set<std::string> claudeRoots(const std::vector<std::string>& roots)
    {
        std::deque<std::pair<std::string, int>> queue;
        // Roots are optional files, so an absent one leaves neither a row nor a finding.
        for (const auto& root : roots)
            if (exists(root))
                queue.emplace_back(root, 0);
        // Stops import cycles: if A imports B and B imports A, the second A is dropped here.
        // Canonical paths make this work when a file is also reached through a link.
        std::set<std::string> seen;
        std::set<std::string> visible;
        while (!queue.empty() && !stopped()) {
            const auto [path, depth] = std::move(queue.front());
            queue.pop_front();
            const std::string canonical = canonicalPath(path);
            if (!seen.insert(canonical).second)
                continue;
            // Recorded before the read, so a file that is too large or unreadable still counts as
            // imported and mentions of it are not reported.
            visible.insert(canonical);
            // The link is resolved for reading only; rows and findings keep the path as it was
            // reached.
            auto text = BoundedTextReader::read(resolvingSymlinks(path), maximumDocumentBytes);
            if (!text) {
                addRow(AgentRuntime::claude, path, Status::unverified,
                    "Unreadable, non-UTF-8 or above 256 KiB; imports were not checked.");
                continue;
            }
            addRow(AgentRuntime::claude, path, Status::checked,
                "@imports (up to " + decimal(maximumImportHops)
                    + " hops), referenced instruction files and Skill tool mentions.");
            // The home walk and several project walks can reach the same file. Its import problems
            // are reported the first time only, but its imports are followed each time, because
            // every walk needs its own complete set of visible files.
            const bool judged = checkedImports_.insert(canonical).second;
            for (auto& reference : InstructionImports::references(path, *text, home_)) {
                using Kind = InstructionImports::Status::Kind;
                std::optional<std::string> actual = reference.actualPath;
                Kind kind = reference.status.kind;
                // A name that matches only in another letter case loads nowhere but on a
                // case-insensitive volume: where the spelling itself does not open, it is missing.
                if (kind == Kind::caseMismatch && !lookup_.resolvesAsSpelled(reference.requestedPath)) {
                    kind = Kind::missing;
                    actual.reset();
                }
                if (judged && kind == Kind::missing)
                    issues_.push_back(missingImport(reference, path));
                else if (judged && kind == Kind::caseMismatch)
                    issues_.push_back(importCaseDiffers(reference, path));
                // A missing import has no actual path and ends here. Breadth-first order means a
                // file reached by two routes is handled at its smallest depth, which leaves the
                // most hops for its own imports.
                if (actual && depth + 1 <= maximumImportHops)
                    queue.emplace_back(*actual, depth + 1);
            }
            // The reader's buffer has room for the whole limit; the walks keep many texts at once.
            text->shrink_to_fit();
            loaded_.push_back({path, std::move(*text), {}});
        }
        return visible;
    }

    static std::vector<std::string_view> linesOf(std::string_view text) { return FrontmatterGrammar::splitLines(text); }

    // Lines that hold inline code, with only the code kept at its place; fenced blocks stay out.
    static std::vector<InstructionImports::ProseLine> codeSpanLines(
        std::string_view text, const std::vector<InstructionImports::ProseLine>& prose)
    {
        const auto lines = linesOf(text);
        std::vector<InstructionImports::ProseLine> result;
        // The prose entries decide which lines are looked at, while the content comes from the
        // original line, where the code is still present.
        for (const auto& entry : prose) {
            const auto index = static_cast<std::size_t>(entry.index);
            if (index >= lines.size() || lines[index].find('`') == std::string_view::npos)
                continue;
            const std::string_view line = lines[index];
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
            const auto size = static_cast<std::int32_t>(line.size());
            std::string copy;
            copy.reserve(line.size());
            bool inCode = false;
            std::size_t opened = 0; // where the copy of the open span starts
            std::int32_t offset = 0;
            while (offset < size) {
                const std::int32_t start = offset;
                UChar32 value = 0;
                // Steps by whole code points, so multi-byte characters inside a span are copied
                // intact. Each character outside a span, and each backtick, becomes one space:
                // "see `docs/a.md`" turns into five spaces, the path and one more space. The path
                // thus has a space before it, as the caller's boundary check requires.
                U8_NEXT(bytes, offset, size, value);
                if (value == '`') {
                    inCode = !inCode;
                    copy.push_back(' ');
                    opened = copy.size();
                } else if (inCode) {
                    copy.append(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
                } else {
                    copy.push_back(' ');
                }
            }
            // A backtick that is never closed opens no span: what follows it is prose, blanked here.
            if (inCode)
                copy.replace(opened, std::string::npos, copy.size() - opened, ' ');
            result.push_back({entry.index, std::move(copy)});
        }
        return result;
    }

    void unimportedReferences(const std::set<std::string>& visible)
    {
        const RegularExpression* pattern = instructionMentionPattern();
        if (pattern == nullptr)
            return;
        const auto& ruleNames = InstructionHygieneAudit::ruleFileNames();
        for (const auto& [path, text, skillToolLines] : loaded_) {
            if (stopped())
                return;
            const auto lines = linesOf(text);
            // Prose and inline code are searched as separate candidates, and both keep the index
            // of their original line for reporting.
            auto candidates = InstructionImports::proseLines(text);
            auto spans = codeSpanLines(text, candidates);
            std::ranges::move(spans, std::back_inserter(candidates));
            const std::string folder = parentPath(path);
            // Lets a file mention its own path without a finding.
            const std::string self = canonicalPath(path);
            for (const auto& candidate : candidates) {
                const auto matches = pattern->allMatches(candidate.text);
                if (!matches)
                    continue;
                for (const auto& match : *matches) {
                    const auto& whole = match.whole();
                    // A mention must start the text or follow white space, an opening bracket, a
                    // quote or an asterisk. This rejects the tail of a longer address and also
                    // "@docs/rules/a.md", where the "@" marks a real import. A negative value,
                    // from malformed UTF-8, is rejected as well.
                    if (const auto before = codePointBefore(candidate.text, whole.offset)) {
                        constexpr std::u32string_view allowed = U"(\"'[*";
                        const auto value = static_cast<char32_t>(*before);
                        if (*before < 0
                            || (!UnicodeText::isWhiteSpace(value) && allowed.find(value) == std::u32string_view::npos))
                            continue;
                    }
                    const std::string& mention = whole.text;
                    const auto index = static_cast<std::size_t>(candidate.index);
                    // Tested on the original line, because the candidate may have the words around
                    // the path blanked out.
                    if (index < lines.size() && pointsOnward(lines[index], mention))
                        continue;
                    std::string resolved;
                    // Follows the rules for imports: "~/" starts at home, a leading slash is
                    // absolute, and anything else starts at the folder of the mentioning file.
                    if (mention.starts_with("~/"))
                        resolved = appendingPathComponent(home_, std::string_view(mention).substr(2));
                    else if (mention.starts_with('/'))
                        resolved = mention;
                    else
                        resolved = appendingPathComponent(folder, mention);
                    resolved = standardizedPath(resolved);
                    // A mention of something that does not exist is ordinary text and gives no
                    // finding, unlike a missing import.
                    if (!isInstructionFile(resolved, ruleNames) || !exists(resolved) || isFolder(resolved))
                        continue;
                    // `visible` holds canonical paths, so the target has to be brought to the same
                    // form before it is compared.
                    const std::string target = canonicalPath(resolved);
                    if (target == self || visible.contains(target))
                        continue;
                    issues_.push_back(unimported(mention, path, candidate.index + 1));
                }
            }
        }
    }

    // "read <path> before working there" hands the file to the reader on purpose.
    static bool pointsOnward(std::string_view line, const std::string& mention)
    {
        // Backticks are removed because the mention comes without them: "Read `docs/rules/db.md`
        // before working there" then contains the phrase built below, and lower case on both sides
        // makes "Read" match too.
        std::string plain;
        plain.reserve(line.size());
        for (const char c : line)
            if (c != '`')
                plain.push_back(c);
        const std::string phrase = "read " + UnicodeText::lowercased(mention) + " before working there";
        return UnicodeText::lowercased(plain).find(phrase) != std::string::npos;
    }

    static bool isInstructionFile(const std::string& path, const std::set<std::string>& ruleNames)
    {
        // The file name is compared in any letter case, whereas the folder name below must be
        // exactly "rules". A path such as /p/.claude/rules/style.md qualifies by its folder,
        // /p/ruleset/style.md does not.
        if (ruleNames.contains(UnicodeText::lowercased(lastPathComponent(path))))
            return true;
        std::size_t start = 0;
        while (start < path.size()) {
            auto end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            if (std::string_view(path).substr(start, end - start) == "rules")
                return true;
            start = end + 1;
        }
        return false;
    }

    void agentsVisibility(const std::string& project, const std::set<std::string>& visible)
    {
        const std::string agents = appendingPathComponent(project, "AGENTS.md");
        // `visible` includes the home imports, so an AGENTS.md reached from either side is fine
        // and gets no row here.
        if (!exists(agents) || isFolder(agents) || visible.contains(canonicalPath(agents)))
            return;
        // CLAUDE.local.md is not considered here: a project that has only that file gets the
        // advice to create a CLAUDE.md.
        const bool claudeFiles = exists(appendingPathComponent(project, "CLAUDE.md"))
            || exists(appendingPathComponent(project, ".claude/CLAUDE.md"));
        addRow(AgentRuntime::claude, agents, Status::checked, "Claude visibility of project AGENTS.md.");
        ConfigurationHealthIssue issue {"Claude-hygiene-agents-invisible-" + agents + ":1", Severity::warning,
            AgentRuntime::claude, "Project AGENTS.md is not visible to Claude", {}, agents, 1, {}};
        if (claudeFiles) {
            issue.detail = "This project has CLAUDE.md, but neither it nor its imports include AGENTS.md. Claude Code "
                           "does not read AGENTS.md on its own.";
            issue.remediation
                = "Add `@AGENTS.md` to the project CLAUDE.md if both agents should follow the same rules.";
        } else {
            issue.detail = "This project has AGENTS.md and no CLAUDE.md. Claude Code does not read AGENTS.md on its "
                           "own, so these rules reach Codex only.";
            issue.remediation = "Create a CLAUDE.md containing `@AGENTS.md` if Claude should follow the same rules.";
        }
        issues_.push_back(std::move(issue));
    }

    void skills(const std::string& root, AgentRuntime runtime)
    {
        if (!isFolder(root))
            return;
        std::vector<std::string> labels;
        // Counts this root only, for its row, while `skillCount_` runs on across all roots and
        // enforces the limit.
        std::int64_t count = 0;
        walk(root, 0, runtime, labels, count);
        const auto broken = static_cast<std::int64_t>(labels.size());
        addRow(runtime, root, Status::checked,
            decimal(count) + " skill " + (count == 1 ? "definition" : "definitions")
                + " (description and invocation metadata) \xC2\xB7 " + decimal(broken) + " broken "
                + (broken == 1 ? "link" : "links") + ".");
        if (labels.empty())
            return;
        std::string listed;
        for (std::size_t i = 0; i < labels.size() && i < maximumListedLabels; ++i)
            listed += (i == 0 ? "" : ", ") + labels[i];
        if (labels.size() > maximumListedLabels)
            listed += " and " + decimal(broken - static_cast<std::int64_t>(maximumListedLabels)) + " more";
        // The id names the root but not the links, so the finding keeps its identity when the
        // number of broken links changes.
        const std::string runtimeName(toString(runtime));
        issues_.push_back({runtimeName + "-hygiene-broken-skill-links-" + root + ":1", Severity::warning, runtime,
            decimal(broken) + " broken skill " + (broken == 1 ? "link" : "links"),
            "Links whose targets no longer exist: " + listed + ". Agents skip them, so these skills are unavailable.",
            root, 1,
            "Repoint each link to the skill's current source, or remove the dead link after confirming the source "
            "was retired."});
    }

    void walk(const std::string& folder, int depth, AgentRuntime runtime, std::vector<std::string>& labels,
        std::int64_t& count)
    {
        const auto names = sortedNames(folder);
        if (!names)
            return;
        for (const auto& name : *names) {
            // Tested before each entry, so the walk ends as soon as the limit is reached,
            // including inside a nested folder. Broken links do not count towards it.
            if (skillCount_ >= thresholds_.maximumSkills || stopped())
                return;
            const std::string child = appendingPathComponent(folder, name);
            struct stat own { };
            if (::lstat(child.c_str(), &own) != 0)
                continue;
            // Must come before the folder test, which would pass over a dangling link in silence.
            if (S_ISLNK(own.st_mode) && !exists(child)) {
                // Inside a group folder the label carries the group, as in "tools/lint", so equal
                // names in two groups can be told apart.
                labels.push_back(depth == 0 ? name : lastPathComponent(folder) + "/" + name);
                continue;
            }
            if (!isFolder(child))
                continue;
            const std::string document = appendingPathComponent(child, "SKILL.md");
            // A folder with a SKILL.md is a skill and is not searched further. One without it is
            // taken as a group, at the top level only: tools/lint/SKILL.md is found,
            // tools/x/lint/SKILL.md is not.
            if (exists(document)) {
                ++skillCount_;
                ++count;
                skill(document, name, runtime);
            } else if (depth == 0) {
                walk(child, 1, runtime, labels, count);
            }
        }
    }

    void skill(const std::string& path, const std::string& folderName, AgentRuntime runtime)
    {
        // A skill linked into several roots is judged once, under the agent whose root was walked
        // first. It still counts in the row of each root, because the walk counts before calling
        // this.
        if (!checkedSkills_.insert(canonicalPath(path)).second)
            return;
        const auto text = BoundedTextReader::read(resolvingSymlinks(path), maximumDocumentBytes);
        if (!text) {
            addRow(runtime, path, Status::unverified, "Skill document unreadable or above 256 KiB.");
            return;
        }
        const auto metadata = SkillPolicyResolver::readMetadata(*text);
        // The name in the metadata wins, and the folder name stands in when it is absent or empty.
        const std::string name = metadata.name && !metadata.name->empty() ? *metadata.name : folderName;
        // A skill the model may not invoke needs no description to be chosen by, so the checks
        // below do not apply. The Claude ones are remembered by name for `disabledSkillMentions`;
        // a later skill of the same name replaces the stored path.
        if (metadata.disableModelInvocation == true) {
            if (runtime == AgentRuntime::claude)
                disabledSkills_[name] = path;
            return;
        }
        const std::string runtimeName(toString(runtime));
        // Trimmed first, so a description of white space alone is reported as empty.
        const std::string description = metadata.description ? UnicodeText::trim(*metadata.description) : "";
        if (description.empty()) {
            issues_.push_back({runtimeName + "-hygiene-skill-description-" + path + ":1", Severity::error, runtime,
                "Skill has no description",
                "`" + name
                    + "` can be invoked by the model, but its frontmatter has an empty or missing description. The "
                      "model selects skills by description, so it cannot choose this one reliably.",
                path, 1,
                "Add a one-sentence `description:` that says what the skill does and when to use it, or set "
                "`disable-model-invocation: true` if it is manual only."});
            return;
        }
        const std::string lowered = UnicodeText::lowercased(description);
        for (const auto phrase : broadTriggerPhrases) {
            if (lowered.find(phrase) == std::string::npos)
                continue;
            issues_.push_back({runtimeName + "-hygiene-skill-autotrigger-" + path + ":1", Severity::warning, runtime,
                "Skill description asks to trigger broadly",
                "`" + name + "`'s description contains \"" + std::string(phrase)
                    + "\". Language like this can make the model invoke the skill on unrelated tasks.",
                path, 1,
                "Describe the specific situations the skill is for instead of instructing the model to use it by "
                "default."});
            // One finding per skill is enough, and further ones would share its id, which does not
            // contain the phrase.
            return;
        }
    }

    void disabledSkillMentions()
    {
        if (disabledSkills_.empty())
            return;
        // One pattern per skill name, built once; a name whose pattern does not build matches nothing.
        std::vector<std::pair<const std::pair<const std::string, std::string>*, std::optional<RegularExpression>>>
            patterns;
        // The patterns keep pointers to the map's entries, which stay valid because the map is not
        // changed during this check.
        for (const auto& entry : disabledSkills_) {
            // The name must follow "skill:", a quote, a backtick or a slash, and end at a quote or
            // word boundary. For a skill called "review", "/review" and "skill: review" match, but
            // "please review" and "/reviewer" do not.
            auto compiled = RegularExpression::compile(
                R"((?:skill:\s*["'`]?|["'`/]))" + escapedForPattern(entry.first) + R"((?:["'`]|\b))");
            patterns.emplace_back(&entry, compiled ? std::optional(std::move(*compiled)) : std::nullopt);
        }
        std::set<std::string> seen;
        for (const auto& file : loaded_) {
            if (stopped())
                return;
            const auto& path = file.path;
            for (const auto& [j, line] : file.skillToolLines) {
                for (const auto& [entry, pattern] : patterns) {
                    if (!pattern)
                        continue;
                    const auto found = pattern->matches(line);
                    if (!found || !*found)
                        continue;
                    const auto& [name, skillPath] = *entry;
                    // A file imported from home and from a project is in `loaded_` more than once,
                    // so each combination of file, line and name is reported a single time.
                    if (!seen.insert(path + ":" + decimal(j) + ":" + name).second)
                        continue;
                    issues_.push_back({"Claude-hygiene-disabled-skill-" + name + "-" + path + ":" + decimal(j + 1),
                        Severity::error, AgentRuntime::claude, "Instruction invokes a skill the model cannot use",
                        "This line tells Claude to invoke `" + name + "` through the Skill tool, but " + skillPath
                            + " sets `disable-model-invocation: true`. The tool call is refused, so the instruction "
                              "cannot be followed.",
                        path, j + 1,
                        "Either remove `disable-model-invocation: true` from the skill or change the instruction to "
                        "ask the user to run `/"
                            + name + "`."});
                }
            }
        }
    }

    void memory()
    {
        const std::string projects = appendingPathComponent(home_, ".claude/projects");
        if (auto names = sortedNames(projects)) {
            // The names are already sorted, so the cut keeps the same folders as long as the store
            // does not change.
            if (names->size() > maximumMemoryProjects)
                names->resize(maximumMemoryProjects);
            for (const auto& name : *names) {
                if (stopped())
                    return;
                const std::string index
                    = appendingPathComponent(appendingPathComponent(projects, name), "memory/MEMORY.md");
                const auto size = measure(index, true);
                // No index file, or something other than a regular file at that path, is normal
                // for a project and leaves no trace in the report.
                if (!size)
                    continue;
                // An uncounted total stands as 0 in the comparison below, which leaves the byte
                // limit to decide for very large or unreadable files.
                const std::int64_t lines = size->lines.value_or(0);
                addRow(AgentRuntime::claude, index, Status::checked,
                    "Memory index size: " + decimal(size->bytes) + " bytes, " + decimal(lines) + " lines.");
                // Both limits must be kept, and a value exactly on its limit passes. A small file
                // with too many lines is therefore still reported.
                if (size->bytes <= thresholds_.claudeMemoryIndexBytes && lines <= thresholds_.claudeMemoryIndexLines)
                    continue;
                issues_.push_back({"Claude-hygiene-memory-index-" + index + ":1", Severity::warning,
                    AgentRuntime::claude, "Memory index exceeds Claude's startup limit",
                    "Measured " + ByteCountFormat::file(size->bytes) + " (" + decimal(size->bytes) + " bytes) and "
                        + decimal(lines) + " lines. Claude Code truncates the MEMORY.md index past "
                        + decimal(thresholds_.claudeMemoryIndexLines) + " lines or about "
                        + decimal(thresholds_.claudeMemoryIndexBytes / 1024)
                        + " KB, so later entries are cut from the startup index. Whether a given session loaded this "
                          "store is not verified.",
                    index, 1, "Move detail into topic files and keep MEMORY.md to one short pointer line per entry."});
            }
        }
        const std::string memories = appendingPathComponent(home_, ".codex/memories");
        for (const auto& entry : codexMemoryFiles) {
            const std::string file = appendingPathComponent(memories, entry.file);
            // Only the size is judged for these files, so they are never opened.
            const auto size = measure(file, false);
            if (!size)
                continue;
            addRow(AgentRuntime::codex, file, Status::checked, "Memory size: " + decimal(size->bytes) + " bytes.");
            // Reads the field this table entry points to from the thresholds given to the audit.
            const std::int64_t threshold = thresholds_.*entry.threshold;
            if (size->bytes <= threshold)
                continue;
            issues_.push_back({"Codex-hygiene-" + std::string(entry.tag) + "-" + file + ":1", Severity::warning,
                AgentRuntime::codex, "Codex memory file is large",
                "Measured " + ByteCountFormat::file(size->bytes) + " (" + decimal(size->bytes) + " bytes), above the "
                    + decimal(threshold / 1024)
                    + " KB review threshold. Size only; what Codex loads from it is not verified.",
                file, 1, "Prune dated task logs and duplicated entries through Codex's own memory controls."});
        }
    }

    ConfigurationHealthIssue missingImport(
        const InstructionImports::Reference& reference, const std::string& file) const
    {
        // The line is part of the id: two findings for the same import on different lines stay
        // apart, while a repeat on one line is merged at the end.
        const std::string line = decimal(reference.line);
        return {"Claude-hygiene-import-missing-" + reference.raw + "-" + file + ":" + line, Severity::error,
            AgentRuntime::claude, "Import target not found",
            "`@" + reference.raw + "` resolves to " + reference.requestedPath
                + ", which does not exist. Claude skips missing imports without an error, so these instructions never "
                  "load.",
            file, reference.line,
            "Correct the path or remove the import. Relative imports resolve from this file's folder; `~/` resolves "
            "from home."};
    }

    ConfigurationHealthIssue importCaseDiffers(
        const InstructionImports::Reference& reference, const std::string& file) const
    {
        const std::string line = decimal(reference.line);
        // This is built only after the lookup opened the path in its differing spelling, which is
        // why the text can say that the volume ignores letter case.
        const std::string& actual = reference.status.actual;
        return {"Claude-hygiene-import-case-" + reference.raw + "-" + file + ":" + line, Severity::warning,
            AgentRuntime::claude, "Import case differs from the file name",
            "`@" + reference.raw + "` only matches " + actual
                + " because this volume ignores letter case. It will not resolve on a case-sensitive volume or "
                  "another OS.",
            file, reference.line,
            "Change the import to `@" + lastPathComponent(actual) + "` with the file's exact case."};
    }

    // Expects a line number that already starts at 1; the caller has added one to the candidate's
    // index.
    ConfigurationHealthIssue unimported(const std::string& mention, const std::string& file, int line) const
    {
        return {"Claude-hygiene-unimported-" + mention + "-" + file + ":" + decimal(line), Severity::warning,
            AgentRuntime::claude, "Referenced instructions are not imported",
            "This file mentions " + mention
                + " without an `@` import, and no loaded Claude instruction imports it. Claude only sees that file if "
                  "it decides to open it. This is a text-pattern match; confirm the intent.",
            file, line,
            "If Claude should always follow " + mention + ", import it with `@" + mention
                + "`. Otherwise leave it as a plain reference."};
    }

    InstructionHygieneAudit::Result deduplicated()
    {
        InstructionHygieneAudit::Result result;
        std::unordered_set<std::string> issueIds;
        // The first finding with an id wins and the order is kept. The set takes a copy of the id
        // before the issue is moved. Since the members are emptied here, this has to be the last
        // step.
        for (auto& issue : issues_)
            if (issueIds.insert(issue.id).second)
                result.issues.push_back(std::move(issue));
        std::unordered_set<std::string> rowIds;
        // A row's id is its agent and path, so a file met in several walks keeps the status and
        // detail of its first row.
        for (auto& row : files_)
            if (rowIds.insert(row.id()).second)
                result.files.push_back(std::move(row));
        return result;
    }

    // Already standardised by `audit`, so it can be compared directly with the standardised
    // project paths.
    const std::string home_;
    const InstructionHygieneAudit::Thresholds thresholds_;
    const std::stop_token stop_;
    // Held by reference, so the caller's lookup must outlive this object.
    const InstructionHygieneAudit::Lookup& lookup_;
    std::vector<ConfigurationHealthIssue> issues_;
    std::vector<ConfigurationFileCheck> files_;
    // Holds the files of the current walk while the walks run, and those of all walks afterwards.
    std::vector<Loaded> loaded_;
    // Canonical paths of files whose imports were judged, shared by all walks, unlike the `seen`
    // set inside each one.
    std::set<std::string> checkedImports_;
    // Skill name to the path of its SKILL.md, for Claude skills that the model may not invoke.
    std::map<std::string, std::string> disabledSkills_;
    std::int64_t skillCount_ = 0;
    std::set<std::string> checkedSkills_;
};

} // namespace

InstructionHygieneAudit::Lookup InstructionHygieneAudit::Lookup::system()
{
    // Answers whether the exact spelling opens as something other than a folder. With a file
    // Rules.md and an import of rules.md, this is false on a case-sensitive volume, so the import
    // is reported as missing; where case is ignored it is true and gives only a warning.
    return {[](const std::string& path) { return exists(path) && !isFolder(path); }};
}

const std::set<std::string>& InstructionHygieneAudit::ruleFileNames()
{
    // Entries must be in lower case, because file names are lowercased before they are looked up
    // here.
    static const std::set<std::string> names {
        "agents.md", "agents.override.md", "claude.md", "claude.local.md", "gemini.md"};
    return names;
}

InstructionHygieneAudit::Result InstructionHygieneAudit::audit(const fs::path& home,
    const std::vector<fs::path>& projects, const Thresholds& thresholds, std::stop_token stop, const Lookup& lookup)
{
    // The auditor lives only for this call, so its reference to `lookup` stays valid throughout.
    // After a stop request, `run` still returns what was gathered up to then.
    Auditor auditor(standardizedPath(home.string()), thresholds, std::move(stop), lookup);
    return auditor.run(projects);
}

} // namespace ContextCore
