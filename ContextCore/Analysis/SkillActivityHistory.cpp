#include "ContextCore/Analysis/SkillActivityHistory.h"

#include "ContextCore/Support/LineReader.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/RegularExpression.h"
#include "ContextCore/Support/TimeZones.h"
#include "ContextCore/Support/UnicodeText.h"

#include <date/date.h>
#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unordered_set>

namespace ContextCore {

namespace {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;

constexpr std::size_t maximumSkillPathBytes = 4096;
constexpr std::size_t maximumSkillNameBytes = 120;
constexpr std::size_t maximumDevinBytes = 32'000'000;

// ---- JSON access: a value of another kind counts as absent ----

std::optional<Object> objectAt(Element element, std::string_view key)
{
    Object object;
    if (element.is_object() && element[key].get_object().get(object) == simdjson::SUCCESS)
        return object;
    return std::nullopt;
}

std::optional<Object> objectAt(Object parent, std::string_view key)
{
    Object object;
    if (parent[key].get_object().get(object) == simdjson::SUCCESS)
        return object;
    return std::nullopt;
}

std::optional<Array> arrayAt(Object parent, std::string_view key)
{
    Array array;
    if (parent[key].get_array().get(array) == simdjson::SUCCESS)
        return array;
    return std::nullopt;
}

std::optional<std::string_view> textAt(Object parent, std::string_view key)
{
    std::string_view text;
    if (parent[key].get_string().get(text) == simdjson::SUCCESS)
        return text;
    return std::nullopt;
}

bool isTrueAt(Object parent, std::string_view key)
{
    bool value = false;
    return parent[key].get_bool().get(value) == simdjson::SUCCESS && value;
}

std::optional<Element> valueAt(Object parent, std::string_view key)
{
    Element element;
    if (parent[key].get(element) == simdjson::SUCCESS)
        return element;
    return std::nullopt;
}

std::string dayOf(std::optional<Element> value)
{
    if (!value)
        return {};
    std::string_view text;
    if (value->get_string().get(text) == simdjson::SUCCESS)
        return SkillActivityHistory::dayFromText(text);
    double number = 0;
    if (value->get_double().get(number) == simdjson::SUCCESS)
        return SkillActivityHistory::dayFromSeconds(number);
    return {};
}

// Kept texts must be UTF-8 or the store cannot write them; file names may hold any bytes.
std::string validUTF8(std::string_view bytes)
{
    if (UnicodeText::isValidUTF8(bytes))
        return std::string(bytes);
    std::string result;
    std::size_t index = 0;
    while (index < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[index]);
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
            ++index;
        }
    }
    return result;
}

std::string formatDay(date::year_month_day day)
{
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
        static_cast<unsigned>(day.day()));
}

std::optional<Instant> modificationTime(const struct stat& status)
{
    using namespace std::chrono;
    return Instant {
        duration_cast<microseconds>(seconds {status.st_mtim.tv_sec} + nanoseconds {status.st_mtim.tv_nsec})};
}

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
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return start;
}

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

bool isNameCharacter(std::string_view character)
{
    if (character.size() == 1) {
        const char c = character[0];
        return c != '/' && c != '"' && c != '\'' && c != '`' && !(c == ' ' || (c >= '\t' && c <= '\r'));
    }
    auto space = spacePattern().matches(character);
    return space && !*space;
}

const RegularExpression& mentionPattern()
{
    static const RegularExpression pattern
        = *RegularExpression::compile(R"((?<![\w$])\$([a-z][a-z0-9_-]{1,63}(?::[a-z][a-z0-9_-]{1,63})?)(?![\w-]))");
    return pattern;
}

const RegularExpression& commandPattern()
{
    static const RegularExpression pattern
        = *RegularExpression::compile(R"(<command-name>/?([A-Za-z0-9][A-Za-z0-9:_.-]{0,120})</command-name>)");
    return pattern;
}

