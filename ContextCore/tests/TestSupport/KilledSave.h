#pragma once

#include "ContextCore/Support/AtomicFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace ContextCore::Testing {

// Starts an atomic save of `target` in a child that is killed half-way through writing, and returns
// the name of the temporary file the save leaves beside the target: what a crash leaves.
inline std::optional<std::string> temporaryLeftByKilledSave(const std::filesystem::path& target)
{
    const auto listing = [&] {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error))
            names.insert(entry.path().filename().string());
        return names;
    };
    const auto before = listing();
    const pid_t child = ::fork();
    if (child == 0) {
        [[maybe_unused]] const auto saved = writeFileAtomically(target, [](const PieceWriter& write) {
            const std::string_view half = "half of a new text";
            write({&half, 1});
            ::raise(SIGKILL);
            return true;
        });
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    for (const std::string& name : listing()) {
        if (!before.contains(name))
            return name;
    }
    return std::nullopt;
}

} // namespace ContextCore::Testing
