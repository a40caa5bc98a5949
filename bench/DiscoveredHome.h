#pragma once

#include "bench/ScratchFolder.h"

#include "app/Core/FerrowindDiscovery.h"

#include <filesystem>
#include <string_view>

namespace Ferrowind::Bench {

// The large synthetic home without logs, in its own /dev/shm folder, with HOME, XDG_DATA_HOME and the
// INI settings pointed inside it, and the application's discovery over it with room for every skill.
// The folder goes with the object.
struct DiscoveredHome {
    ScratchFolder root;
    std::filesystem::path home;
    FerrowindDiscovery discovery;

    // `name` tells the benchmarks' folders apart in /dev/shm.
    explicit DiscoveredHome(std::string_view name);
};

} // namespace Ferrowind::Bench
