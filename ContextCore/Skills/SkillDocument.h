#pragma once

#include "ContextCore/Support/SkillDocumentReadError.h"

#include <cstdint>
#include <string>

namespace ContextCore {

// The text of one document read for display or editing, with how much of the file it covers.
struct SkillDocument {
    std::string text;
    std::int64_t bytesRead = 0;
    bool truncated = false;

    friend bool operator==(const SkillDocument&, const SkillDocument&) = default;
};

} // namespace ContextCore
