#pragma once

#include "ContextCore/Support/FileDescriptor.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace ContextCore {

// Why a stored file could not be written, a folder made or an item moved. `path` names the item the
// sentence is about; `systemError` keeps errno where the system gave one.
struct FileWriteError {
    enum class Kind {
        folderMissing, // the folder that should hold the item does not exist
        missing, // the item to move does not exist
        notAFolder, // a path that must be a folder is something else
        targetIsFolder, // a file was to be written where a folder is
        targetIsSymbolicLink, // the path itself is a symbolic link; nothing is written through it
        targetNotRegularFile, // a FIFO, socket or device sits where the file goes
        alreadyExists, // a move that must not replace found something at the target
        differentVolume, // source and target are on different file systems
        unsupported, // the file system cannot do the no-replace or exchange move
        moveIntoItself, // a folder cannot move into its own subfolder
        invalidName, // the path has no usable last component
        permissionDenied, // the system refused access
        readOnlyVolume, // the file system is mounted read-only
        noSpace, // the disk or the quota is full
        ioFailed, // any other failure; systemError holds errno
    };

    Kind kind = Kind::ioFailed;
    int systemError = 0;
    std::filesystem::path path;
    // The file was written, or the item moved, and only the folder sync after it failed: the change
    // is made, but the disk has not confirmed it.
    bool inPlace = false;

    friend bool operator==(const FileWriteError&, const FileWriteError&) = default;
};

// One sentence for people, naming the item where that helps.
std::string errorDescription(const FileWriteError& error);

// The error for an errno met while saving or making `path`: a full disk reads as noSpace and so on.
FileWriteError fileWriteError(int systemError, std::filesystem::path path);

// Every folder sync below (after a file is put in place, a move or a swap) goes through this when
// it is set, and its errno (0 for success) stands for fsync's: how tests make a folder sync fail.
// Null, the default, restores fsync.
using FolderSyncForTesting = int (*)(const std::filesystem::path& folder);
void setFolderSyncForTesting(FolderSyncForTesting sync);

// Replaces `target` with `bytes` so that readers see either the whole old file or the whole new one.
//
// The bytes go to a hidden temporary file beside the target (its name never ends in ".json", so
// folder watchers and our own readers skip it), are synced, renamed over the target, and the folder
// is synced. The new file keeps the permission bits of the file it replaces, else gets `newFileMode`
// whatever the umask. A target that is a symbolic link, a folder or any other non-regular file is
// refused. On failure the temporary file is removed and the old file is left as it was, except when
// only the final folder sync fails: the new file is then in place but reported as not saved (with
// `inPlace` set), since a crash could still bring the old one back.
std::expected<void, FileWriteError> writeFileAtomically(
    const std::filesystem::path& target, std::string_view bytes, mode_t newFileMode = 0644);

// The same for a file given as pieces written one after another, so a large document need not be
// joined into one buffer first.
std::expected<void, FileWriteError> writeFileAtomically(
    const std::filesystem::path& target, std::span<const std::string_view> pieces, mode_t newFileMode = 0644);

// Appends pieces to the file being written; false once a write has failed.
using PieceWriter = std::function<bool(std::span<const std::string_view> pieces)>;

// The same for a file whose pieces come over time: `produce` is called once, when the temporary
// file is open, and writes them as they are ready. The file is put in place when it returns true;
// when it returns false, or a write failed, it is removed and the old file left as it was. Not
// called at all when the target is refused or the temporary file cannot be made.
std::expected<void, FileWriteError> writeFileAtomically(const std::filesystem::path& target,
    const std::function<bool(const PieceWriter& write)>& produce, mode_t newFileMode = 0644);

// The target's name (cut as the writer cuts long names) when `name` is one of writeFileAtomically's
// temporary files: ".NAME.ferrowind-xxxxxxxx.tmp", eight lower-case letters or digits after a marker
// no other program's files carry. Nothing else, whatever its shape, is taken for one.
std::optional<std::string> atomicWriteTemporaryTarget(std::string_view name);

// Whether `name` is one of writeFileAtomically's temporary files for a target named `target`.
bool isAtomicWriteTemporaryOf(std::string_view name, std::string_view target);

