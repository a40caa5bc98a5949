#pragma once

#include <filesystem>
#include <optional>

#include <sys/types.h>

namespace ContextCore::Testing {

// True while a process with this id exists and is not a zombie.
bool isRunning(pid_t pid);

// True while some process that is not a zombie belongs to this process group.
bool groupHasLiveMembers(pid_t group);

// A process id a fake tool wrote into a file, once the file holds a whole line.
std::optional<pid_t> readPidFile(const std::filesystem::path& file);

} // namespace ContextCore::Testing
