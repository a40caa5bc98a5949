#pragma once

#include "ContextCore/Discovery/AIContextItem.h"
#include "ContextCore/Discovery/AIContextVocabulary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ContextCore {

// One folder whose context files reach a project.
struct AIContextProjectLocation {
    std::string id; // "<scope raw value>:<path>"
    std::string path; // the location folder
    std::string name; // last component of path
    AIContextProjectLocationScope scope = AIContextProjectLocationScope::project;
    std::vector<AIContextItem> items; // at least one, no repeated path
    std::vector<AIContextProvider> providers; // at least one, no repeats
    std::int64_t logicalBytes = 0; // sum over items

    friend bool operator==(const AIContextProjectLocation&, const AIContextProjectLocation&) = default;
};

} // namespace ContextCore
