#pragma once

#include "ContextCore/Discovery/AIContextItem.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ContextCore::Testing {

// What a test item differs in; everything else takes the default below.
struct TestItemFields {
    AIContextProvider provider = AIContextProvider::codex;
    AIContextKind kind = AIContextKind::instruction;
    AIContextScope scope = AIContextScope::global;
    AIContextOrigin applicability = AIContextOrigin::global;
    std::int64_t bytes = 100; // logical bytes
    std::int64_t allocatedBytes = 4096;
    std::optional<std::string> source; // default "<provider> · Test"
    std::optional<std::string> name; // default: the path's last component
    std::optional<std::string> resolvedPath;
};

// A discovered file for tests that need items without a scan: id and path are `path`.
AIContextItem makeItem(const std::string& path, const TestItemFields& fields = {});

} // namespace ContextCore::Testing
