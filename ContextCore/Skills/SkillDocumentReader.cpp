/*
 * Reads one document as a chain of checks that stops at the first failure and returns it as an
 * error value. The name is checked first, then the path's status and folders, then the opened
 * descriptor, and last the bytes. The identity taken from the first status is the reference for
 * the later ones, so the content is returned only if descriptor and path still match it after the
 * read. The public entry point runs the same chain without an observer.
 */
#include "ContextCore/Skills/SkillDocumentReader.h"

#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore::SkillDocumentReader {

namespace {

namespace fs = std::filesystem;
using Error = SkillDocumentReadError;

// Names accepted whatever the document kind, compared lower-cased.
constexpr std::array<std::string_view, 7> allowedNames = {
    "skill.md",
    "agents.md",
    "agents.override.md",
    "claude.local.md",
    "claude.md",
    "gemini.md",
    ".cursorrules",
};

// The properties that must not change between the first look at the file and the end of the read.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;
    off_t size = 0;
    time_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    // Only the file type bits of the mode are kept, so a permission change during the read does
    // not count as a changed file, while a new size or modification time does.
    explicit FileIdentity(const struct stat& status)
        : device(status.st_dev)
        , inode(status.st_ino)
        , type(status.st_mode & S_IFMT)
        , size(status.st_size)
        , modifiedSeconds(status.st_mtim.tv_sec)
        , modifiedNanoseconds(status.st_mtim.tv_nsec)
    {
    }

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::string lowerExtension(const fs::path& file)
{
    // The extension of a name such as ".cursorrules" is empty, because a leading dot does not
    // start an extension; such files can only match by full name.
    std::string extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return UnicodeText::lowercased(extension);
}

// Full names and "mdc" pass for every kind; "md" needs a matching kind or the right folder. So
// notes.md is refused without a kind but accepted as a rule, and config.toml passes only as an
// agent definition.
bool acceptsName(const fs::path& file, std::optional<AIContextKind> kind)
{
    const std::string name = UnicodeText::lowercased(file.filename().string());
    const std::string extension = lowerExtension(file);
    for (const std::string_view allowed : allowedNames) {
        if (name == allowed)
            return true;
    }
    if (extension == "mdc")
        return true;
    if (kind == AIContextKind::rule && (extension == "md" || extension == "mdc"))
        return true;
    if (kind == AIContextKind::agentDefinition && (extension == "md" || extension == "toml"))
        return true;
    // A Claude rule file: .claude/rules/<name>.md.
    const fs::path folder = file.parent_path();
    // Only the direct parent counts: .claude/rules/a.md passes, .claude/rules/sub/a.md does not
    // unless its kind allows it.
    return extension == "md" && UnicodeText::lowercased(folder.filename().string()) == "rules"
        && UnicodeText::lowercased(folder.parent_path().filename().string()) == ".claude";
}

// Link-level status of a path: no value when it does not exist, `unreadable` for any other error.
std::expected<std::optional<struct stat>, Error> lstatInfo(const fs::path& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) == 0)
        return status;
    // Absence is kept apart from failure so the caller can choose the error for it.
    if (errno == ENOENT)
        return std::optional<struct stat> {};
    return std::unexpected(errno == EACCES ? Error::permissionDenied : Error::unreadable);
}

fs::path processHome()
{
    // A relative HOME is ignored, as it could not serve as a root for absolute paths; the user
    // database is asked next.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    std::array<char, 4096> buffer {};
    struct passwd entry { };
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr
        && result->pw_dir != nullptr && result->pw_dir[0] == '/')
        return result->pw_dir;
    // An empty path makes trustedComponentCount return 0, so without a known home every folder is
    // examined.
    return {};
}

// How many leading components of `file` (after the root folder) belong to `root` and are skipped.
std::size_t trustedComponentCount(const fs::path& file, const fs::path& root)
{
    if (root.empty() || !root.is_absolute())
        return 0;
    // Normalising lets a root such as /home/u/./x/ compare equal part by part; the empty part left
    // by a trailing slash is skipped below.
    const fs::path normalRoot = root.lexically_normal();
    std::vector<fs::path> rootParts;
    for (const auto& part : normalRoot.relative_path()) {
        if (!part.empty())
            rootParts.push_back(part);
    }
    std::size_t index = 0;
    for (const auto& part : file.relative_path()) {
        if (part.empty())
            continue;
        // All root parts matched and the file goes deeper: root /home/u and file
        // /home/u/p/CLAUDE.md give 2, so checking starts at "p".
        if (index == rootParts.size())
            return index;
        // A partial match earns nothing: with root /home/u, the file /home/v/CLAUDE.md gives 0 and
        // "home" is examined too.
        if (part != rootParts[index])
            return 0;
        ++index;
    }
    // The file is the root itself: examine it anyway.
    return 0;
}

// Refuses a link on any folder of the path below the trusted root, and on the file itself.
std::expected<void, Error> rejectSymlinkAncestors(const fs::path& file, const fs::path& root)
{
    const std::size_t skipped = trustedComponentCount(file, root);
    fs::path current = file.root_path();
    std::size_t index = 0;
    for (const auto& part : file.relative_path()) {
        if (part.empty())
            continue;
        // The path grows even for skipped components, since each later check needs the full
        // prefix.
        current /= part;
        if (index++ < skipped)
            continue;
        struct stat status { };
        if (::lstat(current.c_str(), &status) != 0)
            return std::unexpected(Error::unreadable);
        if (S_ISLNK(status.st_mode))
            return std::unexpected(Error::symlink);
    }
    return {};
}

} // namespace

