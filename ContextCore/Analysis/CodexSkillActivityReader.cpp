/*
 * Reads a Codex log line by line and records skill paths found in tool calls and "$name" mentions
 * found in user messages. line() first tries to learn the project from the opening lines, then
 * uses substring tests to choose which of the two readers parses the record. FileState lives for
 * one read() call, so the project of one log never reaches another. Observations go straight to
 * the collector, with the log's name as their session.
 */
#include "ContextCore/Analysis/CodexSkillActivityReader.h"

#include "ContextCore/Analysis/SkillActivityHistory.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace ContextCore {

using namespace SkillActivityReading;

namespace {

// Texts the client adds to a user message as context: a "$" in them is not the person's mention.
constexpr std::array contextMarkers {
    std::string_view("<skills_instructions>"),
    std::string_view("AGENTS.md instructions"),
    std::string_view("<environment_context>"),
    std::string_view("<user_instructions>"),
    std::string_view("<permissions instructions>"),
    std::string_view("<INSTRUCTIONS>"),
};

} // namespace

void CodexSkillActivityReader::read(const SkillActivityLog& log, SkillActivityLines& lines)
{
    FileState state;
    while (auto next = lines.next())
        line(next->text, next->number, log, state);
}

void CodexSkillActivityReader::line(
    std::string_view bytes, std::uint64_t number, const SkillActivityLog& log, FileState& state)
{
    if (!state.project && state.probed < 4) {
        ++state.probed;
        if (auto record = collector_.parse(bytes); record && record->is_object()) {
            std::string_view type;
            if ((*record)["type"].get_string().get(type) == simdjson::SUCCESS && type == "session_meta")
                if (auto payload = objectAt(*record, "payload"))
                    if (auto cwd = textAt(*payload, "cwd"))
                        state.project = std::string(*cwd);
        }
    }
    // The two tests are independent and a line may pass both. The readers then sort it out by
    // payload type, as one accepts only tool calls and the other only messages.
    if (bytes.find("SKILL.md") != std::string_view::npos)
        readToolCall(bytes, log.name, state.project);
    if (bytes.find('$') != std::string_view::npos && bytes.find("\"user\"") != std::string_view::npos)
        readMentions(bytes, log.name, state.project, number);
}

void CodexSkillActivityReader::readToolCall(
    std::string_view bytes, const std::string& file, const std::optional<std::string>& project)
{
    auto record = collector_.parse(bytes);
    if (!record || !record->is_object())
        return;
    std::string_view type;
    if ((*record)["type"].get_string().get(type) != simdjson::SUCCESS || type != "response_item")
        return;
    auto payload = objectAt(*record, "payload");
    if (!payload)
        return;
    auto payloadType = textAt(*payload, "type");
    // A missing type is an empty optional, unequal to both names, and is refused here too.
    if (payloadType != "function_call" && payloadType != "custom_tool_call")
        return;
    auto text = textAt(*payload, "arguments");
    // The input is consulted only when there is no text under "arguments".
    if (!text)
        text = textAt(*payload, "input");
    if (!text)
        return;
    const auto day = dayOf(valueAt(record->get_object().value_unsafe(), "timestamp"));
    for (auto& [skillPath, name] : SkillActivityHistory::skillPaths(*text))
        collector_.record("codex:" + file + ":" + skillPath,
            {name, AgentRuntime::codex, SkillActivityEvidence::pathReference, file, day, project, skillPath, false});
}

void CodexSkillActivityReader::readMentions(std::string_view bytes, const std::string& file,
    const std::optional<std::string>& project, std::uint64_t lineNumber)
{
    auto record = collector_.parse(bytes);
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
        // One marker anywhere discards the whole text, including any mention beside it. The other
        // elements of the message are still searched.
        if (std::ranges::any_of(
                contextMarkers, [&](auto marker) { return text->find(marker) != std::string_view::npos; }))
            continue;
        for (auto& name : SkillActivityHistory::dollarMentions(*text))
            collector_.record(fmt::format("codex-mention:{}:{}:{}", file, lineNumber, name),
                {name, AgentRuntime::codex, SkillActivityEvidence::explicitMention, file, day, project, std::nullopt,
                    false});
    }
}

} // namespace ContextCore
