#pragma once

#include "ContextCore/Discovery/AIContextProjectLocation.h"
#include "ContextCore/Discovery/AIContextVocabulary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ContextCore {

// One project folder: a ranked folder that owns at least one context file.
struct AIContextProject {
    std::string id; // same as path
    std::string path;
    std::string name; // last component of path
    std::vector<AIContextProjectLocation> locations; // project and inherited, in location order
    std::int64_t projectItemCount = 0; // items in the project locations
    std::int64_t projectLogicalBytes = 0;
    std::vector<AIContextProvider> providers; // of the project locations only

    friend bool operator==(const AIContextProject&, const AIContextProject&) = default;
};

} // namespace ContextCore
