#pragma once

#include <functional>
#include <utility>

namespace Ferrowind {

// A two-way binding: how a control reads the value it shows and writes the user's pick back, into a
// model field or a screen's own state. The control re-reads it after every write; the owner calls
// the control's refresh() when the value changes elsewhere.
template <typename Value> struct Binding {
    std::function<Value()> get;
    std::function<void(const Value&)> set;

    // A binding to a variable that outlives the control.
    static Binding to(Value& variable)
    {
        return {[&variable] { return variable; }, [&variable](const Value& v) { variable = v; }};
    }
};

} // namespace Ferrowind
