#pragma once

#include "ContextCore/Analysis/SkillActivityReading.h"

namespace ContextCore {

// Devin CLI transcripts: calls of the skill tool. Each transcript is one JSON document, not lines,
// so it is read whole; a larger one than 32 MB is refused unread.
class DevinSkillActivityReader {
public:
    explicit DevinSkillActivityReader(SkillActivityCollector& collector)
        : collector_(collector)
    {
    }

    // False when the file could not be read or is not a transcript.
    bool read(const SkillActivityLog& log);

private:
    SkillActivityCollector& collector_;
};

} // namespace ContextCore
