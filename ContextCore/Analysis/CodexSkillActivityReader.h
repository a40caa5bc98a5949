#pragma once

#include "ContextCore/Analysis/SkillActivityReading.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// Codex rollouts: skill paths in the arguments or input of tool calls, and "$name" mentions in what
// the person typed (text the client adds as context left out). The project is the working folder of
// the session record, when one of the first four lines holds it.
class CodexSkillActivityReader final : public SkillActivityLineReader {
public:
    explicit CodexSkillActivityReader(SkillActivityCollector& collector)
        : collector_(collector)
    {
    }

    void read(const SkillActivityLog& log, SkillActivityLines& lines) override;

private:
    struct FileState {
        std::optional<std::string> project;
        int probed = 0;
    };

    void line(std::string_view bytes, std::uint64_t number, const SkillActivityLog& log, FileState& state);
    void readToolCall(std::string_view bytes, const std::string& file, const std::optional<std::string>& project);
    void readMentions(std::string_view bytes, const std::string& file, const std::optional<std::string>& project,
        std::uint64_t lineNumber);

    SkillActivityCollector& collector_;
};

} // namespace ContextCore
