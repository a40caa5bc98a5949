/*
 * Checks a list that stores its entries as runs, each a range of a shared block, yet reads as one
 * flat sequence. Appending a range shares the block, and push_back adds a single entry. The tests
 * build lists from the same blocks in different ways, then compare order, run counts and equality,
 * and confirm that writing to one list never shows in another list or in the block.
 */
#include "ContextCore/Discovery/AIContextContributionList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ranges>

#include "ContextCore/tests/TestSupport/TestItems.h"

using namespace ContextCore;

namespace {

AIContextContribution contribution(const std::string& path, AIContextOrigin origin = AIContextOrigin::global)
{
    return {Testing::makeItem(path), origin};
}

// The block is handed out as const and shared, so several lists can refer to it and a test can
// check afterwards that it is unchanged.
std::shared_ptr<const AIContextContributionList::Block> block(std::initializer_list<std::string> paths)
{
    auto made = std::make_shared<AIContextContributionList::Block>();
    for (const auto& path : paths)
        made->push_back(contribution(path));
    return made;
}

std::vector<std::string> paths(const AIContextContributionList& list)
{
    std::vector<std::string> result;
    for (const auto& each : list)
        result.push_back(each.item().path);
    return result;
}

} // namespace

TEST(AIContextContributionList, RunsReadAsOneListInOrder)
{
    const auto shared = block({"/a", "/b", "/c", "/d"});
    AIContextContributionList list;
    // Ranges are half-open: 1 to 3 takes /b and /c.
    list.append(shared, 1, 3);
    list.push_back(contribution("/own"));
    list.append(shared, 0, 1);
    list.append(shared, 2, 2); // empty: ignored
    EXPECT_EQ(paths(list), (std::vector<std::string> {"/b", "/c", "/own", "/a"}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_FALSE(list.empty());
    // The single entry sits between two ranges of the same block, so they cannot merge: {/b, /c},
    // {/own}, {/a}.
    EXPECT_EQ(list.runs().size(), 3u);
    EXPECT_EQ(list[2].item().path, "/own");
    EXPECT_EQ(list[3].item().path, "/a");
    EXPECT_EQ(list.front().item().path, "/b");
    EXPECT_EQ(list.back().item().path, "/a");
    EXPECT_EQ(std::ranges::count_if(list, [](const auto& each) { return each.item().path < "/c"; }), 2);

    const AIContextContributionList empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.begin(), empty.end());
}

TEST(AIContextContributionList, AdjacentRangesOfOneBlockBecomeOneRun)
{
    const auto shared = block({"/a", "/b", "/c"});
    AIContextContributionList list;
    list.append(shared, 0, 1);
    // Starts at 1, where the previous range of this block ended, so the run grows to 0 to 3
    // instead of a second one being added.
    list.append(shared, 1, 3);
    EXPECT_EQ(list.runs().size(), 1u);
    list.append(shared, 0, 1); // not adjacent: a new run
    EXPECT_EQ(list.runs().size(), 2u);
    EXPECT_EQ(paths(list), (std::vector<std::string> {"/a", "/b", "/c", "/a"}));
}

TEST(AIContextContributionList, EqualityComparesValuesWhateverTheRuns)
{
    const auto shared = block({"/a", "/b", "/c"});
    AIContextContributionList split;
    split.append(shared, 0, 1);
    // A separate block with equal values, so this list has two runs while sharing has one.
    // Equality has to compare entry by entry, not by block or range.
    split.append(block({"/b", "/c"}), 0, 2);
    const AIContextContributionList whole {contribution("/a"), contribution("/b"), contribution("/c")};
    AIContextContributionList sharing;
    sharing.append(shared, 0, 3);

    EXPECT_EQ(split, whole);
    EXPECT_EQ(sharing, whole);
    EXPECT_NE(whole, AIContextContributionList({contribution("/a"), contribution("/b")}));
    // The paths are the same and only the last origin differs, so origin is part of equality.
    EXPECT_NE(whole,
        AIContextContributionList(
            {contribution("/a"), contribution("/b"), contribution("/c", AIContextOrigin::inherited)}));
}

TEST(AIContextContributionList, ChangingOneListLeavesTheListsSharingItsBlockAlone)
{
    const auto shared = block({"/a", "/b"});
    AIContextContributionList first;
    first.append(shared, 0, 2);
    // The copy refers to the same block as first and shared until one of them is changed.
    AIContextContributionList second = first;

    // Writing through the index must first give this list entries of its own. Otherwise the change
    // would appear in second and in shared.
    first[1].origin = AIContextOrigin::local;
    EXPECT_EQ(first[1].origin, AIContextOrigin::local);
    EXPECT_EQ(second[1].origin, AIContextOrigin::global);
    EXPECT_EQ((*shared)[1].origin, AIContextOrigin::global);

    second.push_back(contribution("/c"));
    EXPECT_EQ(paths(second), (std::vector<std::string> {"/a", "/b", "/c"}));
    EXPECT_EQ(paths(first), (std::vector<std::string> {"/a", "/b"}));
    EXPECT_EQ(shared->size(), 2u);

    // A list that alone holds its block changes it in place.
    AIContextContributionList alone {contribution("/x")};
    alone.push_back(contribution("/y"));
    alone[0].origin = AIContextOrigin::conditional;
    // The pushed entry joined the existing run, and the write to the first entry did not split it.
    EXPECT_EQ(alone.runs().size(), 1u);
    EXPECT_EQ(alone[0].origin, AIContextOrigin::conditional);
    EXPECT_EQ(paths(alone), (std::vector<std::string> {"/x", "/y"}));
}
