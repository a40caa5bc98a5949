#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include <sys/types.h>

namespace ContextCore::Testing {

// True while a process with this id exists and is not a zombie.
bool isRunning(pid_t pid);

// Waits until the process is gone or a zombie: true then, false if it still runs after `bound`, which
// is generous because a loaded machine may take a while to deliver a kill and schedule the reaper.
bool vanishes(pid_t pid, std::chrono::milliseconds bound = std::chrono::seconds(20));

// True while some process that is not a zombie belongs to this process group.
bool groupHasLiveMembers(pid_t group);

// A process id a fake tool wrote into a file, once the file holds a whole line.
std::optional<pid_t> readPidFile(const std::filesystem::path& file);

} // namespace ContextCore::Testing
