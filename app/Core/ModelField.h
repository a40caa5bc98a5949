#pragma once

#include <utility>

namespace Ferrowind::ModelField {

// Stores `value` in a part's field and emits the field's change signal only when the value differs:
// screens rebuild on these signals, so an equal assignment must stay silent.
template <typename Owner, typename T, typename U>
void assign(Owner* owner, T& field, U&& value, void (Owner::*changed)())
{
    if (field == value)
        return;
    field = std::forward<U>(value);
    emit(owner->*changed)();
}

} // namespace Ferrowind::ModelField
