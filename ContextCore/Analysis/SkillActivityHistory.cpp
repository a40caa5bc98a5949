/*
 * Walks the local history folders of five agents and gathers the skill activity their logs show,
 * together with a coverage row per agent. One Scan object lives for a single call; its file, byte,
 * time and observation budgets are shared, so agents scanned earlier leave less for later ones.
 * Each accepted file goes to its agent's reader, and all readers record into one collector, which
 * is emptied after the last folder. The static text functions at the end extract skill names,
 * paths and days from log text and depend on no scan state.
 */
#include "ContextCore/Analysis/SkillActivityHistory.h"

#include "ContextCore/Analysis/ClaudeSkillActivityReader.h"
#include "ContextCore/Analysis/CodexSkillActivityReader.h"
#include "ContextCore/Analysis/CursorSkillActivityReader.h"
#include "ContextCore/Analysis/DevinSkillActivityReader.h"
#include "ContextCore/Analysis/GrokSkillActivityReader.h"
#include "ContextCore/Analysis/SkillActivityReading.h"
#include "ContextCore/Support/LineReader.h"
#include "ContextCore/Support/RegularExpression.h"
#include "ContextCore/Support/TimeZones.h"
#include "ContextCore/Support/UnicodeText.h"

#include <date/date.h>
#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sys/stat.h>

