#pragma once

#include "ContextCore/Analysis/SkillActivityReading.h"

#include <string_view>

namespace ContextCore {

// Grok session logs: skill files read with the read_file tool.
class GrokSkillActivityReader final : public SkillActivityLineReader {
public:
    explicit GrokSkillActivityReader(SkillActivityCollector& collector)
        : collector_(collector)
    {
    }

    void read(const SkillActivityLog& log, SkillActivityLines& lines) override;

private:
    void line(std::string_view bytes, const SkillActivityLog& log);

    SkillActivityCollector& collector_;
};

} // namespace ContextCore
