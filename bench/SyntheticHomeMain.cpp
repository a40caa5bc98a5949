// synthetic-home FOLDER [small|large|large=PERCENT|plugins=N|memory=N[,DOCUMENTS]] [SEED]: writes a deterministic fake
// home folder: plugins=N holds N plugin skills with their versions' history and nothing else, memory=N as many Claude
// memory stores (and the Codex one) with 6N documents.
#include "bench/SyntheticHome.h"

#include <fmt/format.h>

#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const auto command = Ferrowind::Bench::syntheticHomeCommand(std::vector<std::string>(argv + 1, argv + argc));
    if (!command) {
        fmt::print(
            stderr, "usage: synthetic-home FOLDER [small|large|large=PERCENT|plugins=N|memory=N[,DOCUMENTS]] [SEED]\n");
        return 2;
    }
    try {
        const auto summary = Ferrowind::Bench::writeSyntheticHome(command->folder, command->seed, command->size);
        fmt::print(
            "{} files, {} folders, {} links, {} bytes\n", summary.files, summary.folders, summary.links, summary.bytes);
    } catch (const std::exception& error) {
        fmt::print(stderr, "{}\n", error.what());
        return 1;
    }
    return 0;
}
