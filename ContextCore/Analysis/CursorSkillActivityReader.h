#pragma once

#include "ContextCore/Analysis/SkillActivityReading.h"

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
    void line(std::string_view bytes, const SkillActivityLog& log);

    SkillActivityCollector& collector_;
};

} // namespace ContextCore
