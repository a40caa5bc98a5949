#pragma once

#include "ContextCore/Support/ContainedChild.h"
#include "ContextCore/Support/FileDescriptor.h"
#include "ContextCore/Support/Process.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ContextCore {

// A program to talk to: started once, fed lines on its standard input and read as it answers.
struct InteractiveProcessRequest {
    std::filesystem::path executable; // an absolute path to the program
    std::vector<std::string> arguments; // without the program name
    std::filesystem::path workingFolder; // empty: this process's current folder
    ProcessEnvironment environment; // the child's whole environment

    friend bool operator==(const InteractiveProcessRequest&, const InteractiveProcessRequest&) = default;
};

// A child kept running beside `runProcess` for a conversation over its standard input and output.
// Standard error goes to the null device. The child leads its own process group and runs contained
// (see ContainedChild): every way out (stop, destruction) ends the whole group, every descendant
// that left it, and reaps the child, so no tool outlives its check.
class InteractiveProcess {
public:
    // The most a conversation reads from a child's output.
    static constexpr std::size_t defaultReadCap = 262'144;

    static std::expected<InteractiveProcess, ProcessError> launch(const InteractiveProcessRequest& request);

    ~InteractiveProcess();
    InteractiveProcess(InteractiveProcess&& other) noexcept;
    InteractiveProcess& operator=(InteractiveProcess&& other) = delete;
    InteractiveProcess(const InteractiveProcess&) = delete;
    InteractiveProcess& operator=(const InteractiveProcess&) = delete;

    pid_t processIdentifier() const { return child_ ? child_->processIdentifier() : -1; }
    int outputDescriptor() const { return output_.get(); }

    // Writes all of `bytes` to the child's standard input. A child that already closed it gives
    // EPIPE here instead of a SIGPIPE that would end this whole application. The error is errno.
    std::expected<void, int> write(std::string_view bytes);
    // Closes the child's standard input, which tells most tools that no more requests come.
    void closeInput();

    // Appends what the child's output holds now, without waiting, until `buffer` holds `cap` bytes.
    bool readAvailable(std::string& buffer, std::size_t cap = defaultReadCap);

    // True once the child has exited (it is not reaped until `stop`).
    bool hasEnded() const;

    // Ends the child's group and its descendants: SIGTERM, then SIGKILL about half a second later
    // for whatever is still running, then waits for the child. Safe to call more than once.
    void stop();

private:
    InteractiveProcess(ContainedChild child, FileDescriptor input, FileDescriptor output)
        : child_(std::move(child))
        , input_(std::move(input))
        , output_(std::move(output))
    {
    }

    std::optional<ContainedChild> child_;
    FileDescriptor input_;
    FileDescriptor output_;
};

// Reads from a non-blocking descriptor in pieces of at most 8192 bytes until nothing is available,
// the descriptor ends or fails, or `buffer` holds `cap` bytes; bytes past the cap stay unread.
// Returns whether anything was appended.
bool readAvailable(int descriptor, std::string& buffer, std::size_t cap = InteractiveProcess::defaultReadCap);

} // namespace ContextCore
