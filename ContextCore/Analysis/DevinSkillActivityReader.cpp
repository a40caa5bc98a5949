/*
 * Reads a Devin log as one JSON document, not line by line, and records each call of the skill
 * function found in its steps. The file is checked and loaded whole, then steps and their tool
 * calls are walked in order. A false result means the log as a whole could not be used and nothing
 * was recorded from it; malformed steps or calls inside a usable log are merely skipped.
 */
#include "ContextCore/Analysis/DevinSkillActivityReader.h"

#include "ContextCore/Analysis/SkillActivityHistory.h"
#include "ContextCore/Support/NoFollowFile.h"

#include <cstddef>
#include <string>

#include <sys/stat.h>

namespace ContextCore {

using namespace SkillActivityReading;

namespace {

// Upper limit on the size of a log, in bytes, as it is parsed in memory in one piece. A file of
// exactly this size is still read.
constexpr std::size_t maximumBytes = 32'000'000;

} // namespace

bool DevinSkillActivityReader::read(const SkillActivityLog& log)
{
    // Opened without following a link or blocking on a FIFO; the size is checked before any byte is read.
    auto opened = NoFollowFile::open(log.path);
    if (!opened)
        return false;
    auto status = opened->status();
    if (!status || !S_ISREG(status->st_mode) || status->st_size > static_cast<off_t>(maximumBytes))
        return false;
    // The size is tested again after reading, because the file may have grown since its status was
    // taken.
    auto bytes = opened->readBounded(maximumBytes);
    if (!bytes || bytes->size() > maximumBytes)
        return false;
    // The elements and string views used below point into this parser's memory, so it has to live
    // until the loops are done.
    simdjson::dom::parser parser;
    Element document;
    if (parser.parse(*bytes).get(document) != simdjson::SUCCESS || !document.is_object())
        return false;
    auto object = document.get_object().value_unsafe();
    auto steps = arrayAt(object, "steps");
    // Without a steps array the log is refused, whereas an empty array is a valid log with nothing
    // to record and gives true.
    if (!steps)
        return false;
    const std::string& file = log.name;
    const std::string session(textAt(object, "session_id").value_or(file));
    for (auto stepElement : *steps) {
        Object step;
        if (stepElement.get_object().get(step) != simdjson::SUCCESS)
            continue;
        auto calls = arrayAt(step, "tool_calls");
        if (!calls)
            continue;
        // The time belongs to the step, so all calls in it get the same day.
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
            // The call's own id is preferred. Without it, session s1, a step id of "4" and the
            // skill review give "devin:s1:4:review", so two such calls of one skill in the same
            // step share a key.
            std::string key;
            if (auto callId = textAt(call, "tool_call_id"))
                key = "devin:" + std::string(*callId);
            else
                key = "devin:" + session + ":" + std::string(textAt(step, "step_id").value_or("")) + ":" + *name;
            collector_.record(std::move(key),
                {*name, AgentRuntime::devin, SkillActivityEvidence::toolCall, session, day, std::nullopt, std::nullopt,
                    false});
        }
    }
    return true;
}

} // namespace ContextCore