namespace ContextCore {

namespace {

constexpr std::size_t maximumSkillPathBytes = 4096;
// Both limits count bytes, not characters, so names in non-Latin scripts reach them with fewer
// letters.
constexpr std::size_t maximumSkillNameBytes = 120;

// Kept texts must be UTF-8 or the store cannot write them; file names may hold any bytes.
std::string validUTF8(std::string_view bytes)
{
    if (UnicodeText::isValidUTF8(bytes))
        return std::string(bytes);
    std::string result;
    std::size_t index = 0;
    while (index < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[index]);
        // The length the lead byte announces; 0 marks a byte that cannot start a character. The
        // full validity check follows, as the announced length says nothing about the bytes after
        // it.
        std::size_t length = lead < 0x80 ? 1
            : (lead >> 5) == 0x6         ? 2
            : (lead >> 4) == 0xE         ? 3
            : (lead >> 3) == 0x1E        ? 4
                                         : 0;
        if (length != 0 && index + length <= bytes.size() && UnicodeText::isValidUTF8(bytes.substr(index, length))) {
            result.append(bytes.substr(index, length));
            index += length;
        } else {
            result.append("\xEF\xBF\xBD");
            // Only one byte is given up, so reading resumes at the next possible start. A
            // three-byte character cut off after two bytes yields two replacement characters.
            ++index;
        }
    }
    return result;
}

// Splits at colons and drops empty pieces: "a::b:" gives "a" and "b", and ":" gives nothing. The
// pieces are views into the text and must not outlive it.
std::vector<std::string_view> colonPieces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(':', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// ---- character classes of the skill path ----

bool asciiLower(char c, char lower)
{
    // The second argument must already be lower case; an upper-case one would match only itself.
    return c == lower || (lower >= 'a' && lower <= 'z' && c == static_cast<char>(lower - 'a' + 'A'));
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t index = 0; index < text.size(); ++index)
        if (!asciiLower(text[index], lower[index]))
            return false;
    return true;
}

const RegularExpression& wordPattern()
{
    static const RegularExpression pattern = *RegularExpression::compile("^\\w$");
    return pattern;
}

const RegularExpression& spacePattern()
{
    static const RegularExpression pattern = *RegularExpression::compile("^\\s$");
    return pattern;
}

// The start of the UTF-8 character that ends just before `end`.
std::size_t characterStart(std::string_view text, std::size_t end)
{
    // Needs end above 0. It steps back over at most three continuation bytes, so a malformed run
    // is cut into pieces of four bytes at most and the walk still moves on.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return start;
}

// ASCII is decided by hand and other characters by the regular expression, which keeps the common
// case cheap. The slash is excluded, so a component ends there; a failed match counts as no
// component character.
bool isComponentCharacter(std::string_view character)
{
    if (character.size() == 1) {
        const char c = character[0];
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' '
            || c == '.' || c == '~' || c == '+' || c == '@' || c == '%' || c == '(' || c == ')' || c == '-';
    }
    auto word = wordPattern().matches(character);
    return word && *word;
}

// Wider than a path component: a folder name may hold anything but a slash, a quote mark, a
// backtick or white space. A failed match refuses the character.
bool isNameCharacter(std::string_view character)
{
    if (character.size() == 1) {
        const char c = character[0];
        return c != '/' && c != '"' && c != '\'' && c != '`' && !(c == ' ' || (c >= '\t' && c <= '\r'));
    }
    auto space = spacePattern().matches(character);
    return space && !*space;
}

// The look-behind refuses a "$" inside a word or after another "$". The look-ahead refuses to cut
// a longer name short, so a name beyond 64 characters is no match rather than a shortened one.
const RegularExpression& mentionPattern()
{
    static const RegularExpression pattern
        = *RegularExpression::compile(R"((?<![\w$])\$([a-z][a-z0-9_-]{1,63}(?::[a-z][a-z0-9_-]{1,63})?)(?![\w-]))");
    return pattern;
}

// The slash before the name is optional and stays outside the captured group, so "/lint" and
// "lint" capture the same text.
const RegularExpression& commandPattern()
{
    static const RegularExpression pattern
        = *RegularExpression::compile(R"(<command-name>/?([A-Za-z0-9][A-Za-z0-9:_.-]{0,120})</command-name>)");
    return pattern;
}

struct AgentFolder {
    AgentRuntime runtime;
    std::string_view folder;
};

// The order is that of the scan and of the coverage rows, and it decides who draws on the shared
// budgets first.
constexpr std::array agentFolders {
    AgentFolder {AgentRuntime::codex, ".codex/sessions"},
    AgentFolder {AgentRuntime::claude, ".claude/projects"},
    AgentFolder {AgentRuntime::cursor, ".cursor/projects"},
    AgentFolder {AgentRuntime::devin, ".local/share/devin/cli/transcripts"},
    AgentFolder {AgentRuntime::grok, ".grok/sessions"},
};

// Judges by path text alone. Cursor files must also lie below an agent-transcripts folder, and
// Grok's prompt history is left out although it has the right extension.
bool accepts(const std::filesystem::path& path, AgentRuntime runtime)
{
    const auto extension = path.extension().native();
    switch (runtime) {
    case AgentRuntime::codex:
    case AgentRuntime::claude:
        return extension == ".jsonl";
    case AgentRuntime::cursor:
        return extension == ".jsonl" && path.native().find("/agent-transcripts/") != std::string::npos;
    case AgentRuntime::devin:
        return extension == ".json";
    case AgentRuntime::grok:
        return extension == ".jsonl" && path.filename().native() != "prompt_history.jsonl";
    }
    return false;
}

// The working state of one scan: the walk of each agent's folder within the budgets all agents
// share, each file handed to that agent's reader.
class Scan {
public:
    Scan(const std::filesystem::path& home, const SkillActivityLimits& limits, const SkillActivityHistory::Clock& clock,
        std::stop_token stop)
        : home_(home)
        , limits_(limits)
        , clock_(clock ? clock : SkillActivityHistory::Clock(std::chrono::steady_clock::now))
        , stop_(std::move(stop))
        , collector_(limits.maximumObservations, systemTimeZone())
    {
        const auto started = clock_();
        // A limit that is infinite or NaN becomes 1e9 seconds, a negative one 0. The cap matters
        // for the cast below: 1e9 seconds are 1e18 nanoseconds, which still fit a signed 64-bit
        // count.
        const double seconds = std::isfinite(limits.maximumSeconds) ? std::clamp(limits.maximumSeconds, 0.0, 1e9) : 1e9;
        deadline_ = started
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }

    SkillActivitySnapshot scan()
    {
        for (const auto& agent : agentFolders)
            scanAgent(agent);
        // Must come after the last folder and before the observations are taken, so that anything
        // it records is in the snapshot.
        claude_.finish();
        return {collector_.takeObservations(), std::move(coverage_),
            std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now())};
    }

private:
    // The deadline is inclusive, so a limit of 0 seconds stops at the first entry.
    bool pastLimit() const { return stop_.stop_requested() || clock_() >= deadline_ || collector_.full(); }

    // The reader of an agent whose logs are lines; none for Devin, whose transcripts are documents.
    SkillActivityLineReader* lineReader(AgentRuntime runtime)
    {
        switch (runtime) {
        case AgentRuntime::codex:
            return &codex_;
        case AgentRuntime::claude:
            return &claude_;
        case AgentRuntime::cursor:
            return &cursor_;
        case AgentRuntime::grok:
            return &grok_;
        case AgentRuntime::devin:
            break;
        }
        return nullptr;
    }

