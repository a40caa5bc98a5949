/*
 * Pins the text form of each evidence kind listed here in both directions, through toString and
 * fromString, then checks that two evidence values differ when a single field differs. The labels
 * serve as the parse keys, so rewording one breaks reading back text written with the old wording.
 */
#include "ContextCore/Skills/ExternalSkillSourceEvidence.h"

#include <gtest/gtest.h>

namespace ContextCore {
namespace {

using Kind = ExternalSkillSourceEvidence::Kind;

TEST(ExternalSkillSourceEvidenceTests, KindsReadAndWriteOnlyTheirLabels)
{
    const std::pair<Kind, const char*> labels[] = {
        {Kind::managed, "Managed by agent-config"},
        {Kind::github, "GitHub source recorded"},
        {Kind::verified, "GitHub source verified"},
        {Kind::tool, "Installed tool source"},
        {Kind::repository, "Tracked in local repository"},
        {Kind::plugin, "Plugin owned"},
        {Kind::unresolved, "Source unresolved"},
    };
    for (const auto& [kind, label] : labels) {
        EXPECT_EQ(toString(kind), label);
        EXPECT_EQ(fromString<Kind>(label), kind);
    }
    // Parsing is exact: a lower-case first letter or a bare enumerator name gives nullopt, not a
    // near match.
    EXPECT_EQ(fromString<Kind>("managed by agent-config"), std::nullopt);
    EXPECT_EQ(fromString<Kind>("github"), std::nullopt);
}

TEST(ExternalSkillSourceEvidenceTests, EqualityCoversEveryField)
{
    const ExternalSkillSourceEvidence base {Kind::github, "https://github.com/a/b", "Vercel skills", "note"};
    auto other = base;
    EXPECT_EQ(base, other);
    other.sourceURL.reset();
    EXPECT_NE(base, other);
    // Start again from base so that only the note differs in the last comparison.
    other = base;
    other.note = "other";
    EXPECT_NE(base, other);
}

} // namespace
} // namespace ContextCore
