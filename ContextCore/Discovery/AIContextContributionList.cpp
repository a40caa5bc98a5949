/*
 * Keeps a sequence as runs, where a run is a begin-to-end window onto a shared block, so several
 * lists can use one block without copying its elements. Lookups walk the runs to turn an index
 * into a run and a block position. Writes go into an existing block only while a single run holds
 * it; otherwise they go to a new block, so other holders see no change.
 */
#include "ContextCore/Discovery/AIContextContributionList.h"

#include <algorithm>
#include <utility>

namespace ContextCore {

AIContextContributionList::AIContextContributionList(std::vector<AIContextContribution> contributions)
{
    // Read before the move below empties the vector.
    const auto count = contributions.size();
    if (count > 0)
        append(std::make_shared<Block>(std::move(contributions)), 0, count);
}

AIContextContributionList::AIContextContributionList(std::initializer_list<AIContextContribution> contributions)
    : AIContextContributionList(std::vector<AIContextContribution>(contributions))
{
}

std::pair<std::size_t, std::size_t> AIContextContributionList::locate(std::size_t index) const
{
    // With runs of length 3 and 2, index 4 becomes 1 after the first run and lands one past the
    // second run's begin.
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const auto length = runs_[r].end - runs_[r].begin;
        if (index < length)
            return {r, runs_[r].begin + index};
        index -= length;
    }
    return {runs_.size(), 0};
}

const AIContextContribution& AIContextContributionList::operator[](std::size_t index) const
{
    // The index must be below the list's size, as the result of locate is used unchecked.
    const auto [run, position] = locate(index);
    return (*runs_[run].block)[position];
}

AIContextContribution& AIContextContributionList::operator[](std::size_t index)
{
    auto [run, position] = locate(index);
    auto& held = runs_[run];
    if (held.block.use_count() != 1) {
        // Copies just this run's window, so positions shift: in window 5 to 8, position 6 becomes
        // 1.
        held.block = std::make_shared<Block>(held.block->begin() + static_cast<std::ptrdiff_t>(held.begin),
            held.block->begin() + static_cast<std::ptrdiff_t>(held.end));
        position -= held.begin;
        held.end -= held.begin;
        held.begin = 0;
    }
    // Blocks are made non-const and only this list holds this one now.
    return const_cast<Block&>(*held.block)[position];
}

void AIContextContributionList::push_back(AIContextContribution contribution)
{
    if (!runs_.empty()) {
        auto& last = runs_.back();
        // The window must also end where the block ends, or the new element would not directly
        // follow the run.
        if (last.block.use_count() == 1 && last.end == last.block->size()) {
            const_cast<Block&>(*last.block).push_back(std::move(contribution));
            ++last.end;
            ++size_;
            return;
        }
    }
    auto block = std::make_shared<Block>();
    block->push_back(std::move(contribution));
    append(std::move(block), 0, 1);
}

void AIContextContributionList::append(std::shared_ptr<const Block> block, std::size_t begin, std::size_t end)
{
    if (!block || begin >= end)
        return;
    size_ += end - begin;
    // Adjoining windows of one block merge: 0 to 3 and then 3 to 5 become 0 to 5.
    if (!runs_.empty() && runs_.back().block == block && runs_.back().end == begin) {
        runs_.back().end = end;
        return;
    }
    runs_.push_back({std::move(block), begin, end});
}

bool operator==(const AIContextContributionList& a, const AIContextContributionList& b)
{
    if (a.size_ != b.size_)
        return false;
    // Matching runs prove equality without reading elements; differently split runs may still hold
    // equal elements, so those are compared one by one.
    const bool sameRuns = std::ranges::equal(a.runs_, b.runs_,
        [](const auto& x, const auto& y) { return x.block == y.block && x.begin == y.begin && x.end == y.end; });
    return sameRuns || std::equal(a.begin(), a.end(), b.begin());
}

} // namespace ContextCore