// Removes, directly in `folder`, the regular files that are writeFileAtomically's temporaries of a
// target `isTarget` accepts: what a save stopped between writing and renaming leaves. Only for a
// caller that excludes every other writer of those targets meanwhile (a history's lock), since a
// save under way has such a file too. Looks at no more than 10,000 entries; failures are passed over.
void removeAtomicWriteTemporaries(
    const std::filesystem::path& folder, const std::function<bool(std::string_view target)>& isTarget);

// Creates `target` as a new file holding `bytes`, with exactly `mode` whatever the umask: for
// backups, which must never replace anything. Something already at `target`, a link included, is
// refused (alreadyExists) and left alone; a file this call made is removed again when writing fails.
std::expected<void, FileWriteError> writeNewFile(
    const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0600);

// After a move or a swap both parent folders are synced; a failed sync is reported like a failed
// file sync, with `inPlace` set, since the items have moved.
//
// Moves `from` to `to` only when nothing exists at `to` (alreadyExists otherwise), in one step. A
// move across file systems is refused (differentVolume), never done as copy-and-delete, and a file
// system without the no-replace move fails (unsupported) instead of falling back to a plain rename.
std::expected<void, FileWriteError> moveWithoutReplacing(
    const std::filesystem::path& from, const std::filesystem::path& to);

// Swaps the items at `first` and `second` (files or folders, both must exist) in one step, with
// the same refusals as moveWithoutReplacing.
std::expected<void, FileWriteError> exchange(const std::filesystem::path& first, const std::filesystem::path& second);

enum class ExistingFolderMode {
    keep, // an existing folder keeps whatever mode it has
    tighten, // an existing folder is set to 0700
};

// Makes `folder` and any missing parents with mode 0700 whatever the umask: for history and backup
// folders. The folder itself must not be a symbolic link and an existing one must be a folder.
std::expected<void, FileWriteError> makePrivateFolder(
    const std::filesystem::path& folder, ExistingFolderMode existing = ExistingFolderMode::keep);

// An advisory lock (flock) on a folder itself, held while the object lives: one writer per history
// folder, across windows and processes. Locking the folder rather than a file in it adds nothing
// to what the folder holds.
class FolderLock {
public:
    // Takes the lock, waiting at most `wait` while another holder has it. The folder must exist and
    // not be a link. Busy is ioFailed with systemError EWOULDBLOCK.
    static std::expected<FolderLock, FileWriteError> take(
        const std::filesystem::path& folder, std::chrono::milliseconds wait = std::chrono::milliseconds(0));

    static bool isBusy(const FileWriteError& error);

    FolderLock(FolderLock&&) noexcept = default;
    FolderLock& operator=(FolderLock&&) noexcept = default;

private:
    explicit FolderLock(FileDescriptor file)
        : file_(std::move(file))
    {
    }

    FileDescriptor file_; // closing it releases the lock
};

// $TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path defaultTemporaryParent();

// A fresh 0700 folder made by mkdtemp, removed with everything in it when this object goes away:
// the scratch folder outside tools get.
class PrivateTemporaryFolder {
public:
    static std::expected<PrivateTemporaryFolder, FileWriteError> make(
        const std::filesystem::path& parent = defaultTemporaryParent());

    ~PrivateTemporaryFolder();
    PrivateTemporaryFolder(PrivateTemporaryFolder&& other) noexcept;
    PrivateTemporaryFolder& operator=(PrivateTemporaryFolder&& other) noexcept;
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Creates the new file `name` (one path component) inside the folder with mode 0600, never
    // through a link and never over an existing item, writes `bytes` and returns its path.
    std::expected<std::filesystem::path, FileWriteError> createFile(
        std::string_view name, std::string_view bytes = {}) const;

private:
    PrivateTemporaryFolder(std::filesystem::path path, FileDescriptor folder)
        : path_(std::move(path))
        , folder_(std::move(folder))
    {
    }
    void remove();

    std::filesystem::path path_;
    FileDescriptor folder_;
};

} // namespace ContextCore
