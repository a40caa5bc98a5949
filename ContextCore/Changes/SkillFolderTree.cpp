/*
 * Turns a skill folder on disk into an in-memory reading, hashes such readings, and writes trees
 * and readings back to disk. A single bounded walk in read does all the folder reading; tree and
 * the path form of folderFingerprint call it and keep only what they need. Both fingerprints put
 * their lines through the same text sort before hashing, so the order in which a directory lists
 * its entries does not affect the digest. A reading can be handed to copyReading, which rebuilds
 * folders, files and bits, while writeTree needs only files and whatever bits are known. No state
 * outlives a call, and file-system failures come back as SkillLibraryError values.
 */
#include "ContextCore/Changes/SkillFolderTree.h"

#include "ContextCore/Changes/SkillPathRules.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore::SkillFolderTree {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view selectSkillFolderMessage = "Select one skill folder containing SKILL.md.";
constexpr std::string_view cannotReadFolderMessage = "Cannot read this skill folder.";
constexpr std::string_view entryLimitMessage = "This folder exceeds the 2,000-entry management limit.";
constexpr std::string_view regularFilesMessage = "Only regular files and folders can be imported or archived.";
constexpr std::string_view byteLimitMessage = "This folder exceeds the 16 MiB management limit.";
constexpr std::string_view skillUTF8Message = "SKILL.md must be UTF-8 text.";

SkillLibraryError refused(std::string_view message)
{
    return SkillLibraryError::refused(std::string(message));
}

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Ascending text order: by code point after canonical composition, stable for equal keys.
template <class Item, class Key> void sortByText(std::vector<Item>& items, Key key)
{
    // Each key is computed once and kept beside its item, so normalization does not run again for
    // every comparison.
    std::vector<std::pair<std::string, Item>> keyed;
    keyed.reserve(items.size());
    for (auto& item : items) {
        const std::string& text = key(item);
        // The conditional yields a new string, so the key is already a copy when the pair moves
        // item, even where text refers to the item itself, as in sortedPaths. Composition leaves
        // ASCII text unchanged, so that case skips it.
        keyed.emplace_back(isASCII(text) ? text : UnicodeText::nfc(text), std::move(item));
    }
    // Strings compare byte by byte as unsigned values, which for UTF-8 is code point order: "Z"
    // (0x5A) comes before "a" (0x61), and both before any accented letter.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    items.clear();
    for (auto& [sortKey, item] : keyed)
        items.push_back(std::move(item));
}

int permissionBits(mode_t mode)
{
    // Drops the file type and keeps the set-ID and sticky bits with the usual nine: 0100644 gives
    // 0644, which is 420 in the decimal form used in fingerprint lines.
    return static_cast<int>(mode & 07777);
}

} // namespace

std::vector<std::string> sortedPaths(std::vector<std::string> paths)
{
    sortByText(paths, [](const std::string& path) -> const std::string& { return path; });
    return paths;
}

std::vector<std::string> sortedKeys(const SkillFileTree& files)
{
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& [path, bytes] : files)
        paths.push_back(path);
    return sortedPaths(std::move(paths));
}

bool exists(const fs::path& path)
{
    struct stat status { };
    // Any lstat failure reads as absent, including a parent folder that may not be searched.
    return ::lstat(path.c_str(), &status) == 0;
}

std::string digest(std::string_view bytes)
{
    return sha256Hex(bytes);
}

std::string fingerprint(const SkillFileTree& files)
{
    // Permission bits and empty folders are not part of this text, so changing them leaves the
    // fingerprint as it was; folderFingerprint covers both. An empty tree gives the digest of the
    // empty string.
    std::string text;
    bool first = true;
    for (const std::string& path : sortedKeys(files)) {
        if (!first)
            text += '\n';
        first = false;
        text += path;
        text += ':';
        // Sorting uses the composed form only for order and returns the original spelling, so at
        // finds every path.
        text += digest(files.at(path));
    }
    return digest(text);
}

