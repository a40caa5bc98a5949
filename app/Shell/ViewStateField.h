#pragma once

#include <utility>

namespace Ferrowind {

// Stores `value` in a view state's `field` when it differs and then runs `onChange` (the resets a
// change of that field brings). Setting the current value does nothing. Returns whether it changed.
template <typename T, typename OnChange> bool changeField(T& field, T value, OnChange&& onChange)
{
    if (value == field)
        return false;
    field = std::move(value);
    onChange();
    return true;
}

} // namespace Ferrowind
