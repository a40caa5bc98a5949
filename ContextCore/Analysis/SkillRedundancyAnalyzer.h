#pragma once

#include "ContextCore/Analysis/SkillRedundancyFinding.h"
#include "ContextCore/Skills/SkillRecord.h"

#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// Finds skill definitions that are exact copies, drifted versions of one name competing for an
// agent, or differently named skills whose descriptions overlap. Pure: reads only the records,
// never files; safe on any thread.
namespace SkillRedundancyAnalyzer {

// All findings in the final order; an empty list gives an empty summary.
SkillRedundancySummary analyze(const std::vector<SkillRecord>& records);

// Exact copies only (same content fingerprint, whatever the names), in their own order.
std::vector<SkillRedundancyFinding> exactCopyFindings(const std::vector<SkillRecord>& records);

// The name lower-cased, every character that is not a letter, mark or number replaced by "-",
// runs of "-" collapsed and trimmed: "Release Notes" and "release_notes" give "release-notes".
std::string normalizedName(std::string_view name);

// The meaningful purpose terms of a description, each once, in ascending text order: lower-cased
// runs of letters, marks and numbers of at least three user-perceived characters, stopwords left out.
std::vector<std::string> purposeTerms(std::string_view description);

// Ascending text order: by code points after canonical composition, then by bytes, so that two
// spellings of one name which the file system keeps apart still sort in a fixed order.
bool textLess(std::string_view left, std::string_view right);

} // namespace SkillRedundancyAnalyzer

} // namespace ContextCore
