#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

// Enumerations whose raw values are display texts: stored and shown as those texts, never as case
// names. An enumeration joins by specialising RawValueTable with its cases in their listed order:
//
//   template <> struct RawValueTable<Colour> {
//       static constexpr std::array entries{std::pair{Colour::red, std::string_view("Red")}, ...};
//   };
namespace ContextCore {

template <class E> struct RawValueTable;

template <class E>
concept RawValueEnum = requires
{
    RawValueTable<E>::entries;
};

template <RawValueEnum E> constexpr std::string_view toString(E value)
{
    for (const auto& [item, raw] : RawValueTable<E>::entries)
        if (item == value)
            return raw;
    return {};
}

// Exact, case-sensitive match of a raw value; any other text gives no value.
template <RawValueEnum E> constexpr std::optional<E> fromString(std::string_view raw)
{
    for (const auto& [item, text] : RawValueTable<E>::entries)
        if (text == raw)
            return item;
    return std::nullopt;
}

// Every case, in the listed order.
template <RawValueEnum E> constexpr auto allCases()
{
    constexpr auto& entries = RawValueTable<E>::entries;
    std::array<E, entries.size()> cases {};
    for (std::size_t index = 0; index < entries.size(); ++index)
        cases[index] = entries[index].first;
    return cases;
}

} // namespace ContextCore
