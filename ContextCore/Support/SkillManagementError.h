#pragma once

#include <string>

namespace ContextCore {

// The one user-facing failure of the skill library's managers, reused by discovery's bounded
// directory listing and folder scan. It carries its sentence and nothing else.
struct SkillManagementError {
    std::string message;

    friend bool operator==(const SkillManagementError&, const SkillManagementError&) = default;
};

// The sentence shown for it.
inline const std::string& errorDescription(const SkillManagementError& error)
{
    return error.message;
}

} // namespace ContextCore