constexpr std::array contextMarkers {
    std::string_view("<skills_instructions>"),
    std::string_view("AGENTS.md instructions"),
    std::string_view("<environment_context>"),
    std::string_view("<user_instructions>"),
    std::string_view("<permissions instructions>"),
    std::string_view("<INSTRUCTIONS>"),
};

struct AgentFolder {
    AgentRuntime runtime;
    std::string_view folder;
};

constexpr std::array agentFolders {
    AgentFolder {AgentRuntime::codex, ".codex/sessions"},
    AgentFolder {AgentRuntime::claude, ".claude/projects"},
    AgentFolder {AgentRuntime::cursor, ".cursor/projects"},
    AgentFolder {AgentRuntime::devin, ".local/share/devin/cli/transcripts"},
    AgentFolder {AgentRuntime::grok, ".grok/sessions"},
};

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

// Per-file state of the Codex reader.
struct CodexFileState {
    std::optional<std::string> project;
    int probed = 0;
};

// The working state of one scan.
class Reader {
public:
    Reader(const std::filesystem::path& home, const SkillActivityLimits& limits,
        const SkillActivityHistory::Clock& clock, std::stop_token stop)
        : home_(home)
        , limits_(limits)
        , clock_(clock ? clock : SkillActivityHistory::Clock(std::chrono::steady_clock::now))
        , stop_(std::move(stop))
        , zone_(systemTimeZone())
    {
        const auto started = clock_();
        const double seconds = std::isfinite(limits.maximumSeconds) ? std::clamp(limits.maximumSeconds, 0.0, 1e9) : 1e9;
        deadline_ = started
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }

    SkillActivitySnapshot scan()
    {
        for (const auto& agent : agentFolders)
            scanAgent(agent);
        for (const auto& [id, call] : claudeCalls_) {
            if (full())
                break;
            if (!seen_.insert("claude:" + id).second)
                continue;
            auto observation = call;
            observation.failed = claudeFailures_.contains(id);
            observations_.push_back(std::move(observation));
        }
        return {std::move(observations_), std::move(coverage_),
            std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now())};
    }

