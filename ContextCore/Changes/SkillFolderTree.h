#pragma once

#include "ContextCore/Changes/SkillChangePlan.h"
#include "ContextCore/Changes/SkillLibraryError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// One bounded walk of a skill folder: its files with their bits, and its folders with theirs.
struct SkillFolderReading {
    SkillFileTree files;
    std::map<std::string, int> fileBits;
    std::vector<std::string> folderLines; // "/scripts:d:493", unsorted
    int rootBits = 0;

    friend bool operator==(const SkillFolderReading&, const SkillFolderReading&) = default;
};

// Reads, writes and fingerprints whole skill folders. Stateless; every walk is bounded and checks
// each path it enters with SkillPathRules (`home` is passed on to it).
namespace SkillFolderTree {

inline constexpr std::size_t maximumEntries = 2'000;
inline constexpr std::uint64_t maximumFolderBytes = 16ull * 1024 * 1024;

// Called between a walk's look at a regular file and the reading of its bytes, with the file's path.
using FileReadHook = std::function<void(const std::string&)>;

// Every regular file and folder below a skill folder, read within 2,000 entries and 16 MiB. Links,
// special files, protected names, a missing or invalid SKILL.md fail with the sentence people see; a
// file replaced or grown while it is read fails as changed.
SkillLibraryResult<SkillFolderReading> read(
    const std::filesystem::path& folder, std::string_view home, const FileReadHook& willReadFile = {});

// The files of `read`.
SkillLibraryResult<SkillFileTree> tree(
    const std::filesystem::path& folder, std::string_view home, const FileReadHook& willReadFile = {});

// Content, permission bits and folder structure in one digest.
SkillLibraryResult<std::string> folderFingerprint(
    const std::filesystem::path& folder, std::string_view home, const FileReadHook& willReadFile = {});
std::string folderFingerprint(const SkillFolderReading& reading);

// The content fingerprint: "path:digest" lines in path order.
std::string fingerprint(const SkillFileTree& files);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string digest(std::string_view bytes);

// The permission bits of each named file below `folder`, each path checked first.
SkillLibraryResult<SkillFilePermissions> filePermissions(
    const std::filesystem::path& folder, const std::vector<std::string>& names, std::string_view home);

// Writes each file without replacing anything; bits are masked with 0777.
SkillLibraryResult<void> writeTree(
    const SkillFileTree& files, const std::filesystem::path& target, const SkillFilePermissions& permissions);

// Makes `target` a copy of what was read: the same files, folders and bits. Nothing is replaced.
SkillLibraryResult<void> copyReading(const SkillFolderReading& reading, const std::filesystem::path& target);

// True when something is at the path, a dangling link included.
bool exists(const std::filesystem::path& path);

// The order of fingerprint lines: by code point after canonical composition, stable for equal keys.
// sortedKeys gives the relative paths of a tree in that order.
std::vector<std::string> sortedPaths(std::vector<std::string> paths);
std::vector<std::string> sortedKeys(const SkillFileTree& files);

} // namespace SkillFolderTree

} // namespace ContextCore
