/*
 * Sorts context files through a three-way comparison of the chosen key, which the caller's
 * direction may reverse, and falls back to the path when the key decides nothing.
 */
#include "ContextCore/Discovery/AIContextFileSort.h"

#include "ContextCore/Support/LocalizedOrder.h"

#include <algorithm>

namespace ContextCore {

namespace {

int compareKeys(const AIContextItem& a, const AIContextItem& b, AIContextFileSort key)
{
    switch (key) {
    case AIContextFileSort::name:
        return LocalizedOrder::compare(a.name, b.name);
    case AIContextFileSort::kind:
        return LocalizedOrder::compare(toString(a.kind), toString(b.kind));
    case AIContextFileSort::size:
        // Comparing avoids a subtraction, whose 64-bit result might not fit the int returned.
        return a.logicalBytes < b.logicalBytes ? -1 : (a.logicalBytes > b.logicalBytes ? 1 : 0);
    case AIContextFileSort::modified:
        return a.modified < b.modified ? -1 : (a.modified > b.modified ? 1 : 0);
    }
    return 0;
}

} // namespace

std::vector<AIContextItem> sorted(std::vector<AIContextItem> items, AIContextFileSort key, bool ascending)
{
    std::ranges::stable_sort(items, [key, ascending](const AIContextItem& a, const AIContextItem& b) {
        // Sizes 10, 10 and 20 at paths b, a and c come out descending as c, a, b: only the key is
        // reversed.
        if (const int order = compareKeys(a, b, key); order != 0)
            return ascending ? order < 0 : order > 0;
        return a.path < b.path;
    });
    return items;
}

} // namespace ContextCore
