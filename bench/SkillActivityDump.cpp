// skill-activity-dump HOME: the skill activity snapshot of HOME's agent logs, in the form the
// snapshot store keeps, on standard output: for checking that a change keeps every result byte for
// byte. The scan has the application's bounds (the defaults). The scan time is the one field that
// changes from run to run over the same logs, so it is written as the start of 1970.
#include "ContextCore/Analysis/SkillActivityHistory.h"
#include "ContextCore/Analysis/SkillActivitySnapshotStore.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

using namespace ContextCore;

int main(int argc, char** argv)
{
    if (argc != 2 || std::string_view(argv[1]).starts_with('-')) {
        fmt::print(stderr, "usage: skill-activity-dump HOME\n");
        return 2;
    }
    SkillActivitySnapshot snapshot = SkillActivityHistory(std::filesystem::absolute(argv[1])).scan();
    snapshot.scannedAt = Instant {};
    const auto encoded = SkillActivitySnapshotStore::encode(snapshot);
    if (!encoded) {
        fmt::print(stderr, "{}\n", errorDescription(encoded.error()));
        return 1;
    }
    std::fputs(encoded->c_str(), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
