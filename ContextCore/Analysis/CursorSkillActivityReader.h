#pragma once

#include "ContextCore/Analysis/SkillActivityReading.h"

#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// Cursor agent transcripts: skill files read with the Read tool. The transcripts carry no time, so
// the day is the file's last modification.
class CursorSkillActivityReader final : public SkillActivityLineReader {
public:
    explicit CursorSkillActivityReader(SkillActivityCollector& collector)
        : collector_(collector)
    {
    }

    void read(const SkillActivityLog& log, SkillActivityLines& lines) override;

private:
    // `day` is the log's modification day, read once, at the first skill path found.
    void line(std::string_view bytes, const SkillActivityLog& log, std::optional<std::string>& day);

    SkillActivityCollector& collector_;
};

} // namespace ContextCore
