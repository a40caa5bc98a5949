// synthetic-home FOLDER [small|large] [SEED]: writes a deterministic fake home folder.
#include "bench/SyntheticHome.h"

#include <fmt/format.h>

#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fmt::print(stderr, "usage: synthetic-home FOLDER [small|large] [SEED]\n");
        return 2;
    }
    const std::string kind = argc > 2 ? argv[2] : "small";
    const auto size
        = kind == "large" ? Ferrowind::Bench::SyntheticHomeSize::large() : Ferrowind::Bench::SyntheticHomeSize::small();
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    try {
        const auto summary = Ferrowind::Bench::writeSyntheticHome(argv[1], seed, size);
        fmt::print(
            "{} files, {} folders, {} links, {} bytes\n", summary.files, summary.folders, summary.links, summary.bytes);
    } catch (const std::exception& error) {
        fmt::print(stderr, "{}\n", error.what());
        return 1;
    }
    return 0;
}
