/*
 * Finds skill files opened through Grok's read_file tool by parsing the relevant log lines,
 * walking down the nested update objects and recording each skill path found in the tool's input.
 */
#include "ContextCore/Analysis/GrokSkillActivityReader.h"

#include "ContextCore/Analysis/SkillActivityHistory.h"

#include <string>

namespace ContextCore {

using namespace SkillActivityReading;

void GrokSkillActivityReader::read(const SkillActivityLog& log, SkillActivityLines& lines)
{
    while (auto next = lines.next())
        line(next->text, log);
}

void GrokSkillActivityReader::line(std::string_view bytes, const SkillActivityLog& log)
{
    // Most lines can be dropped before the costlier JSON parse. The test is case-sensitive.
    if (bytes.find("SKILL.md") == std::string_view::npos)
        return;
    auto record = collector_.parse(bytes);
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
    // The log's name stands in for a missing session id.
    const std::string session(textAt(*params, "sessionId").value_or(log.name));
    auto callId = textAt(*update, "toolCallId");
    const auto day = dayOf(valueAt(record->get_object().value_unsafe(), "timestamp"));
    // Every string field of the input is searched, whatever its key; other types are skipped.
    for (auto field : *input) {
        std::string_view text;
        if (field.value.get_string().get(text) != simdjson::SUCCESS)
            continue;
        // The key ends in the call id, or in the skill path when the record has none.
        for (auto& [skillPath, name] : SkillActivityHistory::skillPaths(text))
            collector_.record("grok:" + session + ":" + (callId ? std::string(*callId) : skillPath),
                {name, AgentRuntime::grok, SkillActivityEvidence::fileRead, session, day, std::nullopt, skillPath,
                    false});
    }
}

} // namespace ContextCore