private:
    bool full() const { return std::cmp_greater_equal(observations_.size(), limits_.maximumObservations); }

    bool pastLimit() const { return stop_.stop_requested() || clock_() >= deadline_ || full(); }

    void record(std::string key, SkillActivityObservation observation)
    {
        if (full())
            return;
        if (seen_.insert(std::move(key)).second)
            observations_.push_back(std::move(observation));
    }

    std::string localDay(Instant instant) const { return formatDay(localDate(instant, zone_)); }

    void scanAgent(const AgentFolder& agent)
    {
        const auto folder = home_ / agent.folder;
        auto folderOnly = [&](std::string note) {
            coverage_.push_back({agent.runtime, 0, true, std::move(note), 0, 0, std::nullopt, std::nullopt});
        };
        struct stat folderStatus { };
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
                walk.disable_recursion_pending();
                continue;
            }
            if (!S_ISREG(status.st_mode) || !accepts(path, agent.runtime))
                continue;
            const std::int64_t size = status.st_size;
            if (size < 0 || size > limits_.maximumBytes - totalBytes_) {
                limitStop = partial = true;
                break;
            }
            ++totalFiles_;
            totalBytes_ += size;
            ++files;
            if (auto modified = modificationTime(status)) {
                first = first ? std::min(*first, *modified) : *modified;
                last = last ? std::max(*last, *modified) : *modified;
            }
            if (agent.runtime == AgentRuntime::devin) {
                if (!scanDevinFile(path)) {
                    ++unreadable;
                    partial = true;
                }
            } else if (auto count = scanLines(path, agent.runtime)) {
                skipped += *count;
                partial = partial || *count > 0;
            } else {
                ++unreadable;
                partial = true;
            }
        }
        // Running out of room for observations is a limit stop too.
        if (full() && !limitStop) {
            limitStop = partial = true;
        }

        std::string note;
        if (partial) {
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
            first ? std::optional(localDay(*first)) : std::nullopt,
            last ? std::optional(localDay(*last)) : std::nullopt});
    }

    // The number of over-long lines skipped, or nothing when the file could not be read to its end.
    std::optional<std::int64_t> scanLines(const std::filesystem::path& path, AgentRuntime runtime)
    {
        LineReaderOptions options;
        // The reader's length excludes the newline; ours includes it.
        options.maximumLineLength
            = limits_.maximumLineBytes > 1 ? static_cast<std::size_t>(limits_.maximumLineBytes - 1) : 0;
        options.chunkSize = std::size_t {256} << 10;
        options.deadline = deadline_;
        options.clock = clock_;
        options.stopToken = stop_;
        options.paddingAfterLine = simdjson::SIMDJSON_PADDING;
        auto reader = LineReader::open(path, std::move(options));
        if (!reader)
            return std::nullopt;
        const std::string file = validUTF8(path.native());
        CodexFileState codex;
        while (auto line = reader->next()) {
            if (stop_.stop_requested())
                return std::nullopt;
            handleLine(line->text, path, file, runtime, codex, line->number);
        }
        const auto& summary = reader->summary();
        if (summary.end != LineReadEnd::endOfFile || stop_.stop_requested())
            return std::nullopt;
        return static_cast<std::int64_t>(summary.linesSkippedTooLong);
    }

    std::optional<Element> parse(std::string_view bytes)
    {
        Element element;
        if (parser_.parse(bytes.data(), bytes.size(), false).get(element) != simdjson::SUCCESS)
            return std::nullopt;
        return element;
    }

    void handleLine(std::string_view bytes, const std::filesystem::path& path, const std::string& file,
        AgentRuntime runtime, CodexFileState& codex, std::uint64_t lineNumber)
    {
        const bool skillFile = bytes.find("SKILL.md") != std::string_view::npos;
        switch (runtime) {
        case AgentRuntime::codex:
            if (!codex.project && codex.probed < 4) {
                ++codex.probed;
                if (auto record = parse(bytes); record && record->is_object()) {
                    std::string_view type;
                    if ((*record)["type"].get_string().get(type) == simdjson::SUCCESS && type == "session_meta")
                        if (auto payload = objectAt(*record, "payload"))
                            if (auto cwd = textAt(*payload, "cwd"))
                                codex.project = std::string(*cwd);
                }
            }
            if (skillFile)
                scanCodex(bytes, file, codex.project);
            if (bytes.find('$') != std::string_view::npos && bytes.find("\"user\"") != std::string_view::npos)
                scanCodexMentions(bytes, file, codex.project, lineNumber);
            break;
        case AgentRuntime::claude:
            if (bytes.find("\"Skill\"") != std::string_view::npos || bytes.find("tool_use_id") != std::string_view::npos
                || bytes.find("<command-name>") != std::string_view::npos)
                scanClaude(bytes, file);
            break;
        case AgentRuntime::cursor:
            if (skillFile)
                scanCursor(bytes, path, file);
            break;
        case AgentRuntime::grok:
            if (skillFile)
                scanGrok(bytes, file);
            break;
        case AgentRuntime::devin:
            break;
        }
    }

    void scanCodex(std::string_view bytes, const std::string& file, const std::optional<std::string>& project)
    {
        auto record = parse(bytes);
        if (!record || !record->is_object())
            return;
        std::string_view type;
        if ((*record)["type"].get_string().get(type) != simdjson::SUCCESS || type != "response_item")
            return;
        auto payload = objectAt(*record, "payload");
        if (!payload)
            return;
        auto payloadType = textAt(*payload, "type");
        if (payloadType != "function_call" && payloadType != "custom_tool_call")
            return;
        auto text = textAt(*payload, "arguments");
        if (!text)
            text = textAt(*payload, "input");
        if (!text)
            return;
        const auto day = dayOf(valueAt(record->get_object().value_unsafe(), "timestamp"));
        for (auto& [skillPath, name] : SkillActivityHistory::skillPaths(*text))
            record_("codex:" + file + ":" + skillPath,
                {name, AgentRuntime::codex, SkillActivityEvidence::pathReference, file, day, project, skillPath,
                    false});
    }

    void scanCodexMentions(std::string_view bytes, const std::string& file, const std::optional<std::string>& project,
        std::uint64_t lineNumber)
    {
        auto record = parse(bytes);
        if (!record || !record->is_object())
            return;
        auto object = record->get_object().value_unsafe();
        if (textAt(object, "type") != "response_item")
            return;
        auto payload = objectAt(object, "payload");
        if (!payload || textAt(*payload, "type") != "message" || textAt(*payload, "role") != "user")
            return;
        auto content = arrayAt(*payload, "content");
        if (!content)
            return;
        const auto day = dayOf(valueAt(object, "timestamp"));
        for (auto element : *content) {
            Object item;
            if (element.get_object().get(item) != simdjson::SUCCESS)
                continue;
            auto text = textAt(item, "text");
            if (!text)
                continue;
            if (std::ranges::any_of(
                    contextMarkers, [&](auto marker) { return text->find(marker) != std::string_view::npos; }))
                continue;
            for (auto& name : SkillActivityHistory::dollarMentions(*text))
                record_(fmt::format("codex-mention:{}:{}:{}", file, lineNumber, name),
                    {name, AgentRuntime::codex, SkillActivityEvidence::explicitMention, file, day, project,
                        std::nullopt, false});
        }
    }

    void scanClaude(std::string_view bytes, const std::string& file)
    {
        auto record = parse(bytes);
        if (!record || !record->is_object())
            return;
        auto object = record->get_object().value_unsafe();
        auto message = objectAt(object, "message");
        if (!message)
            return;
        auto role = textAt(object, "type");
        if (!role)
            return;
        const std::string session(textAt(object, "sessionId").value_or(file));
        const auto day = dayOf(valueAt(object, "timestamp"));
        std::optional<std::string> project;
        if (auto cwd = textAt(object, "cwd"))
            project = std::string(*cwd);
        auto content = arrayAt(*message, "content");
        if (*role == "user") {
            std::vector<std::string_view> texts;
            if (auto whole = textAt(*message, "content"))
                texts.push_back(*whole);
            else if (content)
                for (auto element : *content) {
                    Object item;
                    if (element.get_object().get(item) == simdjson::SUCCESS && textAt(item, "type") == "text")
                        if (auto text = textAt(item, "text"))
                            texts.push_back(*text);
                }
            std::string recordId;
            if (auto uuid = textAt(object, "uuid"))
                recordId = *uuid;
            else if (auto stamp = textAt(object, "timestamp"))
                recordId = *stamp;
            else
                recordId = file;
            for (std::size_t index = 0; index < texts.size(); ++index) {
                if (texts[index].find("<command-name>") == std::string_view::npos)
                    continue;
                for (auto& name : SkillActivityHistory::slashCommands(texts[index]))
                    record_(fmt::format("claude-command:{}:{}:{}:{}", session, recordId, index, name),
                        {name, AgentRuntime::claude, SkillActivityEvidence::slashCommand, session, day, project,
                            std::nullopt, false});
            }
        }
        if (!content)
            return;
        for (auto element : *content) {
            Object item;
            if (element.get_object().get(item) != simdjson::SUCCESS)
                continue;
            auto type = textAt(item, "type");
            if (*role == "assistant" && type == "tool_use" && textAt(item, "name") == "Skill") {
                auto id = textAt(item, "id");
                if (!id)
                    continue;
                std::optional<std::string_view> skill;
                if (auto input = objectAt(item, "input"))
                    skill = textAt(*input, "skill");
                if (auto name = SkillActivityHistory::skillName(skill))
                    claudeCalls_.insert_or_assign(std::string(*id),
                        SkillActivityObservation {*name, AgentRuntime::claude, SkillActivityEvidence::toolCall, session,
                            day, project, std::nullopt, false});
            } else if (*role == "user" && type == "tool_result" && isTrueAt(item, "is_error")) {
                if (auto id = textAt(item, "tool_use_id"))
                    claudeFailures_.insert(std::string(*id));
            }
        }
    }

    void scanCursor(std::string_view bytes, const std::filesystem::path& path, const std::string& file)
    {
        auto record = parse(bytes);
        if (!record || !record->is_object())
            return;
        auto message = objectAt(*record, "message");
        if (!message)
            return;
        auto content = arrayAt(*message, "content");
        if (!content)
            return;
        for (auto element : *content) {
            Object item;
            if (element.get_object().get(item) != simdjson::SUCCESS || textAt(item, "type") != "tool_use"
                || textAt(item, "name") != "Read")
                continue;
            auto input = objectAt(item, "input");
            if (!input)
                continue;
            for (auto field : *input) {
                std::string_view text;
                if (field.value.get_string().get(text) != simdjson::SUCCESS)
                    continue;
                for (auto& [skillPath, name] : SkillActivityHistory::skillPaths(text)) {
                    struct stat status { };
                    std::string day;
                    if (::lstat(path.c_str(), &status) == 0)
                        if (auto modified = modificationTime(status))
                            day = localDay(*modified);
                    record_("cursor:" + file + ":" + skillPath,
                        {name, AgentRuntime::cursor, SkillActivityEvidence::fileRead, file, day, std::nullopt,
                            skillPath, false});
                }
            }
        }
    }

    void scanGrok(std::string_view bytes, const std::string& file)
    {
        auto record = parse(bytes);
        if (!record || !record->is_object())
            return;
        auto params = objectAt(*record, "params");
        if (!params)
            return;
        auto update = objectAt(*params, "update");
        if (!update)
            return;
        auto meta = objectAt(*update, "_meta");
        if (!meta)
            return;
        auto tool = objectAt(*meta, "x.ai/tool");
        if (!tool || textAt(*tool, "name") != "read_file")
            return;
        auto input = objectAt(*update, "rawInput");
        if (!input)
            return;
        const std::string session(textAt(*params, "sessionId").value_or(file));
        auto callId = textAt(*update, "toolCallId");
        const auto day = dayOf(valueAt(record->get_object().value_unsafe(), "timestamp"));
        for (auto field : *input) {
            std::string_view text;
            if (field.value.get_string().get(text) != simdjson::SUCCESS)
                continue;
            for (auto& [skillPath, name] : SkillActivityHistory::skillPaths(text))
                record_("grok:" + session + ":" + (callId ? std::string(*callId) : skillPath),
                    {name, AgentRuntime::grok, SkillActivityEvidence::fileRead, session, day, std::nullopt, skillPath,
                        false});
        }
    }

    bool scanDevinFile(const std::filesystem::path& path)
    {
        // Opened without following a link or blocking on a FIFO; the size is checked before any byte is read.
        auto opened = NoFollowFile::open(path);
        if (!opened)
            return false;
        auto status = opened->status();
        if (!status || !S_ISREG(status->st_mode) || status->st_size > static_cast<off_t>(maximumDevinBytes))
            return false;
        auto bytes = opened->readBounded(maximumDevinBytes);
        if (!bytes || bytes->size() > maximumDevinBytes)
            return false;
        simdjson::dom::parser parser;
        Element document;
        if (parser.parse(*bytes).get(document) != simdjson::SUCCESS || !document.is_object())
            return false;
        auto object = document.get_object().value_unsafe();
        auto steps = arrayAt(object, "steps");
        if (!steps)
            return false;
        const std::string file = validUTF8(path.native());
        const std::string session(textAt(object, "session_id").value_or(file));
        for (auto stepElement : *steps) {
            Object step;
            if (stepElement.get_object().get(step) != simdjson::SUCCESS)
                continue;
            auto calls = arrayAt(step, "tool_calls");
            if (!calls)
                continue;
            const auto day = dayOf(valueAt(step, "timestamp"));
            for (auto callElement : *calls) {
                Object call;
                if (callElement.get_object().get(call) != simdjson::SUCCESS || textAt(call, "function_name") != "skill")
                    continue;
                auto arguments = objectAt(call, "arguments");
                if (!arguments)
                    continue;
                auto name = SkillActivityHistory::skillName(textAt(*arguments, "skill"));
                if (!name)
                    continue;
                std::string key;
                if (auto callId = textAt(call, "tool_call_id"))
                    key = "devin:" + std::string(*callId);
                else
                    key = "devin:" + session + ":" + std::string(textAt(step, "step_id").value_or("")) + ":" + *name;
                record_(std::move(key),
                    {*name, AgentRuntime::devin, SkillActivityEvidence::toolCall, session, day, std::nullopt,
                        std::nullopt, false});
            }
        }
        return true;
    }

    void record_(std::string key, SkillActivityObservation observation)
    {
        record(std::move(key), std::move(observation));
    }

    std::filesystem::path home_;
    SkillActivityLimits limits_;
    SkillActivityHistory::Clock clock_;
    std::stop_token stop_;
    TimeZone zone_;
    std::chrono::steady_clock::time_point deadline_;
    simdjson::dom::parser parser_;
    std::vector<SkillActivityObservation> observations_;
    std::vector<SkillActivityCoverage> coverage_;
    std::unordered_set<std::string> seen_;
    std::map<std::string, SkillActivityObservation> claudeCalls_;
    std::unordered_set<std::string> claudeFailures_;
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
    Reader reader(home_, limits_, clock_, std::move(stop));
    return reader.scan();
}

