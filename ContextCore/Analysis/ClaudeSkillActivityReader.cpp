/*
 * Turns Claude transcript lines into skill observations in two passes. Each line goes through
 * cheap substring tests, then the quick on-demand reading of mayShowUse(), and is parsed whole
 * only if both let it pass. Slash commands are complete in themselves and go to the collector at
 * once. Skill tool calls and the ids of failed results gather in calls_ and failures_, which every
 * log read through the same reader shares. finish() joins the two by id, so it has to run after
 * the last read(), or the tool calls are never recorded.
 */
#include "ContextCore/Analysis/ClaudeSkillActivityReader.h"

#include "ContextCore/Analysis/SkillActivityHistory.h"
#include "ContextCore/Support/JSONLineScan.h"

#include <fmt/format.h>

#include <vector>

namespace ContextCore {

using namespace SkillActivityReading;
using JSONLineScan::forEachField;
using JSONLineScan::is;
using JSONLineScan::stringOf;
namespace ondemand = simdjson::ondemand;

namespace {

// The quotes are part of the marker, so the word Skill inside a longer text does not match, while
// a tool use with the name "Skill" does.
constexpr JSONLineScan::Marker skillMarker {"\"Skill\""};
constexpr JSONLineScan::Marker resultMarker {"tool_use_id"};
constexpr JSONLineScan::Marker commandMarker {"<command-name>"};
// A line that holds only the result marker can show nothing but an error result, which needs the
// literal true (JSON writes it no other way), or a name or text spelled with escapes, which needs a
// "\u" escape, as none of the letters of "Skill" or "<command-name>" has a shorter one.
constexpr JSONLineScan::Marker trueMarker {"true"};
constexpr JSONLineScan::Marker escapeMarker {"\\u"};

bool holdsCommand(std::optional<std::string_view> text)
{
    return text && text->find("<command-name>") != std::string_view::npos;
}

} // namespace

void ClaudeSkillActivityReader::read(const SkillActivityLog& log, SkillActivityLines& lines)
{
    while (auto next = lines.next())
        line(next->text, log);
}

void ClaudeSkillActivityReader::finish()
{
    // The map is ordered by call id, so when the collector fills up, which calls are left out does
    // not depend on the order in which the logs were read.
    for (const auto& [id, call] : calls_) {
        if (collector_.full())
            break;
        // Works on a copy, as the map entry is const here; the failed flag is still false in
        // calls_, because line() cannot know the outcome.
        auto observation = call;
        observation.failed = failures_.contains(id);
        collector_.record("claude:" + id, std::move(observation));
    }
}

void ClaudeSkillActivityReader::line(std::string_view bytes, const SkillActivityLog& log)
{
    if (!skillMarker.in(bytes) && !commandMarker.in(bytes)
        && !(resultMarker.in(bytes) && (trueMarker.in(bytes) || escapeMarker.in(bytes))))
        return;
    if (!mayShowUse(bytes))
        return;
    const std::string& file = log.name;
    auto record = collector_.parse(bytes);
    if (!record || !record->is_object())
        return;
    auto object = record->get_object().value_unsafe();
    auto message = objectAt(object, "message");
    if (!message)
        return;
    auto role = textAt(object, "type");
    if (!role)
        return;
    // A record without a session id is filed under the log's name, so its observations still have
    // a session.
    const std::string session(textAt(object, "sessionId").value_or(file));
    const auto day = dayOf(valueAt(object, "timestamp"));
    std::optional<std::string> project;
    if (auto cwd = textAt(object, "cwd"))
        project = std::string(*cwd);
    auto content = arrayAt(*message, "content");
    if (*role == "user") {
        // Content is either one plain string or an array of blocks, and both end up in texts. For
        // a plain string, content stays empty and the function returns before the tool loop.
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
        // The record id keeps the keys of different records apart: the uuid if there is one, else
        // the timestamp, else the log's name.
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
            // The key also holds the position of the text in the record. With session s1, record
            // u1 and the name review, a command in the first text gives
            // "claude-command:s1:u1:0:review" and one in the second text
            // "claude-command:s1:u1:1:review".
            for (auto& name : SkillActivityHistory::slashCommands(texts[index]))
                collector_.record(fmt::format("claude-command:{}:{}:{}:{}", session, recordId, index, name),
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
        // An absent type or name is an empty optional, which compares unequal to the literal, so
        // incomplete blocks fall through without a separate check.
        if (*role == "assistant" && type == "tool_use" && textAt(item, "name") == "Skill") {
            auto id = textAt(item, "id");
            if (!id)
                continue;
            std::optional<std::string_view> skill;
            if (auto input = objectAt(item, "input"))
                skill = textAt(*input, "skill");
            // A call without an acceptable skill name is dropped. If an id occurs again, the later
            // call replaces the earlier one, so finish() records one observation for each id.
            if (auto name = SkillActivityHistory::skillName(skill))
                calls_.insert_or_assign(std::string(*id),
                    SkillActivityObservation {*name, AgentRuntime::claude, SkillActivityEvidence::toolCall, session,
                        day, project, std::nullopt, false});
        } else if (*role == "user" && type == "tool_result" && isTrueAt(item, "is_error")) {
            // The id is kept even if no call with it has been seen, since the call may come from a
            // log read later. Ids that never meet a call, such as those of other tools, have no
            // effect in finish().
            if (auto id = textAt(item, "tool_use_id"))
                failures_.insert(std::string(*id));
        }
    }
}

bool ClaudeSkillActivityReader::mayShowUse(std::string_view bytes)
{
    // Every name, error flag and text of the content is looked at, not only the first of each key,
    // so this never says no where the full reading below would find something.
    bool found = false;
    // Looser than line(): it checks neither the role nor the block's type, so it may pass a line
    // that yields nothing, which costs only a full parse. Testing found first avoids reading
    // further values once there is a hit.
    const auto block = [&](std::string_view key, ondemand::field& field) -> simdjson::error_code {
        if (is(key, "name"))
            found = found || is(stringOf(field.value()), "Skill");
        else if (is(key, "is_error"))
            found = found || JSONLineScan::isTrue(field.value());
        else if (is(key, "text"))
            found = found || holdsCommand(stringOf(field.value()));
        return simdjson::SUCCESS;
    };
    const auto message = [&](std::string_view key, ondemand::field& field) -> simdjson::error_code {
        if (!is(key, "content"))
            return simdjson::SUCCESS;
        // An on-demand value can be read only once, so it is taken from the field here and reused.
        // Asking for its type does not consume it.
        ondemand::value content = field.value();
        ondemand::json_type type;
        if (auto error = content.type().get(type))
            return error;
        if (type == ondemand::json_type::string) {
            found = found || holdsCommand(stringOf(content));
            return simdjson::SUCCESS;
        }
        ondemand::array elements;
        // Content that is neither a string nor an array, such as null, can show no use; it counts
        // as read without error.
        if (type != ondemand::json_type::array || content.get_array().get(elements))
            return simdjson::SUCCESS;
        for (auto element : elements) {
            ondemand::value item;
            if (auto error = element.get(item))
                return error;
            ondemand::object object;
            // An element that is not an object is skipped, as line() does, and the remaining
            // elements are still looked at.
            if (item.get_object().get(object))
                continue;
            if (auto error = forEachField(object, block))
                return error;
        }
        return simdjson::SUCCESS;
    };
    ondemand::document document;
    ondemand::object record;
    // The third argument promises simdjson that SIMDJSON_PADDING bytes after the text may be read,
    // so the caller's buffer must extend that far beyond the line. If the reading cannot even
    // start, the line is passed on to the full parse.
    if (scanner_.iterate(bytes.data(), bytes.size(), bytes.size() + simdjson::SIMDJSON_PADDING).get(document)
        || document.get_object().get(record))
        return true;
    const auto error = forEachField(record, [&](std::string_view key, ondemand::field& field) -> simdjson::error_code {
        ondemand::object object;
        if (!is(key, "message") || field.value().get_object().get(object))
            return simdjson::SUCCESS;
        return forEachField(object, message);
    });
    // A line the quick reading cannot follow is left to the full one, which refuses what is not JSON.
    return found || error;
}

} // namespace ContextCore
