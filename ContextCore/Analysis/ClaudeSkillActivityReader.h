#pragma once

#include "ContextCore/Analysis/SkillActivityReading.h"

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ContextCore {

// Claude Code transcripts: calls of the Skill tool, and slash commands in what the person typed. A
// call's failure is told by a tool result that may sit in another transcript, so calls are kept
// until every transcript is read, then handed over in order of their ids by finish().
class ClaudeSkillActivityReader final : public SkillActivityLineReader {
public:
    explicit ClaudeSkillActivityReader(SkillActivityCollector& collector)
        : collector_(collector)
    {
    }

    void read(const SkillActivityLog& log, SkillActivityLines& lines) override;

    // Records every Skill tool call seen, marked failed when an error result answered it.
    void finish();

private:
    void line(std::string_view bytes, const SkillActivityLog& log);
    // Whether a record can show skill use: a Skill tool use, an error result or a command in a text.
    // Most lines that hold a marker are tool results that went well; telling them apart by a quick
    // reading of the few fields concerned costs far less than parsing each line whole.
    bool mayShowUse(std::string_view bytes);

    SkillActivityCollector& collector_;
    simdjson::ondemand::parser scanner_;
    std::map<std::string, SkillActivityObservation> calls_;
    std::unordered_set<std::string> failures_;
};

} // namespace ContextCore
