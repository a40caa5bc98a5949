#pragma once

#include "ContextCore/Memory/MemoryEntry.h"
#include "ContextCore/Support/UUID.h"

#include <string>

namespace ContextCore {

// One previewed edit or archive of a memory document, applied at most once by its id.
struct MemoryEditPlan {
    UUID id;
    MemoryEntry entry;
    std::string before; // the whole text the preview saw
    std::string after; // the text to write; empty for an archive
    bool archive = false;

    friend bool operator==(const MemoryEditPlan&, const MemoryEditPlan&) = default;
};

} // namespace ContextCore
