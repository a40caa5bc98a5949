/*
 * Replaces a file by filling a temporary one beside it, syncing that, renaming it over the target
 * and then syncing the folder. The order matters: a rename that reached the disk before the data
 * could leave a damaged file after a crash. Creating and moving instead fail when the destination
 * name is taken, and exchanging swaps two existing items. Errors travel as FileWriteError values,
 * mostly derived from errno; one built by unconfirmed means the change is in place but a folder
 * sync failed. Private folders, a folder lock and a sweep for leftover temporary files build on
 * the same helpers.
 */
#include "ContextCore/Support/AtomicFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#include <linux/fs.h>
#include <sys/syscall.h>
#endif

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace ContextCore {

namespace {

using Kind = FileWriteError::Kind;

// A systemError of 0 means that a check refused the request and no errno lies behind it.
std::unexpected<FileWriteError> failure(Kind kind, int systemError, fs::path path)
{
    return std::unexpected(FileWriteError {kind, systemError, std::move(path)});
}

// The kind for an errno that any of these operations can meet.
Kind kindForSystemError(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return Kind::permissionDenied;
    case EROFS:
        return Kind::readOnlyVolume;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Kind::noSpace;
    case EXDEV:
        return Kind::differentVolume;
    case ENOTDIR:
        return Kind::notAFolder;
    case ELOOP:
        return Kind::targetIsSymbolicLink;
    case ENAMETOOLONG:
        return Kind::invalidName;
    // ENOENT ends here too, so a caller that can say what is missing has to handle it before
    // asking for the general kind.
    default:
        return Kind::ioFailed;
    }
}

std::unexpected<FileWriteError> systemFailure(int error, fs::path path)
{
    return failure(kindForSystemError(error), error, std::move(path));
}

// A failed folder sync after the item was put in place.
std::unexpected<FileWriteError> unconfirmed(int error, fs::path path)
{
    return std::unexpected(FileWriteError {kindForSystemError(error), error, std::move(path), true});
}

// 0 when every byte was written, else errno.
int writeAll(int descriptor, std::string_view bytes)
{
    // write may take fewer bytes than offered: if it accepts 4 of 10, the view shrinks to the
    // remaining 6 and the loop goes on.
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Zero bytes accepted from a non-empty request could repeat for ever, so it counts as an
        // error.
        if (count == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

// The pieces in order, as few system calls as the kernel allows.
int writeAll(int descriptor, std::span<const std::string_view> pieces)
{
    // writev rejects a longer vector with EINVAL, so a longer list of pieces goes out in several
    // batches.
    constexpr std::size_t batch = 1024; // IOV_MAX on Linux
    std::array<iovec, batch> vectors {};
    std::size_t next = 0;
    std::size_t done = 0; // bytes of pieces[next] already written
    while (next < pieces.size()) {
        std::size_t count = 0;
        for (std::size_t index = next; index < pieces.size() && count < batch; ++index) {
            // Only the first piece of a batch can have been partly written before; the others
            // start at their first byte.
            const std::string_view piece = index == next ? pieces[index].substr(done) : pieces[index];
            vectors[count++] = {const_cast<char*>(piece.data()), piece.size()};
        }
        const ssize_t written = ::writev(descriptor, vectors.data(), static_cast<int>(count));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        auto left = static_cast<std::size_t>(written);
        // Writing nothing is legitimate when the batch starts with an empty piece, because the
        // loop below then steps past it and still makes progress.
        if (left == 0 && vectors[0].iov_len > 0)
            return EIO;
        // Steps over the pieces that are finished. With pieces of 3, 0 and 5 bytes and 6 bytes
        // written, it uses up 3, then 0, and stops because the 3 left are fewer than 5. That gives
        // next = 2 and done = 3, so the next batch starts at that piece's fourth byte.
        while (next < pieces.size() && left >= pieces[next].size() - done) {
            left -= pieces[next].size() - done;
            done = 0;
            ++next;
        }
        done += left;
    }
    return 0;
}

// Only an interrupted call is repeated. Any other error goes straight back, since Linux may report
// a write-back failure once and let the next fsync succeed.
int syncDescriptor(int descriptor)
{
    while (::fsync(descriptor) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Null selects the real fsync. Being atomic, it can be set while another thread is syncing without
// a data race.
std::atomic<FolderSyncForTesting> folderSyncOverride = nullptr;

// fsync of a folder after an entry in it was made, renamed or removed: 0 or errno.
int syncFolder(int descriptor, const fs::path& folder)
{
    if (const FolderSyncForTesting replacement = folderSyncOverride.load())
        return replacement(folder);
    return syncDescriptor(descriptor);
}

int syncFolder(const fs::path& folder)
{
    const FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() < 0)
        return errno;
    return syncFolder(descriptor.get(), folder);
}

// A bare name such as "notes.txt" has an empty parent path, which open would reject; "." names the
// current folder instead.
fs::path parentFolder(const fs::path& item)
{
    return item.parent_path().empty() ? fs::path(".") : item.parent_path();
}

// After a rename both folders must reach the disk, else a crash may undo the move or keep the item
// in both places.
int syncBothParents(const fs::path& first, const fs::path& second)
{
    const fs::path one = parentFolder(first);
    const fs::path other = parentFolder(second);
    if (const int error = syncFolder(one); error != 0)
        return error;
    // The paths are compared as spelled, so "a" and "./a" count as two folders; the cost is a
    // second sync of the same one.
    if (other == one)
        return 0;
    return syncFolder(other);
}

// The name must denote an entry directly in its folder. A slash or ".." would lead elsewhere, and
// a NUL byte would cut the name short in the system calls.
bool isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

std::string randomSuffix()
{
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 8> random {};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, so it is called until all eight are there.
    while (filled < random.size()) {
        const ssize_t count = ::getrandom(random.data() + filled, random.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // Unpredictability is not what keeps this safe (O_EXCL is); the retry loop handles clashes.
            for (auto& byte : random)
                byte = static_cast<unsigned char>(std::rand());
            // By now all eight bytes have been replaced, including those getrandom had already
            // filled.
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    std::string suffix;
    // Each byte picks one of 36 characters: 40 gives 40 % 36 = 4, which is 'e'. As 256 is not a
    // multiple of 36, the first four characters come up slightly more often, which matters only
    // for the chance of a clash.
    for (const unsigned char byte : random)
        suffix += alphabet[byte % alphabet.size()];
    return suffix;
}

// temporaryName writes this format and atomicWriteTemporaryTarget parses it, so both depend on
// these constants. suffixLength must equal the number of random bytes in randomSuffix, and files
// left under an earlier marker would no longer be recognised.
constexpr std::string_view temporaryMarker = ".ferrowind-";
constexpr std::string_view temporaryEnding = ".tmp";
constexpr std::size_t suffixLength = 8;

// The part of a target's name a temporary file carries: the whole name, or its first 200 bytes cut
// at a character boundary, so the temporary's name stays within NAME_MAX.
std::string_view temporaryStem(std::string_view targetName)
{
    // The longest temporary name is 1 + 200 + 11 + 8 + 4 = 224 bytes, below the 255 that NAME_MAX
    // allows on Linux.
    constexpr std::size_t longestStem = 200;
    if (targetName.size() > longestStem) {
        std::size_t cut = longestStem;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character fills
        // bytes 199 to 201, byte 200 is a continuation, so the cut moves to 199 and the whole
        // character is dropped.
        while (cut > 0 && (static_cast<unsigned char>(targetName[cut]) & 0xC0) == 0x80)
            --cut;
        targetName = targetName.substr(0, cut);
    }
    return targetName;
}

// ".name.ferrowind-suffix.tmp": hidden, beside the target, never ending in ".json", and marked as
// this writer's, so a sweep after a crash can tell it from any other program's or the user's file.
std::string temporaryName(std::string_view targetName)
{
    return fmt::format(".{}{}{}{}", temporaryStem(targetName), temporaryMarker, randomSuffix(), temporaryEnding);
}

int renameAt2(const fs::path& from, const fs::path& to, unsigned int flags)
{
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
#else
    // Used when the C library's headers don't define the flag: the kernel call is made by number
    // and reports failure in the same way, with -1 and errno.
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags));
#endif
}

// A dangling link counts as existing. A failed lstat counts as absence whatever its cause, such as
// a folder on the way that may not be searched.
bool existsWithoutFollowing(const fs::path& path)
{
    struct stat status { };
    return ::lstat(path.c_str(), &status) == 0;
}

// True when `inner` lies strictly inside the folder `outer`, links resolved as far as they exist.
bool isInside(const fs::path& inner, const fs::path& outer)
{
    std::error_code error;
    const auto resolvedInner = fs::weakly_canonical(fs::absolute(inner, error), error);
    if (error)
        return false;
    const auto resolvedOuter = fs::weakly_canonical(fs::absolute(outer, error), error);
    if (error || resolvedInner == resolvedOuter)
        return false;
    // Compares whole components, because a plain text prefix would put "/a/bc" inside "/a/b".
    auto innerPart = resolvedInner.begin();
    for (const auto& outerPart : resolvedOuter) {
        // A path that ends in a slash yields an empty last component, which has no counterpart in
        // the inner path.
        if (outerPart.empty())
            continue;
        if (innerPart == resolvedInner.end() || *innerPart != outerPart)
            return false;
        ++innerPart;
    }
    return true;
}

// One errno covers two paths, so the choice of which to blame comes from looking at them after the
// failure. Another process may have changed them by then, which affects the message but not the
// outcome.
std::unexpected<FileWriteError> moveFailure(int error, const fs::path& from, const fs::path& to, bool exchanging)
{
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:
        return failure(Kind::alreadyExists, error, to);
    case EXDEV:
        return failure(Kind::differentVolume, error, from);
    case EINVAL:
        // The kernel gives EINVAL both for a folder moved into itself and for a file system that
        // lacks the flag; only the first can be told from the paths.
        if (isInside(to, from) || (exchanging && isInside(from, to)))
            return failure(Kind::moveIntoItself, error, from);
        return failure(Kind::unsupported, error, to);
    case ENOSYS:
        return failure(Kind::unsupported, error, to);
    case ENOENT:
        if (!existsWithoutFollowing(from))
            return failure(Kind::missing, error, from);
        if (exchanging && !existsWithoutFollowing(to))
            return failure(Kind::missing, error, to);
        // The source exists, and so does the second item of an exchange, which leaves the
        // destination's folder as the missing part.
        return failure(Kind::folderMissing, error, to);
    case ENOTDIR: {
        std::error_code ignored;
        const auto parent = from.parent_path().empty() ? fs::path(".") : from.parent_path();
        // If the source's parent is a folder, the component that isn't one is taken to be on the
        // destination's side.
        return failure(Kind::notAFolder, error, fs::is_directory(parent, ignored) ? to.parent_path() : parent);
    }
    default:
        return systemFailure(error, from);
    }
}

// Sets an existing folder to 0700 through a descriptor, so a link swapped in meanwhile is refused.
std::expected<void, FileWriteError> restrictFolder(const fs::path& folder)
{
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor.get() < 0)
        return systemFailure(errno, folder);
    if (::fchmod(descriptor.get(), 0700) != 0)
        return systemFailure(errno, folder);
    return {};
}

// Makes one folder with mode 0700. Something already there, made by another process in between, is
// accepted when it is a folder; it is then the caller's decision whether to change its mode.
std::expected<bool, FileWriteError> makeOneFolder(const fs::path& folder)
{
    // The result is true when this call made the folder. The umask can narrow the mode given to
    // mkdir, so restrictFolder then sets it exactly.
    if (::mkdir(folder.c_str(), 0700) == 0) {
        if (auto restricted = restrictFolder(folder); !restricted)
            return std::unexpected(restricted.error());
        return true;
    }
    if (errno == ENOENT)
        return failure(Kind::folderMissing, errno, folder);
    if (errno != EEXIST)
        return systemFailure(errno, folder);
    // Something has the name, but it may be a file or a link, so the callers check its type
    // themselves.
    return false;
}

} // namespace

FileWriteError fileWriteError(int systemError, fs::path path)
{
    return FileWriteError {kindForSystemError(systemError), systemError, std::move(path)};
}

std::string errorDescription(const FileWriteError& error)
{
    // A path such as "/" has no file name, so it is shown whole.
    const std::string name = error.path.has_filename() ? error.path.filename().string() : error.path.string();
    // There is no default case, so compilers that check switches over enums can point out a new
    // kind that lacks a message.
    switch (error.kind) {
    case Kind::folderMissing:
        return fmt::format("The folder that should hold “{}” doesn't exist.", name);
    case Kind::missing:
        return fmt::format("“{}” couldn't be found.", name);
    case Kind::notAFolder:
        return fmt::format("“{}” isn't a folder.", name);
    case Kind::targetIsFolder:
        return fmt::format("“{}” is a folder, so it can't be replaced by a file.", name);
    case Kind::targetIsSymbolicLink:
        return fmt::format("“{}” is a symbolic link, so Ferrowind won't write through it.", name);
    case Kind::targetNotRegularFile:
        return fmt::format("“{}” isn't a regular file, so it can't be replaced.", name);
    case Kind::alreadyExists:
        return fmt::format("An item named “{}” already exists.", name);
    case Kind::differentVolume:
        return "The item is on a different volume and can't be moved there safely.";
    case Kind::unsupported:
        return fmt::format("The volume holding “{}” can't move items safely.", name);
    case Kind::moveIntoItself:
        return fmt::format("“{}” can't be moved into itself.", name);
    case Kind::invalidName:
        return fmt::format("“{}” isn't a usable name for a file.", name);
    case Kind::permissionDenied:
        return fmt::format("You don't have permission to change “{}”. Check folder permissions.", name);
    case Kind::readOnlyVolume:
        return fmt::format("“{}” is on a read-only volume.", name);
    case Kind::noSpace:
        return fmt::format("There isn't enough space to save “{}”.", name);
    case Kind::ioFailed:
        break;
    }
    if (error.systemError != 0)
        return fmt::format("“{}” couldn't be saved: {}.", name, std::generic_category().message(error.systemError));
    return fmt::format("“{}” couldn't be saved.", name);
}

std::expected<void, FileWriteError> writeFileAtomically(
    const fs::path& target, std::string_view bytes, mode_t newFileMode)
{
    // Treats the one view as an array of length one; the bytes are not copied.
    return writeFileAtomically(target, std::span<const std::string_view>(&bytes, 1), newFileMode);
}

std::expected<void, FileWriteError> writeFileAtomically(
    const fs::path& target, std::span<const std::string_view> pieces, mode_t newFileMode)
{
    // All pieces go out in one call to the writer, and its result becomes the producer's, so a
    // failed write abandons the save.
    return writeFileAtomically(
        target, [&](const PieceWriter& write) { return write(pieces); }, newFileMode);
}

// `produce` may call the writer any number of times, and the bytes are appended in that order. If
// it returns false, the temporary file is removed and the target keeps its old contents.
std::expected<void, FileWriteError> writeFileAtomically(
    const fs::path& target, const std::function<bool(const PieceWriter&)>& produce, mode_t newFileMode)
{
    const std::string name = target.filename().string();
    if (!isPlainName(name))
        return failure(Kind::invalidName, 0, target);
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();

    // Everything below goes through the folder's descriptor, so the temporary file and the rename
    // stay in one folder even if its path is swapped meanwhile.
    FileDescriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        // errno is copied at once, because building the error's path may call functions that
        // change it.
        const int error = errno;
        if (error == ENOENT)
            return failure(Kind::folderMissing, error, target);
        // The message for notAFolder names the path itself, so the parent is reported there; the
        // other kinds speak of the file to be saved.
        return systemFailure(error, error == ENOTDIR ? parent : target);
    }

    mode_t mode = newFileMode & 07777;
    struct stat existing { };
    // The name is examined without following a link. A rename would replace the link itself, not
    // the file it points to, so a link is refused.
    if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(existing.st_mode))
            return failure(Kind::targetIsSymbolicLink, 0, target);
        if (S_ISDIR(existing.st_mode))
            return failure(Kind::targetIsFolder, 0, target);
        if (!S_ISREG(existing.st_mode))
            return failure(Kind::targetNotRegularFile, 0, target);
        // An existing file keeps its permission bits, and newFileMode applies only when the target
        // is new. The rename still brings in a different inode, so other hard links to the old
        // file keep the old contents.
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return systemFailure(errno, target);
    }

    std::string temporary;
    FileDescriptor file;
    // Only a name clash is worth another attempt, each with a fresh suffix; any other error ends
    // the save at once.
    for (int attempt = 0; attempt < 32 && file.get() < 0; ++attempt) {
        temporary = temporaryName(name);
        // Mode 0600 keeps other users out until the final mode is set below, and O_EXCL guarantees
        // that the file is one this call made.
        file = FileDescriptor(
            ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0 && errno != EEXIST)
            return systemFailure(errno, target);
    }
    if (file.get() < 0)
        return failure(Kind::ioFailed, EEXIST, target);

    // Taking the error as a parameter captures errno before the close and the unlink can change
    // it.
    const auto abandon = [&](int error) {
        file.reset();
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return systemFailure(error, target);
    };

    // fchmod, not the open mode, so the umask cannot narrow what the caller or the old file set.
    if (::fchmod(file.get(), mode) != 0)
        return abandon(errno);
    int writeError = 0;
    const PieceWriter write = [&](std::span<const std::string_view> pieces) {
        // The first error sticks: later calls write nothing, so the file cannot go on after a gap.
        if (writeError == 0)
            writeError = writeAll(file.get(), pieces);
        return writeError == 0;
    };
    // A producer that gives up without a failed write is a cancelled save.
    if (!produce(write))
        return abandon(writeError != 0 ? writeError : ECANCELED);
    // Catches a producer that ignored a failed write and returned true all the same.
    if (writeError != 0)
        return abandon(writeError);
    // The contents must be on the disk before the rename makes them visible under the target's
    // name.
    if (const int error = syncDescriptor(file.get()); error != 0)
        return abandon(error);
    // fsync has already reported any write-back failure, so closing has nothing left to tell.
    file.reset();

    // The rename is atomic, so a reader opening the target gets the complete old file or the
    // complete new one.
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        // A folder put in the target's place since the check above.
        if (error == EISDIR || error == ENOTEMPTY || error == EEXIST)
            return failure(Kind::targetIsFolder, error, target);
        return systemFailure(error, target);
    }

    // The new file is in place, but until the folder is synced a crash may bring the old one back:
    // that is reported like a failed file sync.
    if (const int error = syncFolder(folder.get(), parent); error != 0)
        return unconfirmed(error, target);
    return {};
}

