/*
 * Checks that actionableFindings() filters a summary without reordering it. A finding stays when
 * at least one member lies outside a managed cache, so {true, false} and {false, false} are kept,
 * while {true, true} and the finding with no members drop out.
 */
#include "ContextCore/Analysis/SkillRedundancySummary.h"

#include <gtest/gtest.h>

using namespace ContextCore;

namespace {

SkillRedundancyFinding finding(std::string id, std::vector<bool> managed)
{
    SkillRedundancyFinding result;
    result.id = std::move(id);
    // The index suffix keeps member ids distinct: "mixed" yields mixed0 and mixed1.
    for (std::size_t index = 0; index < managed.size(); ++index)
        result.members.push_back({result.id + std::to_string(index), "name", "source", managed[index]});
    return result;
}

} // namespace

TEST(SkillRedundancySummaryTests, ActionableFindingsKeepThoseWithACopyOutsideAManagedCacheInOrder)
{
    EXPECT_TRUE(SkillRedundancySummary {}.actionableFindings().empty());

    const SkillRedundancySummary summary {{
        finding("mixed", {true, false}),
        finding("managed", {true, true}),
        finding("empty", {}),
        finding("local", {false, false}),
    }};
    const auto kept = summary.actionableFindings();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], summary.findings[0]);
    EXPECT_EQ(kept[1], summary.findings[3]);
}
