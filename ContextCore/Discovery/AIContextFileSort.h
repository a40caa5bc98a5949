#pragma once

#include "ContextCore/Discovery/AIContextItem.h"
#include "ContextCore/Discovery/AIContextVocabulary.h"

#include <vector>

namespace ContextCore {

// Sorts a flat list of context files by the key the user picked. Names and kind labels compare
// in the localized standard order; items equal under the key come in ascending path order
// (plain byte order) whatever the direction, and equal paths keep their input order.
std::vector<AIContextItem> sorted(std::vector<AIContextItem> items, AIContextFileSort key, bool ascending);

} // namespace ContextCore