// The path, the presence of SKILL.md and the kind of the root are checked before anything is
// listed, and the text of SKILL.md after the walk. Any failure drops the partial reading, so
// callers get a whole folder or an error.
SkillLibraryResult<SkillFolderReading> read(
    const fs::path& folder, std::string_view home, const FileReadHook& willReadFile)
{
    const std::string root = folder.string();
    SkillPathRules::VerifiedFolders verified;
    if (auto safe = SkillPathRules::safePath(folder, home, &verified); !safe)
        return std::unexpected(safe.error());
    struct stat skillStatus { };
    // stat follows links, so a linked SKILL.md passes here and is refused later by the walk, with
    // the link's own message.
    if (lastPathComponent(root) == "/" || ::stat(appendingPathComponent(root, "SKILL.md").c_str(), &skillStatus) != 0)
        return std::unexpected(refused(selectSkillFolderMessage));

    SkillFolderReading reading;
    struct stat rootStatus { };
    if (::lstat(root.c_str(), &rootStatus) != 0 || !S_ISDIR(rootStatus.st_mode))
        return std::unexpected(refused(cannotReadFolderMessage));
    // The walk records only what lies below the root, so the root's own bits are kept separately.
    reading.rootBits = permissionBits(rootStatus.st_mode);
    verified.insert(standardizedPath(root));

    // Both counters are shared by all levels of the recursion, so the limits apply to the whole
    // folder and not to each directory.
    std::size_t count = 0;
    std::uint64_t total = 0;
    // Depth first, each folder's entries in name order, a folder's contents right after it.
    const auto walk = [&](const auto& self, const std::string& directory, const std::string& relativeBase,
                          bool isRoot) -> SkillLibraryResult<void> {
        const auto listing = BoundedDirectoryReader::typedReader(directory);
        if (!listing) {
            // An unreadable root gets the general sentence; for a folder further down, the
            // directory reader's own message is passed on.
            if (isRoot)
                return std::unexpected(refused(cannotReadFolderMessage));
            return std::unexpected(SkillLibraryError::refused(listing.error().message));
        }
        for (const auto& entry : *listing) {
            // Entry 2,000 passes and entry 2,001 fails. Counting comes before the temporary-file
            // test, so skipped leftovers use up the limit too.
            if (++count > maximumEntries)
                return std::unexpected(refused(entryLimitMessage));
            const std::string name = entry.path.filename().string();
            const std::string path = appendingPathComponent(directory, name);
            const std::string relative = relativeBase.empty() ? name : relativeBase + "/" + name;
            // A save of ours stopped before its rename leaves a marked temporary file that is not the
            // skill's; any other name, whatever its shape, is the user's.
            if (atomicWriteTemporaryTarget(name)) {
                struct stat status { };
                // Only a regular file is skipped. A folder or link with such a name, or one that
                // lstat cannot look at, goes through the ordinary checks below.
                if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
                    continue;
            }
            // The folders above were checked on the way down; only this entry's own name and kind are new.
            if (auto named = SkillPathRules::checkName(name); !named)
                return named;
            struct stat status { };
            if (::lstat(path.c_str(), &status) != 0)
                return std::unexpected(SkillLibraryError::fileSystem(errno, path));
            // Tested ahead of the regular-file check so that a link gets its own refusal instead
            // of the general one.
            if (S_ISLNK(status.st_mode))
                return std::unexpected(SkillPathRules::linkRefusal(path));
            if (S_ISDIR(status.st_mode)) {
                // Recorded before descending, so an empty folder is kept as well. A folder
                // "scripts" with mode 0755 gives "/scripts:d:493".
                reading.folderLines.push_back("/" + relative + ":d:" + std::to_string(permissionBits(status.st_mode)));
                if (auto inner = self(self, path, relative, false); !inner)
                    return inner;
                continue;
            }
            if (!S_ISREG(status.st_mode))
                return std::unexpected(refused(regularFilesMessage));
            // A negative size would become a huge number in the unsigned cast, so it is raised to
            // 0 first.
            const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
            total += size;
            // The size is charged before the file is opened, so a file that breaks the limit is
            // never read. A total of exactly 16 MiB passes.
            if (total > maximumFolderBytes)
                return std::unexpected(refused(byteLimitMessage));

            // Runs after lstat and before open, so a replacement made inside the hook is met by
            // the checks that follow.
            if (willReadFile)
                willReadFile(path);
            // Read what the walk saw, and no more: a file swapped for a link or a FIFO, or grown since,
            // fails instead of hanging or passing the folder's budget.
            const auto file = NoFollowFile::open(path);
            if (!file) {
                // Saved at once, since later calls may overwrite errno.
                const int error = errno;
                // ELOOP is what a no-follow open reports for a link, and ENXIO what opening a
                // socket reports. Neither can be the regular file lstat saw, so the entry counts
                // as changed.
                if (error == ELOOP || error == ENXIO)
                    return std::unexpected(SkillLibraryError::changed(path));
                return std::unexpected(SkillLibraryError::fileSystem(error, path));
            }
            const auto opened = file->status();
            if (!opened)
                return std::unexpected(SkillLibraryError::fileSystem(errno, path));
            // Device and inode together identify a file, so even another regular file of the same
            // name and size is noticed. The status comes from the open file, so a later swap of
            // the path cannot affect it.
            if (!S_ISREG(opened->st_mode) || opened->st_dev != status.st_dev || opened->st_ino != status.st_ino)
                return std::unexpected(SkillLibraryError::changed(path));
            auto bytes = file->readBounded(static_cast<std::size_t>(size));
            if (!bytes)
                return std::unexpected(SkillLibraryError::fileSystem(errno, path));
            // The stored length must equal the size already added to total, so a file that shrank
            // is refused too.
            if (bytes->size() != size)
                return std::unexpected(SkillLibraryError::changed(path));
            // The bits come from the opened file, so they belong to the same file as the bytes.
            reading.fileBits[relative] = permissionBits(opened->st_mode);
            reading.files.emplace(relative, std::move(*bytes));
        }
        return {};
    };
    if (auto walked = walk(walk, root, std::string(), true); !walked)
        return std::unexpected(walked.error());

    // Keys are relative to the root, so a nested SKILL.md does not count. The match is exact: on a
    // volume that ignores case, "skill.md" passes the earlier stat but is refused here.
    const auto skill = reading.files.find("SKILL.md");
    if (skill == reading.files.end() || !UnicodeText::isValidUTF8(skill->second))
        return std::unexpected(refused(skillUTF8Message));
    if (auto valid = SkillPathRules::validate(skill->second); !valid)
        return std::unexpected(valid.error());
    return reading;
}

