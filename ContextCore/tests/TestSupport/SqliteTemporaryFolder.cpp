/*
 * Redirects SQLite's temporary files through the global sqlite3_temp_directory and counts them
 * with an inotify watch, set up before the redirect so that no file is missed. The destructor
 * clears the global while folder_, whose text it points to, still exists.
 */
#include "ContextCore/tests/TestSupport/SqliteTemporaryFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace ContextCore::Testing {

SqliteTemporaryFolder::SqliteTemporaryFolder(const std::filesystem::path& folder)
    : folder_(folder.string())
{
    std::filesystem::create_directories(folder);
    // Non-blocking, so the read in filesCreated returns -1 once the queue is empty instead of
    // waiting for another file.
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0 || ::inotify_add_watch(watch_, folder_.c_str(), IN_CREATE) < 0)
        ADD_FAILURE() << "cannot watch " << folder_ << ": " << std::strerror(errno);
    sqlite3_temp_directory = folder_.data();
}

SqliteTemporaryFolder::~SqliteTemporaryFolder()
{
    sqlite3_temp_directory = nullptr;
    if (watch_ >= 0)
        ::close(watch_);
}

int SqliteTemporaryFolder::filesCreated()
{
    alignas(inotify_event) char events[4096];
    ssize_t count = 0;
    while (watch_ >= 0 && (count = ::read(watch_, events, sizeof events)) > 0) {
        for (ssize_t offset = 0; offset < count;) {
            inotify_event event {};
            std::memcpy(&event, events + offset, sizeof event);
            if ((event.mask & IN_CREATE) != 0)
                ++created_;
            // Records vary in length: event.len bytes of file name follow each header. created_ is
            // kept between calls, so each call answers the running total.
            offset += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return created_;
}

} // namespace ContextCore::Testing