std::vector<std::pair<std::string, std::string>> SkillActivityHistory::skillPaths(std::string_view text)
{
    // Worked backwards from each "/SKILL.md" instead of with one pattern over the whole text: the
    // pattern backtracks quadratically on long runs of path components. No walk goes back past the
    // previous "/SKILL.md" or further than a kept path can be long, so the work stays linear.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t floor = 0;
    for (std::size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', dot + 1)) {
        if (dot < 6 || dot + 3 > text.size() || !equalsIgnoringCase(text.substr(dot - 6, 9), "/skill.md"))
            continue;
        const std::size_t slash = dot - 6;
        const std::size_t end = dot + 3;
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
        if (nameStart == slash || nameStart < 8 || nameStart - 8 < walkFloor
            || !equalsIgnoringCase(text.substr(nameStart - 8, 8), "/skills/"))
            continue;
        // At least one component before "/skills", then as many as there are.
        std::size_t pathStart = nameStart - 8;
        while (pathStart > walkFloor) {
            std::size_t componentStart = pathStart;
            while (componentStart > walkFloor) {
                const auto start = characterStart(text, componentStart);
                if (!isComponentCharacter(text.substr(start, componentStart - start)))
                    break;
                componentStart = start;
            }
            if (componentStart == pathStart || text[pathStart - 1] == ' ' || componentStart == walkFloor
                || text[componentStart - 1] != '/')
                break;
            pathStart = componentStart - 1;
        }
        if (pathStart == nameStart - 8)
            continue;
        auto path = text.substr(pathStart, end - pathStart);
        if (path.size() > maximumSkillPathBytes)
            continue;
        pairs.emplace_back(std::string(path), std::string(text.substr(nameStart, slash - nameStart)));
    }
    return pairs;
}

std::optional<std::string> SkillActivityHistory::skillName(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    auto pieces = colonPieces(*text);
    if (pieces.empty() || pieces.back().size() > maximumSkillNameBytes)
        return std::nullopt;
    return std::string(pieces.back());
}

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
    const date::sys_seconds whole {std::chrono::seconds {static_cast<std::int64_t>(std::floor(seconds))}};
    return formatDay(date::year_month_day {date::floor<date::days>(whole)});
}

} // namespace ContextCore