// Reverses temporaryName: ".a.json.ferrowind-k3x9q0ab.tmp" gives "a.json". For a target name
// longer than 200 bytes the result is just the shortened stem. Any name that doesn't fit the
// format gives nullopt.
std::optional<std::string> atomicWriteTemporaryTarget(std::string_view name)
{
    // ".", at least one byte of the target's name, the marker, the suffix, ".tmp".
    if (name.size() < 2 + temporaryMarker.size() + suffixLength + temporaryEnding.size() || !name.starts_with('.')
        || !name.ends_with(temporaryEnding))
        return std::nullopt;
    // Drops the leading dot and ".tmp". The length check above leaves at least 20 bytes here, so
    // taking the last eight cannot run past the front.
    const std::string_view rest = name.substr(1, name.size() - 1 - temporaryEnding.size());
    const std::string_view suffix = rest.substr(rest.size() - suffixLength);
    const std::string_view stem = rest.substr(0, rest.size() - suffixLength);
    if (!stem.ends_with(temporaryMarker)
        || !std::ranges::all_of(suffix, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
        return std::nullopt;
    return std::string(stem.substr(0, stem.size() - temporaryMarker.size()));
}

bool isAtomicWriteTemporaryOf(std::string_view name, std::string_view target)
{
    const auto stem = atomicWriteTemporaryTarget(name);
    // The target is shortened in the same way before comparing, else a long name would not match
    // its own temporary. Two targets that share a shortened stem therefore both match.
    return stem && !target.empty() && *stem == temporaryStem(target);
}

// Nothing here tells a leftover from a temporary that is still being written, so the caller has to
// keep writers out: a save that loses its file fails at the rename. `isTarget` receives the stem,
// which is shortened for long names.
void removeAtomicWriteTemporaries(const fs::path& folder, const std::function<bool(std::string_view target)>& isTarget)
{
    constexpr std::size_t maximumEntries = 10'000;
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    // On success the stream owns the descriptor and closedir closes it, so it must not be closed
    // separately; until then it also serves the calls below.
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr) {
        ::close(descriptor);
        return;
    }
    std::size_t seen = 0;
    while (const dirent* entry = ::readdir(directory)) {
        // The limit counts every entry read, matching or not, so in a very large folder some
        // leftovers may stay behind.
        if (++seen > maximumEntries)
            break;
        const auto target = atomicWriteTemporaryTarget(entry->d_name);
        if (!target || !isTarget(*target))
            continue;
        struct stat status { };
        // A folder, link or device that merely has a fitting name is left alone.
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        ::unlinkat(descriptor, entry->d_name, 0);
    }
    ::closedir(directory);
}

// Writes directly under the final name, so unlike writeFileAtomically a reader may see a partly
// written file, and a crash may leave one. An ordinary failure removes it again.
std::expected<void, FileWriteError> writeNewFile(const fs::path& target, std::string_view bytes, mode_t mode)
{
    const std::string name = target.filename().string();
    if (!isPlainName(name))
        return failure(Kind::invalidName, 0, target);
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    FileDescriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            return failure(Kind::folderMissing, error, target);
        return systemFailure(error, error == ENOTDIR ? parent : target);
    }
    // O_EXCL with O_NOFOLLOW fails on anything at the name, a dangling link too, and the file is
    // born with a mode no wider than asked, so there is no moment in which others may read it.
    FileDescriptor file(
        ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777));
    if (file.get() < 0) {
        const int error = errno;
        if (error == EEXIST)
            return failure(Kind::alreadyExists, error, target);
        return systemFailure(error, target);
    }
    // Unlinking by name is right here because O_EXCL proved that this call created the entry.
    const auto abandon = [&](int error) {
        file.reset();
        ::unlinkat(folder.get(), name.c_str(), 0);
        return systemFailure(error, target);
    };
    // The umask may have removed bits from the mode given to openat; this restores them.
    if (::fchmod(file.get(), mode & 07777) != 0)
        return abandon(errno);
    if (const int error = writeAll(file.get(), bytes); error != 0)
        return abandon(error);
    if (const int error = syncDescriptor(file.get()); error != 0)
        return abandon(error);
    file.reset();
    if (const int error = syncFolder(folder.get(), parent); error != 0)
        return unconfirmed(error, target);
    return {};
}

