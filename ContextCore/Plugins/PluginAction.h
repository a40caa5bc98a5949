#pragma once

#include "ContextCore/Support/RawValue.h"

#include <array>
#include <string_view>
#include <utility>

namespace ContextCore {

// What the owner's tool is asked to do with a plugin. The raw values are the labels people see and
// the stored form in receipts.
enum class PluginAction {
    disable,
    enable,
    uninstall,
};

template <> struct RawValueTable<PluginAction> {
    static constexpr std::array entries {
        std::pair {PluginAction::disable, std::string_view("Disable")},
        std::pair {PluginAction::enable, std::string_view("Enable")},
        std::pair {PluginAction::uninstall, std::string_view("Uninstall")},
    };
};

inline constexpr auto allPluginActions = allCases<PluginAction>();

} // namespace ContextCore
