#pragma once

#include "ContextCore/Discovery/AIContextContribution.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace ContextCore {

// A folder ranking's contributions, in order. Every folder below the home sees the same home-level
// files, so a scan of thousands of folders would hold millions of equal contributions; instead the
// list is a sequence of runs, each a range of a block that many lists may share. A block is never
// changed while another list holds it: changing an element first copies that run's range.
//
// To its users it is a plain list (size, index, iteration in order, equality by values); the runs
// are there for readers that want to handle a shared block once.
class AIContextContributionList {
public:
    using Block = std::vector<AIContextContribution>;

    // Contributions begin..end of `block`, never empty.
    struct Run {
        std::shared_ptr<const Block> block;
        std::size_t begin = 0;
        std::size_t end = 0;

        std::span<const AIContextContribution> contributions() const
        {
            return std::span<const AIContextContribution>(*block).subspan(begin, end - begin);
        }
    };

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = AIContextContribution;
        using difference_type = std::ptrdiff_t;
        using pointer = const AIContextContribution*;
        using reference = const AIContextContribution&;

        Iterator() = default;
        reference operator*() const { return (*run_->block)[position_]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++()
        {
            if (++position_ == run_->end) {
                ++run_;
                position_ = run_ == runsEnd_ ? 0 : run_->begin;
            }
            return *this;
        }
        Iterator operator++(int)
        {
            auto before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b)
        {
            return a.run_ == b.run_ && a.position_ == b.position_;
        }

    private:
        friend class AIContextContributionList;
        Iterator(const Run* run, const Run* runsEnd, std::size_t position)
            : run_(run)
            , runsEnd_(runsEnd)
            , position_(position)
        {
        }
        const Run* run_ = nullptr;
        const Run* runsEnd_ = nullptr;
        std::size_t position_ = 0;
    };

    using value_type = AIContextContribution;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const AIContextContribution&;
    using const_reference = const AIContextContribution&;
    using iterator = Iterator;
    using const_iterator = Iterator;

    AIContextContributionList() = default;
    AIContextContributionList(std::vector<AIContextContribution> contributions);
    AIContextContributionList(std::initializer_list<AIContextContribution> contributions);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Iterator begin() const
    {
        const auto* first = runs_.data();
        const auto* last = first + runs_.size();
        return Iterator(first, last, runs_.empty() ? 0 : first->begin);
    }
    Iterator end() const
    {
        const auto* last = runs_.data() + runs_.size();
        return Iterator(last, last, 0);
    }
    const AIContextContribution& operator[](std::size_t index) const;
    // Copies the shared range that holds the element first, so other lists keep their values.
    AIContextContribution& operator[](std::size_t index);
    const AIContextContribution& front() const { return (*this)[0]; }
    const AIContextContribution& back() const { return (*this)[size_ - 1]; }

    void push_back(AIContextContribution contribution);
    // Appends contributions begin..end of a block, sharing it. The block must not change afterwards
    // while this list holds it, except by appending past `end`.
    void append(std::shared_ptr<const Block> block, std::size_t begin, std::size_t end);

    const std::vector<Run>& runs() const { return runs_; }

    friend bool operator==(const AIContextContributionList& a, const AIContextContributionList& b);

private:
    // The run holding `index`, and the index within its block.
    std::pair<std::size_t, std::size_t> locate(std::size_t index) const;

    std::vector<Run> runs_;
    std::size_t size_ = 0;
};

} // namespace ContextCore