std::expected<void, FileWriteError> moveWithoutReplacing(const fs::path& from, const fs::path& to)
{
    // The kernel checks the destination and renames in one step, so an item that appears there at
    // the last moment is not overwritten.
    if (renameAt2(from, to, RENAME_NOREPLACE) != 0)
        return moveFailure(errno, from, to, false);
    if (const int error = syncBothParents(from, to); error != 0)
        return unconfirmed(error, to);
    return {};
}

std::expected<void, FileWriteError> exchange(const fs::path& first, const fs::path& second)
{
    // Both items must exist. The swap is a single step, so neither name is ever without an item in
    // between.
    if (renameAt2(first, second, RENAME_EXCHANGE) != 0)
        return moveFailure(errno, first, second, true);
    if (const int error = syncBothParents(first, second); error != 0)
        return unconfirmed(error, second);
    return {};
}

// Passing null brings back the real folder sync.
void setFolderSyncForTesting(FolderSyncForTesting sync)
{
    folderSyncOverride.store(sync);
}

std::expected<void, FileWriteError> makePrivateFolder(const fs::path& folder, ExistingFolderMode existing)
{
    // Normalising turns "a/b/../c/" into "a/c/", whose file name is empty because of the trailing
    // slash; taking the parent path then gives "a/c".
    fs::path target = folder.lexically_normal();
    if (!target.has_filename())
        target = target.parent_path();
    if (!isPlainName(target.filename().string()))
        return failure(Kind::invalidName, 0, folder);

    // Parents may be links (a home folder reached through one is common); only the folder itself
    // must not be.
    fs::path prefix;
    // Walks down from the top. Existing parents keep their mode, while missing ones are made with
    // 0700 like the folder itself.
    for (const auto& part : target.parent_path()) {
        prefix /= part;
        struct stat status { };
        if (::stat(prefix.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return failure(Kind::notAFolder, ENOTDIR, prefix);
            continue;
        }
        if (errno != ENOENT)
            return systemFailure(errno, prefix);
        auto made = makeOneFolder(prefix);
        if (!made)
            return std::unexpected(made.error());
        // The name was taken although stat found nothing: another process may have made a folder
        // meanwhile, which is fine, or the entry is a dangling link, which is not.
        if (!*made && !fs::is_directory(prefix))
            return failure(Kind::notAFolder, ENOTDIR, prefix);
    }

    // mkdir itself decides whether the folder is new, so no gap lies between a check and the
    // creation.
    auto made = makeOneFolder(target);
    if (!made)
        return std::unexpected(made.error());
    if (*made)
        return {};

    struct stat status { };
    // lstat shows the entry itself, where stat would report the folder behind a link and let the
    // link pass.
    if (::lstat(target.c_str(), &status) != 0)
        return systemFailure(errno, folder);
    if (S_ISLNK(status.st_mode))
        return failure(Kind::targetIsSymbolicLink, 0, folder);
    if (!S_ISDIR(status.st_mode))
        return failure(Kind::notAFolder, ENOTDIR, folder);
    // Without `tighten` an existing folder is accepted with whatever mode it has.
    if (existing == ExistingFolderMode::tighten && (status.st_mode & 07777) != 0700)
        return restrictFolder(target);
    return {};
}

// Locks the folder's own descriptor, so no lock file is needed. The lock is advisory: it holds off
// only those who take it too, and it lasts as long as the descriptor moved into the FolderLock
// stays open.
std::expected<FolderLock, FileWriteError> FolderLock::take(const fs::path& folder, std::chrono::milliseconds wait)
{
    const fs::path& path = folder;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            return failure(Kind::folderMissing, error, path);
        return systemFailure(error, path);
    }
    // A steady clock keeps the wait unaffected by changes to the system time. The first attempt
    // comes before the deadline is checked, so a wait of zero still tries once.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            return systemFailure(error, path);
        // flock has no time-out of its own; the holder's changes take moments.
        if (std::chrono::steady_clock::now() >= deadline)
            return failure(Kind::ioFailed, EWOULDBLOCK, path);
        // Pauses 20 ms between attempts, so the call can outlast the requested wait by about one
        // pause.
        const timespec pause {0, 20'000'000};
        ::nanosleep(&pause, nullptr);
    }
    return FolderLock(std::move(file));
}