SkillLibraryResult<SkillFileTree> tree(const fs::path& folder, std::string_view home, const FileReadHook& willReadFile)
{
    auto reading = read(folder, home, willReadFile);
    if (!reading)
        return std::unexpected(reading.error());
    return std::move(reading->files);
}

SkillLibraryResult<std::string> folderFingerprint(
    const fs::path& folder, std::string_view home, const FileReadHook& willReadFile)
{
    auto reading = read(folder, home, willReadFile);
    if (!reading)
        return std::unexpected(reading.error());
    return folderFingerprint(*reading);
}

// Each path in files needs an entry in fileBits, or at throws. read fills both maps together.
std::string folderFingerprint(const SkillFolderReading& reading)
{
    std::string text;
    bool first = true;
    const auto add = [&](const std::string& line) {
        if (!first)
            text += '\n';
        first = false;
        text += line;
    };
    // File lines come first and folder lines after them, each group sorted by itself. A SKILL.md
    // with mode 0644 gives its path, its digest and 420, joined by colons.
    for (const std::string& path : sortedKeys(reading.files))
        add(path + ":" + digest(reading.files.at(path)) + ":" + std::to_string(reading.fileBits.at(path)));
    std::vector<std::string> folders = reading.folderLines;
    // The root is written as "."; since "." (0x2E) sorts before "/" (0x2F), its line leads the
    // folder lines.
    folders.push_back(".:d:" + std::to_string(reading.rootBits));
    for (const std::string& line : sortedPaths(std::move(folders)))
        add(line);
    return digest(text);
}

