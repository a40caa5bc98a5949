#pragma once

#include <string>

namespace ContextCore {

// The one user-facing failure of the skill library's managers, reused by discovery's bounded
// directory listing and folder scan. It carries its sentence and nothing else.
struct SkillManagementError {
    std::string message;

    const std::string& errorDescription() const { return message; }

    friend bool operator==(const SkillManagementError&, const SkillManagementError&) = default;
};

} // namespace ContextCore