// Has to match the pair that take returns at its deadline. The kind alone would not do, since
// ioFailed also covers unrelated errors.
bool FolderLock::isBusy(const FileWriteError& error)
{
    return error.kind == Kind::ioFailed && error.systemError == EWOULDBLOCK;
}

fs::path defaultTemporaryParent()
{
    const char* value = std::getenv("TMPDIR");
    // An unset, empty or relative value is passed over, as a relative one would depend on the
    // current folder.
    if (value && value[0] == '/')
        return value;
    return "/tmp";
}

std::expected<PrivateTemporaryFolder, FileWriteError> PrivateTemporaryFolder::make(const fs::path& parent)
{
    // mkdtemp replaces the X characters in place, so afterwards this string holds the real folder
    // name.
    std::string pattern = (parent / "ferrowind-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        const int error = errno;
        if (error == ENOENT)
            return failure(Kind::missing, error, parent);
        return systemFailure(error, parent);
    }
    fs::path made(pattern);
    // The descriptor is kept in the object, so createFile keeps working in this very folder even
    // if its path is later taken by something else.
    FileDescriptor descriptor(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // mkdtemp's mode goes through the umask; set 0700 exactly.
    if (descriptor.get() < 0 || ::fchmod(descriptor.get(), 0700) != 0) {
        // Saved before the close and rmdir, which may set errno themselves.
        const int error = errno;
        descriptor.reset();
        ::rmdir(pattern.c_str());
        return systemFailure(error, made);
    }
    return PrivateTemporaryFolder(std::move(made), std::move(descriptor));
}

PrivateTemporaryFolder::~PrivateTemporaryFolder()
{
    remove();
}

// Emptying the other object's path keeps its destructor from deleting the folder that this one now
// owns.
PrivateTemporaryFolder::PrivateTemporaryFolder(PrivateTemporaryFolder&& other) noexcept
    : path_(std::exchange(other.path_, {}))
    , folder_(std::move(other.folder_))
{
}

PrivateTemporaryFolder& PrivateTemporaryFolder::operator=(PrivateTemporaryFolder&& other) noexcept
{
    // Without this check, moving an object into itself would delete its own folder.
    if (this != &other) {
        // The folder held so far has to go first; once its path is overwritten, nothing would
        // remove it.
        remove();
        path_ = std::exchange(other.path_, {});
        folder_ = std::move(other.folder_);
    }
    return *this;
}

// An empty path means that nothing is owned, so repeated calls and calls on a moved-from object do
// nothing.
void PrivateTemporaryFolder::remove()
{
    folder_.reset();
    if (path_.empty())
        return;
    // remove_all deletes links themselves, never what they point at.
    std::error_code ignored;
    // A failed removal is not reported, and as the path is cleared next, it is not tried again.
    fs::remove_all(path_, ignored);
    path_.clear();
}

std::expected<fs::path, FileWriteError> PrivateTemporaryFolder::createFile(
    std::string_view name, std::string_view bytes) const
{
    const std::string fileName(name);
    if (!isPlainName(fileName))
        return failure(Kind::invalidName, 0, fileName);
    // This path is for the caller; the file is created through the descriptor. It stops being
    // valid once this object removes its folder.
    const fs::path path = path_ / fileName;
    FileDescriptor file(
        ::openat(folder_.get(), fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        const int error = errno;
        return failure(error == EEXIST ? Kind::alreadyExists : kindForSystemError(error), error, path);
    }
    // Writes only if the mode could be set; 0 means that both steps worked. Unlike writeNewFile,
    // nothing is synced, so the file may not survive a crash.
    int error = ::fchmod(file.get(), 0600) != 0 ? errno : writeAll(file.get(), bytes);
    if (error != 0) {
        file.reset();
        ::unlinkat(folder_.get(), fileName.c_str(), 0);
        return systemFailure(error, path);
    }
    return path;
}

} // namespace ContextCore
