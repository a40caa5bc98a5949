#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Skills/SkillRecord.h"

// The skill library's list query: free-text search plus ownership, agent and location filters.
namespace ContextCore::SkillLibraryIndex {

// The records that pass every given filter and contain every whitespace-separated term of the query
// (lower-cased, anywhere in the record's search text), sorted by lower-cased name, then id.
std::vector<SkillRecord> matching(const std::vector<SkillRecord>& records, std::string_view query,
    std::optional<SkillOwnership> ownership, std::optional<AgentRuntime> runtime,
    const std::optional<std::string>& location);

// The query's search terms: lower-cased, split at every White_Space character, empty pieces dropped.
std::vector<std::string> queryTerms(std::string_view query);

// Whether every term occurs in `loweredText` (a searchText()).
bool containsTerms(std::string_view loweredText, const std::vector<std::string>& terms);

// Name, description, id, owner, every route and every exposed policy, joined by blanks and
// lower-cased: what a search term is looked for in.
std::string searchText(const SkillRecord& record);

} // namespace ContextCore::SkillLibraryIndex