    void scanAgent(const AgentFolder& agent)
    {
        const auto folder = home_ / agent.folder;
        // A row for a folder that was never walked: no files, no days, and marked partial.
        auto folderOnly = [&](std::string note) {
            coverage_.push_back({agent.runtime, 0, true, std::move(note), 0, 0, std::nullopt, std::nullopt});
        };
        struct stat folderStatus { };
        // lstat looks at the link itself, so a linked history folder is refused rather than
        // followed. Errors other than a missing path go on to the iterator below.
        if (::lstat(folder.c_str(), &folderStatus) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return folderOnly("No local history folder");
        } else if (S_ISLNK(folderStatus.st_mode)) {
            return folderOnly("History folder is linked or unreadable");
        }
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        if (error)
            return folderOnly("History folder is linked or unreadable");

        std::int64_t unreadable = 0;
        std::int64_t skipped = 0;
        std::int64_t files = 0;
        bool partial = false;
        bool limitStop = false;
        std::optional<Instant> first;
        std::optional<Instant> last;
        for (; walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
            if (error) {
                // Errors of the walk itself are passed over; an entry that cannot be read is counted below.
                error.clear();
                if (walk == std::filesystem::recursive_directory_iterator())
                    break;
            }
            // Checked before every entry, folders included, so a large tree without matching files
            // still honours the deadline and a stop request.
            if (pastLimit() || totalFiles_ >= limits_.maximumFiles || totalBytes_ >= limits_.maximumBytes) {
                limitStop = partial = true;
                break;
            }
            const auto& path = walk->path();
            struct stat status { };
            if (::lstat(path.c_str(), &status) != 0) {
                ++unreadable;
                partial = true;
                continue;
            }
            if (S_ISLNK(status.st_mode)) {
                // Links are neither read nor entered, and they do not count as unreadable.
                walk.disable_recursion_pending();
                continue;
            }
            if (!S_ISREG(status.st_mode) || !accepts(path, agent.runtime))
                continue;
            const std::int64_t size = status.st_size;
            // Comparing with the remainder avoids an overflowing sum. With a limit of 100 and 80
            // used, a file of 30 exceeds the remaining 20 and ends this agent's walk. The 80 stays
            // as it is, so the next agent may still use the 20.
            if (size < 0 || size > limits_.maximumBytes - totalBytes_) {
                limitStop = partial = true;
                break;
            }
            // Counted before reading: a file that then proves unreadable has still used its share
            // of the budgets and appears in the file count.
            ++totalFiles_;
            totalBytes_ += size;
            ++files;
            // The span covers the modification times of the files, not the times of the events
            // inside them.
            if (auto modified = SkillActivityReading::modificationTime(status)) {
                first = first ? std::min(*first, *modified) : *modified;
                last = last ? std::max(*last, *modified) : *modified;
            }
            const std::string file = validUTF8(path.native());
            const SkillActivityLog log {path, file};
            // Devin must be handled here, as lineReader() returns null for it and the other branch
            // dereferences the result.
            if (agent.runtime == AgentRuntime::devin) {
                if (!devin_.read(log)) {
                    ++unreadable;
                    partial = true;
                }
            } else if (auto count = scanLines(log, *lineReader(agent.runtime))) {
                skipped += *count;
                // One over-long line is enough to make the coverage partial, though the rest of
                // its file was read.
                partial = partial || *count > 0;
            } else {
                ++unreadable;
                partial = true;
            }
        }
        // Running out of room for observations is a limit stop too.
        if (collector_.full() && !limitStop) {
            limitStop = partial = true;
        }

        std::string note;
        if (partial) {
            // The parts appear in a fixed order, for example "2 oversized records skipped, scan
            // limit reached".
            std::vector<std::string> parts;
            if (skipped >= 1)
                parts.push_back(fmt::format("{} oversized records skipped", skipped));
            if (unreadable >= 1)
                parts.push_back(fmt::format("{} files unreadable", unreadable));
            if (limitStop)
                parts.push_back("scan limit reached");
            note = fmt::format("{}", fmt::join(parts, ", "));
        } else {
            note = files > 0 ? "Local session files scanned" : "No matching local session files";
        }
        coverage_.push_back({agent.runtime, files, partial, std::move(note), skipped, unreadable,
            first ? std::optional(collector_.localDay(*first)) : std::nullopt,
            last ? std::optional(collector_.localDay(*last)) : std::nullopt});
    }

