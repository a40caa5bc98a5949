/*
 * Answers the skill library's list query by filtering records and sorting those that remain. The
 * query is lower-cased and split into terms once, and each record that passes the filters is
 * flattened into one lower-cased text in which every term must occur. Both sides have to go
 * through the same lower-casing, because the term test itself compares bytes exactly.
 */
#include "ContextCore/Skills/SkillLibraryIndex.h"

#include <algorithm>

#include <unicode/utf8.h>

#include "ContextCore/Support/UnicodeText.h"

namespace ContextCore::SkillLibraryIndex {

namespace {

// Splits at every White_Space character, dropping empty pieces.
std::vector<std::string> terms(std::string_view lowered)
{
    std::vector<std::string> result;
    std::string current;
    const auto* bytes = reinterpret_cast<const uint8_t*>(lowered.data());
    const auto length = static_cast<int32_t>(lowered.size());
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 codePoint = 0;
        // U8_NEXT moves offset past one whole character and yields a negative value for ill-formed
        // bytes; those bytes are kept as part of the current term.
        U8_NEXT(bytes, offset, length, codePoint);
        if (codePoint >= 0 && UnicodeText::isWhiteSpace(static_cast<char32_t>(codePoint))) {
            if (!current.empty())
                result.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next term.
            current.clear();
        } else {
            current.append(lowered.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        }
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

} // namespace

std::vector<std::string> queryTerms(std::string_view query)
{
    return terms(UnicodeText::lowercased(query));
}

bool containsTerms(std::string_view loweredText, const std::vector<std::string>& queryTerms)
{
    // Terms match as substrings, so "view" is found in "review"; an empty list matches any text.
    return std::ranges::all_of(
        queryTerms, [&](const std::string& term) { return loweredText.find(term) != std::string_view::npos; });
}

std::string searchText(const SkillRecord& record)
{
    std::vector<std::string_view> pieces {record.name, record.description, record.id, toString(ownership(record))};
    for (const auto& exposure : record.exposures) {
        pieces.push_back(exposure.logicalPath);
        pieces.push_back(exposure.source);
        pieces.push_back(exposure.scope == AIContextScope::project ? "Project" : "Global");
    }
    for (const auto& policy : record.policies) {
        // An unexposed policy adds nothing, so its runtime, mode and reason cannot make the record
        // match.
        if (!policy.isExposed)
            continue;
        pieces.push_back(toString(policy.runtime));
        pieces.push_back(toString(policy.mode));
        pieces.push_back(policy.reason);
    }
    std::string joined;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        // The blank keeps neighbours apart: terms contain no white space, so none can match across
        // two pieces.
        if (index > 0)
            joined += ' ';
        joined += pieces[index];
    }
    return UnicodeText::lowercased(joined);
}

std::vector<SkillRecord> matching(const std::vector<SkillRecord>& records, std::string_view query,
    std::optional<SkillOwnership> ownershipFilter, std::optional<AgentRuntime> runtime,
    const std::optional<std::string>& location)
{
    const auto terms = queryTerms(query);
    std::vector<SkillRecord> kept;
    for (const auto& record : records) {
        if (ownershipFilter && ownership(record) != *ownershipFilter)
            continue;
        if (runtime) {
            const auto* policy = record.findPolicy(*runtime);
            if (policy == nullptr || !policy->isExposed)
                continue;
        }
        // One matching route is enough; a record without routes fails any location filter.
        if (location && std::ranges::none_of(record.exposures, [&](const SkillExposure& exposure) {
                return exposure.source == *location;
            }))
            continue;
        // Building the search text joins and lower-cases many strings, so it comes after the
        // cheaper filters and is skipped for a blank query, which excludes nothing.
        if (!terms.empty() && !containsTerms(searchText(record), terms))
            continue;
        kept.push_back(record);
    }
    // Records with the same lower-cased name are ordered by id, so input order matters only when
    // both are equal.
    std::ranges::stable_sort(kept, [](const SkillRecord& a, const SkillRecord& b) {
        const auto nameA = UnicodeText::lowercased(a.name);
        const auto nameB = UnicodeText::lowercased(b.name);
        if (nameA != nameB)
            return nameA < nameB;
        return a.id < b.id;
    });
    return kept;
}

} // namespace ContextCore::SkillLibraryIndex
