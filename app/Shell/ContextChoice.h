#pragma once

#include <QString>

namespace Ferrowind {

// One entry of a short fixed list of choices: the value written when it is picked and its title.
template <typename Value> struct ContextChoice {
    Value value;
    QString title;

    friend bool operator==(const ContextChoice&, const ContextChoice&) = default;
};

} // namespace Ferrowind
