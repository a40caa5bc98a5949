#include "ContextCore/Analysis/ClaudeSkillActivityReader.h"

#include "ContextCore/Analysis/SkillActivityHistory.h"

#include <fmt/format.h>

#include <vector>

namespace ContextCore {

using namespace SkillActivityReading;

void ClaudeSkillActivityReader::read(const SkillActivityLog& log, SkillActivityLines& lines)
{
    while (auto next = lines.next())
        line(next->text, log);
}

void ClaudeSkillActivityReader::finish()
{
    for (const auto& [id, call] : calls_) {
        if (collector_.full())
            break;
        auto observation = call;
        observation.failed = failures_.contains(id);
        collector_.record("claude:" + id, std::move(observation));
    }
}

void ClaudeSkillActivityReader::line(std::string_view bytes, const SkillActivityLog& log)
{
    if (bytes.find("\"Skill\"") == std::string_view::npos && bytes.find("tool_use_id") == std::string_view::npos
        && bytes.find("<command-name>") == std::string_view::npos)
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
        if (*role == "assistant" && type == "tool_use" && textAt(item, "name") == "Skill") {
            auto id = textAt(item, "id");
            if (!id)
                continue;
            std::optional<std::string_view> skill;
            if (auto input = objectAt(item, "input"))
                skill = textAt(*input, "skill");
            if (auto name = SkillActivityHistory::skillName(skill))
                calls_.insert_or_assign(std::string(*id),
                    SkillActivityObservation {*name, AgentRuntime::claude, SkillActivityEvidence::toolCall, session,
                        day, project, std::nullopt, false});
        } else if (*role == "user" && type == "tool_result" && isTrueAt(item, "is_error")) {
            if (auto id = textAt(item, "tool_use_id"))
                failures_.insert(std::string(*id));
        }
    }
}

} // namespace ContextCore
