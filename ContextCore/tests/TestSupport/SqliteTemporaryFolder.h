#pragma once

#include <filesystem>
#include <string>

namespace ContextCore::Testing {

// Points SQLite's temporary files (spilled sorts, temporary tables) at `folder` for as long as it
// lives and counts the files created there. SQLite unlinks each one as soon as it opens it, so the
// folder is watched (inotify) rather than listed. No other thread may use SQLite meanwhile.
class SqliteTemporaryFolder {
public:
    explicit SqliteTemporaryFolder(const std::filesystem::path& folder);
    ~SqliteTemporaryFolder();
    SqliteTemporaryFolder(const SqliteTemporaryFolder&) = delete;
    SqliteTemporaryFolder& operator=(const SqliteTemporaryFolder&) = delete;

    // Files created in the folder since it was set up.
    int filesCreated();

private:
    std::string folder_; // SQLite keeps a pointer to this text
    int watch_ = -1;
    int created_ = 0;
};

} // namespace ContextCore::Testing
