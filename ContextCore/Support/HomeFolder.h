#pragma once

#include <filesystem>

namespace ContextCore {

// The current user's home folder as the system reports it: $HOME when it is an absolute path, else
// the password database's entry, else "/". Links are not resolved.
std::filesystem::path currentHomeFolder();

} // namespace ContextCore