SkillLibraryResult<SkillFilePermissions> filePermissions(
    const fs::path& folder, const std::vector<std::string>& names, std::string_view home)
{
    SkillPathRules::VerifiedFolders verified;
    SkillFilePermissions permissions;
    // The first name that is refused or cannot be looked at ends the call, so a partial map is
    // never returned. No names give an empty map.
    for (const std::string& name : names) {
        const std::string path = appendingPathComponent(folder.string(), name);
        if (auto safe = SkillPathRules::safePath(path, home, &verified); !safe)
            return std::unexpected(safe.error());
        struct stat status { };
        if (::lstat(path.c_str(), &status) != 0)
            return std::unexpected(SkillLibraryError::fileSystem(errno, path));
        permissions[name] = permissionBits(status.st_mode);
    }
    return permissions;
}

SkillLibraryResult<void> writeTree(
    const SkillFileTree& files, const fs::path& target, const SkillFilePermissions& permissions)
{
    std::error_code error;
    // A target that already exists is not an error here, unlike in copyReading. Files written
    // before a later failure stay on disk.
    fs::create_directories(target, error);
    if (error)
        return std::unexpected(SkillLibraryError::writeFailed(fileWriteError(error.value(), target)));
    for (const auto& [relative, bytes] : files) {
        const fs::path file = target / relative;
        fs::create_directories(file.parent_path(), error);
        if (error)
            return std::unexpected(SkillLibraryError::writeFailed(fileWriteError(error.value(), file.parent_path())));
        const auto bits = permissions.find(relative);
        // Files without recorded bits get 0644. The mask removes the set-ID and sticky bits that
        // filePermissions keeps: 04755 becomes 0755.
        const mode_t mode = bits == permissions.end() ? 0644 : static_cast<mode_t>(bits->second) & 0777;
        // Never replaces: an existing file or link at the place fails the write. Failures read as
        // those of every other saved file, a full disk included.
        if (auto written = writeNewFile(file, bytes, mode); !written)
            return std::unexpected(SkillLibraryError::writeFailed(written.error()));
    }
    return {};
}

SkillLibraryResult<void> copyReading(const SkillFolderReading& reading, const fs::path& target)
{
    // mkdir fails on an existing path, so a copy starts in a folder of its own; the parent must
    // already exist. 0700 lets the owner fill it and keeps others out until the final bits are
    // set.
    if (::mkdir(target.c_str(), 0700) != 0)
        return std::unexpected(SkillLibraryError::fileSystem(errno, target));
    // "/relative:d:bits" lines; parents sort before their contents.
    std::vector<std::pair<std::string, int>> folders;
    for (const std::string& line : reading.folderLines) {
        // Searches from the end because a folder name may itself contain ":d:". In "/a:d:b:d:493"
        // the last mark is at 6, giving the name "a:d:b" and the bits 493.
        const std::size_t mark = line.rfind(":d:");
        if (mark == std::string::npos || mark < 1)
            continue;
        folders.emplace_back(line.substr(1, mark - 1), std::atoi(line.c_str() + mark + 3));
    }
    std::sort(folders.begin(), folders.end());
    // mkdir creates one level only, so "scripts" has to come before "scripts/lib"; a prefix sorts
    // ahead of the longer string.
    for (const auto& [relative, bits] : folders) {
        const fs::path folder = target / relative;
        if (::mkdir(folder.c_str(), 0700) != 0)
            return std::unexpected(SkillLibraryError::fileSystem(errno, folder));
    }
    for (const auto& [relative, bytes] : reading.files) {
        if (auto written = writeNewFile(target / relative, bytes, static_cast<mode_t>(reading.fileBits.at(relative)));
            !written)
            return std::unexpected(SkillLibraryError::writeFailed(written.error()));
    }
    // Folder bits last, deepest first, so a read-only folder does not stop its own filling.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        // Removing search permission from a parent first would make the folders inside it
        // unreachable for their own chmod.
        const fs::path path = target / folder->first;
        if (::chmod(path.c_str(), static_cast<mode_t>(folder->second)) != 0)
            return std::unexpected(SkillLibraryError::fileSystem(errno, path));
    }
    // The root comes last for the same reason: the paths used above all pass through it.
    if (::chmod(target.c_str(), static_cast<mode_t>(reading.rootBits)) != 0)
        return std::unexpected(SkillLibraryError::fileSystem(errno, target));
    return {};
}

} // namespace ContextCore::SkillFolderTree
