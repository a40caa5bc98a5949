/*
 * Finds skill files opened by Read tool calls in a Cursor log and records each path with its skill
 * name. Lines without the text SKILL.md are dropped before parsing. The day is held in read() and
 * handed to line() by reference, so all observations of one log share it.
 */
#include "ContextCore/Analysis/CursorSkillActivityReader.h"

#include "ContextCore/Analysis/SkillActivityHistory.h"

#include <string>

#include <sys/stat.h>

namespace ContextCore {

using namespace SkillActivityReading;

void CursorSkillActivityReader::read(const SkillActivityLog& log, SkillActivityLines& lines)
{
    std::optional<std::string> day;
    while (auto next = lines.next())
        line(next->text, log, day);
}

void CursorSkillActivityReader::line(
    std::string_view bytes, const SkillActivityLog& log, std::optional<std::string>& day)
{
    if (bytes.find("SKILL.md") == std::string_view::npos)
        return;
    auto record = collector_.parse(bytes);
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
        // Every string in the input is searched, whatever its key, so the path need not be in a
        // particular field; other values are skipped.
        for (auto field : *input) {
            std::string_view text;
            if (field.value.get_string().get(text) != simdjson::SUCCESS)
                continue;
            for (auto& [skillPath, name] : SkillActivityHistory::skillPaths(text)) {
                // An empty day is set before the lookup. If lstat fails or gives no time, that
                // empty day is recorded, and the file is not asked again for later paths.
                if (!day) {
                    day.emplace();
                    struct stat status { };
                    if (::lstat(log.path.c_str(), &status) == 0)
                        if (auto modified = modificationTime(status))
                            day = collector_.localDay(*modified);
                }
                // The key is made of log and path alone, so reading the same skill file twice in
                // one log gives the same key.
                collector_.record("cursor:" + log.name + ":" + skillPath,
                    {name, AgentRuntime::cursor, SkillActivityEvidence::fileRead, log.name, *day, std::nullopt,
                        skillPath, false});
            }
        }
    }
}

} // namespace ContextCore
