#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

// Ids (message uuids, tool-use, call and turn ids) and a value for each, in one flat table: the
// session readers look an id up on nearly every line, and a node and a string per id (two
// allocations and a cache miss or two) cost more than the line's parse. The ids' bytes sit
// end to end in one buffer; values keep the order their ids were first met. Ids are never removed.
template <class Value> class SessionTimeIdTable {
public:
    SessionTimeIdTable() = default;
    SessionTimeIdTable(std::initializer_list<std::pair<std::string_view, Value>> entries)
    {
        for (const auto& [id, value] : entries)
            *emplace(id).first = value;
    }

    // The value of `id` and true when it was added now (value-initialised), false when it was there.
    std::pair<Value*, bool> emplace(std::string_view id)
    {
        if ((values_.size() + 1) * 4 > slots_.size() * 3)
            grow();
        const std::uint64_t hash = hashOf(id);
        for (std::size_t index = hash & mask_;; index = (index + 1) & mask_) {
            Slot& slot = slots_[index];
            if (slot.value == 0) {
                slot = {hash, text_.size(), id.size(), static_cast<std::uint32_t>(values_.size() + 1)};
                text_.append(id);
                values_.emplace_back();
                return {&values_.back(), true};
            }
            if (slot.hash == hash && idAt(slot) == id)
                return {&values_[slot.value - 1], false};
        }
    }

    // The value of `id`, or null when it was never added.
    const Value* find(std::string_view id) const
    {
        if (values_.empty())
            return nullptr;
        const std::uint64_t hash = hashOf(id);
        for (std::size_t index = hash & mask_;; index = (index + 1) & mask_) {
            const Slot& slot = slots_[index];
            if (slot.value == 0)
                return nullptr;
            if (slot.hash == hash && idAt(slot) == id)
                return &values_[slot.value - 1];
        }
    }

    Value* find(std::string_view id) { return const_cast<Value*>(std::as_const(*this).find(id)); }

    // The position of a value in the order the ids were first met.
    std::size_t indexOf(const Value* value) const { return static_cast<std::size_t>(value - values_.data()); }
    const Value& at(std::size_t index) const { return values_[index]; }
    std::size_t size() const { return values_.size(); }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t offset = 0;
        std::size_t length = 0;
        std::uint32_t value = 0; // the value's index plus one; 0 marks a free slot
    };

    static std::uint64_t hashOf(std::string_view id) { return std::hash<std::string_view> {}(id); }

    std::string_view idAt(const Slot& slot) const { return std::string_view(text_).substr(slot.offset, slot.length); }

    void grow()
    {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 64 : slots_.size() * 2));
        mask_ = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.value == 0)
                continue;
            std::size_t index = slot.hash & mask_;
            while (slots_[index].value != 0)
                index = (index + 1) & mask_;
            slots_[index] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::string text_;
    std::vector<Value> values_;
};

} // namespace ContextCore