    // The number of over-long lines skipped, or nothing when the file could not be read to its end.
    std::optional<std::int64_t> scanLines(const SkillActivityLog& log, SkillActivityLineReader& reader)
    {
        // The limit counts the line break as written ("\n" or "\r\n", none after a last line);
        // the reader's counts the text only, so it keeps every line that could fit and the lines
        // judge the break.
        const auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(limits_.maximumLineBytes, 0));
        LineReaderOptions options;
        options.maximumLineLength = static_cast<std::size_t>(limit);
        options.chunkSize = std::size_t {256} << 10;
        // The deadline and the stop token are passed down, so a single huge file cannot outlast
        // them between two checks of the walk.
        options.deadline = deadline_;
        options.clock = clock_;
        options.stopToken = stop_;
        // simdjson may read up to this many bytes beyond the end of its text, so the buffer must
        // reach that far after each line.
        options.paddingAfterLine = simdjson::SIMDJSON_PADDING;
        auto file = LineReader::open(log.path, std::move(options));
        if (!file)
            return std::nullopt;
        SkillActivityLines lines(*file, limit, stop_);
        reader.read(log, lines);
        const auto& summary = file->summary();
        // A read ended early by the deadline, a stop or an error counts as unreadable. Nothing
        // here withdraws what the reader had recorded from that file by then.
        if (summary.end != LineReadEnd::endOfFile || stop_.stop_requested())
            return std::nullopt;
        // Two stages drop long lines: the file reader by text length, and the line wrapper by
        // length with the break. Their sum is what the coverage reports.
        return static_cast<std::int64_t>(summary.linesSkippedTooLong + lines.skipped());
    }

    std::filesystem::path home_;
    SkillActivityLimits limits_;
    SkillActivityHistory::Clock clock_;
    std::stop_token stop_;
    std::chrono::steady_clock::time_point deadline_;
    // Must stay declared above the readers: members are built in declaration order, and each
    // reader is given a reference to it.
    SkillActivityCollector collector_;
    CodexSkillActivityReader codex_ {collector_};
    ClaudeSkillActivityReader claude_ {collector_};
    CursorSkillActivityReader cursor_ {collector_};
    GrokSkillActivityReader grok_ {collector_};
    DevinSkillActivityReader devin_ {collector_};
    std::vector<SkillActivityCoverage> coverage_;
    std::int64_t totalFiles_ = 0;
    std::int64_t totalBytes_ = 0;
};

} // namespace

SkillActivityHistory::SkillActivityHistory(std::filesystem::path home, Limits limits, Clock clock)
    : home_(std::move(home))
    , limits_(limits)
    , clock_(std::move(clock))
{
}

SkillActivitySnapshot SkillActivityHistory::scan(std::stop_token stop) const
{
    // All working state is in this local object, so repeated scans start with full budgets and
    // share nothing.
    Scan scan(home_, limits_, clock_, std::move(stop));
    return scan.scan();
}

std::vector<std::pair<std::string, std::string>> SkillActivityHistory::skillPaths(std::string_view text)
{
    // Worked backwards from each "/SKILL.md" instead of with one pattern over the whole text: the
    // pattern backtracks quadratically on long runs of path components. No walk goes back past the
    // previous "/SKILL.md", so the work stays linear, nor more than one component further than a kept
    // path can be long: a path that goes on there is too long, not a shorter path.
    std::vector<std::pair<std::string, std::string>> pairs;
    // End of the last "/SKILL.md" seen, whether or not it gave a path. Text before it belongs to
    // that one.
    std::size_t floor = 0;
    for (std::size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', dot + 1)) {
        // The nine bytes are six before the dot and three from it. In "/a/skills/lint/SKILL.md"
        // the dot is at 20, the slash at 14 and the end at 23.
        if (dot < 6 || dot + 3 > text.size() || !equalsIgnoringCase(text.substr(dot - 6, 9), "/skill.md"))
            continue;
        const std::size_t slash = dot - 6;
        const std::size_t end = dot + 3;
        const std::size_t previousEnd = floor;
        // The comparison comes before the subtraction because these are unsigned: near the start
        // of the text the difference would wrap to a huge number.
        const std::size_t walkFloor
            = std::max(floor, end > maximumSkillPathBytes + 1 ? end - maximumSkillPathBytes - 1 : 0);
        floor = end;
        // The skill's folder name.
        std::size_t nameStart = slash;
        while (nameStart > walkFloor) {
            const auto start = characterStart(text, nameStart);
            if (!isNameCharacter(text.substr(start, nameStart - start)))
                break;
            nameStart = start;
        }
        // Needs a name that is not empty and a whole "/skills/" right before it, itself not
        // reaching behind the floor. In the example the name starts at 10 and "/skills/" at 2.
        if (nameStart == slash || nameStart < 8 || nameStart - 8 < walkFloor
            || !equalsIgnoringCase(text.substr(nameStart - 8, 8), "/skills/"))
            continue;
        // At least one component before "/skills", then as many as there are.
        std::size_t pathStart = nameStart - 8;
        bool tooLong = false;
        while (pathStart > previousEnd && !tooLong) {
            std::size_t componentStart = pathStart;
            while (componentStart > previousEnd) {
                const auto start = characterStart(text, componentStart);
                if (!isComponentCharacter(text.substr(start, componentStart - start)))
                    break;
                componentStart = start;
            }
            // Ends the walk at an empty component, at one ending in a space, or where no slash
            // stands before it. In "open /home/x/skills/lint/SKILL.md" the piece "open " ends in a
            // space, so the path starts at "/home". The test against the previous end also keeps
            // the index below from going under 0.
            if (componentStart == pathStart || text[pathStart - 1] == ' ' || componentStart == previousEnd
                || text[componentStart - 1] != '/')
                break;
            pathStart = componentStart - 1;
            tooLong = end - pathStart > maximumSkillPathBytes;
        }
        // "/skills/lint/SKILL.md" with nothing before it is dropped, as is a path that is too
        // long.
        if (tooLong || pathStart == nameStart - 8)
            continue;
        auto path = text.substr(pathStart, end - pathStart);
        if (path.size() > maximumSkillPathBytes)
            continue;
        pairs.emplace_back(std::string(path), std::string(text.substr(nameStart, slash - nameStart)));
    }
    return pairs;
}