std::expected<SkillDocument, SkillDocumentReadError> read(const fs::path& path, std::int64_t bound,
    std::optional<AIContextKind> documentKind, const std::optional<fs::path>& linkCheckRoot)
{
    return detail::read(path, bound, documentKind, linkCheckRoot, nullptr);
}

std::expected<SkillDocument, SkillDocumentReadError> detail::read(const fs::path& path, std::int64_t bound,
    std::optional<AIContextKind> documentKind, const std::optional<fs::path>& linkCheckRoot,
    const ReadObserver& observer)
{
    const auto notify = [&](ReadStage stage) {
        if (observer)
            observer(stage);
    };

    // A zero or negative bound becomes 1, which also keeps the later casts to size_t from
    // wrapping.
    const std::int64_t limit = std::clamp<std::int64_t>(bound, 1, maximumBytes);

    std::error_code error;
    fs::path file = fs::absolute(path, error);
    if (error)
        file = path;
    // Not normalised: "link/.." climbs from the link's target, so dropping it by text would read a
    // different file than the path names, past a link the checks below must see.
    if (!file.has_filename())
        file = file.parent_path();

    // Runs before the file itself is looked at, so an unsupported name gives the same error
    // whether or not the file exists.
    if (!acceptsName(file, documentKind))
        return std::unexpected(Error::unsupportedFile);

    const auto before = lstatInfo(file);
    if (!before)
        return std::unexpected(before.error());
    if (!before->has_value())
        return std::unexpected(Error::unreadable);
    if (S_ISLNK((*before)->st_mode))
        return std::unexpected(Error::symlink);
    if (!S_ISREG((*before)->st_mode))
        return std::unexpected(Error::notRegularFile);
    const FileIdentity identity(**before);

    // The status above covers the file only; this walk adds the folders leading to it.
    if (auto ancestors = rejectSymlinkAncestors(file, linkCheckRoot.value_or(processHome())); !ancestors)
        return std::unexpected(ancestors.error());

    notify(ReadStage::statusTaken);
    const auto descriptor = NoFollowFile::open(file);
    if (!descriptor)
        return std::unexpected(errno == EACCES ? Error::permissionDenied : Error::unreadable);

    notify(ReadStage::opened);
    const auto opened = descriptor->status();
    if (!opened)
        return std::unexpected(Error::unreadable);
    if (!S_ISREG(opened->st_mode))
        return std::unexpected(Error::notRegularFile);
    // The path may have been pointed at another file between the status and the open; device and
    // inode tell whether the descriptor holds the file that was checked.
    if (opened->st_dev != identity.device || opened->st_ino != identity.inode)
        return std::unexpected(Error::changedDuringRead);

    const auto buffer = descriptor->readBounded(static_cast<std::size_t>(limit));
    if (!buffer)
        return std::unexpected(Error::unreadable);
    // The size before any cut; a value above the limit is the only sign that the file is longer,
    // so the buffer must not be trimmed before this is taken.
    const std::size_t total = buffer->size();

    notify(ReadStage::contentRead);
    const auto afterRead = descriptor->status();
    if (!afterRead)
        return std::unexpected(Error::unreadable);
    // Catches writes to the open file during the read, through its size or modification time.
    if (FileIdentity(*afterRead) != identity)
        return std::unexpected(Error::changedDuringRead);

    // The descriptor keeps following the old file after a rename or delete, so the path is looked
    // up again to see that it still names the same one.
    struct stat afterPath { };
    if (::lstat(file.c_str(), &afterPath) != 0)
        return std::unexpected(errno == ENOENT ? Error::changedDuringRead : Error::unreadable);
    if (FileIdentity(afterPath) != identity)
        return std::unexpected(Error::changedDuringRead);

    // From here on only the bytes within the limit count: a zero byte beyond it does not make the
    // file binary.
    std::string_view data(buffer->data(), std::min(total, static_cast<std::size_t>(limit)));
    if (data.find('\0') != std::string_view::npos)
        return std::unexpected(Error::binary);

    const bool truncated = total > static_cast<std::size_t>(limit);
    // A UTF-8 character has at most four bytes, so a cut leaves at most three of them. With a
    // limit of 5 and "abcdé", where "é" takes two bytes, dropping one byte leaves the valid
    // "abcd". Invalid bytes further back survive this and are refused below.
    if (truncated && !UnicodeText::isValidUTF8(data)) {
        // The bound may cut a character: drop its start rather than refuse the whole text.
        for (std::size_t drop = 1; drop <= 3 && drop <= data.size(); ++drop) {
            const std::string_view shorter = data.substr(0, data.size() - drop);
            if (UnicodeText::isValidUTF8(shorter)) {
                data = shorter;
                break;
            }
        }
    }
    if (!UnicodeText::isValidUTF8(data))
        return std::unexpected(Error::invalidUTF8);

    // The byte count is that of the returned text, so it can be up to three below the limit
    // although the text was truncated.
    return SkillDocument {
        .text = std::string(data),
        .bytesRead = static_cast<std::int64_t>(data.size()),
        .truncated = truncated,
    };
}

} // namespace ContextCore::SkillDocumentReader
