#pragma once

#include "ContextCore/Discovery/AIContextVocabulary.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Support/PathUtilities.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ContextCore {

// One instruction file, rule file or saved memory that could shape an agent's behaviour.
struct MemoryEntry {
    std::string path; // absolute, as found; also the identity
    std::string category; // "Instructions", "Rule" or "Saved memory"
    std::optional<AgentRuntime> agent; // none for shared and agent-less sources
    std::string scope; // "Global", "Project", "User store", "Project store · folder mapping unverified"
    std::string access; // "Global · potential access", "Agent-owned store · loading unverified", …
    std::int64_t bytes = 0;
    AIContextDate modified {};
    bool editable = false; // a first filter only: the document manager checks the file itself

    const std::string& id() const { return path; }
    std::string name() const { return lastPathComponent(path); }

    friend bool operator==(const MemoryEntry&, const MemoryEntry&) = default;
};

} // namespace ContextCore