// Keeps the part after the last colon: "team:lint" gives "lint". Missing text, text of colons
// only, or a last part above 120 bytes gives nothing.
std::optional<std::string> SkillActivityHistory::skillName(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    auto pieces = colonPieces(*text);
    if (pieces.empty() || pieces.back().size() > maximumSkillNameBytes)
        return std::nullopt;
    return std::string(pieces.back());
}

// Each name is listed once, in order of first mention. Prefixes are cut before the comparison, so
// "$team:lint" and "$lint" count as one. A failed match gives an empty list.
std::vector<std::string> SkillActivityHistory::dollarMentions(std::string_view text)
{
    std::vector<std::string> names;
    auto matches = mentionPattern().allMatches(text);
    if (!matches)
        return names;
    for (const auto& match : *matches) {
        auto group = match.group(1);
        if (!group)
            continue;
        auto pieces = colonPieces(group->text);
        if (pieces.empty())
            continue;
        std::string name(pieces.back());
        if (std::ranges::find(names, name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

// Unlike dollarMentions(), this keeps repeats: a command found twice is listed twice.
std::vector<std::string> SkillActivityHistory::slashCommands(std::string_view text)
{
    std::vector<std::string> names;
    auto matches = commandPattern().allMatches(text);
    if (!matches)
        return names;
    for (const auto& match : *matches) {
        auto group = match.group(1);
        if (!group)
            continue;
        auto pieces = colonPieces(group->text);
        if (!pieces.empty())
            names.emplace_back(pieces.back());
    }
    return names;
}

// "2024-05-01T10:00:00Z" gives "2024-05-01". Only the length and the fifth character are tested,
// not whether the rest are digits; shorter text gives an empty string.
std::string SkillActivityHistory::dayFromText(std::string_view text)
{
    // Characters, not bytes: the fifth must be "-" and the first ten are kept.
    std::size_t offset = 0;
    std::size_t fifth = std::string_view::npos;
    for (int count = 0; count < 10; ++count) {
        if (offset >= text.size())
            return {};
        if (count == 4)
            fifth = offset;
        const auto lead = static_cast<unsigned char>(text[offset]);
        offset += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    }
    // The offset can pass the end when the tenth character is cut off in the middle.
    if (text[fifth] != '-' || offset > text.size())
        return {};
    auto prefix = text.substr(0, offset);
    return UnicodeText::isValidUTF8(prefix) ? std::string(prefix) : std::string {};
}

std::string SkillActivityHistory::dayFromSeconds(double seconds)
{
    // Beyond about ±100,000 years the calendar overflows; such stamps do not occur in real logs.
    if (!std::isfinite(seconds) || std::abs(seconds) > 3e15)
        return {};
    // Rounding down, not toward zero, keeps times before 1970 on the right day: -0.5 becomes -1,
    // which lies on 1969-12-31. The day is that of UTC, not of the local zone.
    const date::sys_seconds whole {std::chrono::seconds {static_cast<std::int64_t>(std::floor(seconds))}};
    return SkillActivityReading::formatDay(date::year_month_day {date::floor<date::days>(whole)});
}

} // namespace ContextCore
