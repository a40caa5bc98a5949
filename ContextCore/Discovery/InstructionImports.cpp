#include "ContextCore/Discovery/InstructionImports.h"

#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/BoundedTextReader.h"
#include "ContextCore/Support/PathUtilities.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <deque>
#include <linux/magic.h>
#include <set>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace fs = std::filesystem;

namespace ContextCore {

namespace {

// Files of the kernel's own file systems are regular by their status but are no documents: their
// size says nothing (often 0 or 4096) and reading them shows live state (/proc/self/environ).
bool onPseudoFileSystem(const fs::path& path)
{
    // Not in every <linux/magic.h>.
    constexpr unsigned long configFileSystemMagic = 0x62656570;
    constexpr unsigned long fuseControlMagic = 0x65735543;
    struct statfs system { };
    if (::statfs(path.c_str(), &system) != 0)
        return false;
    switch (static_cast<unsigned long>(system.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case configFileSystemMagic:
    case fuseControlMagic:
    case BINFMTFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// One code point of a line, with where its bytes lie.
struct CodePoint {
    UChar32 value;
    std::size_t start;
    std::size_t length;
};

std::vector<CodePoint> codePoints(std::string_view text)
{
    std::vector<CodePoint> result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < size) {
        const std::int32_t start = offset;
        UChar32 value = 0;
        U8_NEXT(bytes, offset, size, value);
        result.push_back({value, static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)});
    }
    return result;
}

bool isWhiteSpace(UChar32 value)
{
    return value >= 0 && u_isUWhiteSpace(value);
}

std::string_view trimSpacesAndTabs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Calls `visit(index, line)` for each line outside fenced code blocks, in order, with its 0-based
// index. Lines are split at line feeds, empty ones kept; a carriage return right before a line feed
// belongs to the break, so CR LF texts come out line by line like LF texts.
template <class Visit> void forEachProseLine(std::string_view text, Visit visit)
{
    std::string_view fence; // the open fence's three characters, none while empty
    int index = -1;
    std::size_t start = 0;
    for (bool last = false; !last;) {
        auto end = text.find('\n', start);
        last = end == std::string_view::npos;
        if (last)
            end = text.size();
        auto line = text.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = end + 1;
        ++index;
        const auto trimmed = trimSpacesAndTabs(line);
        if (fence.empty()) {
            if (trimmed.starts_with("```") || trimmed.starts_with("~~~")) {
                fence = trimmed.substr(0, 3);
                continue;
            }
        } else {
            if (trimmed.starts_with(fence))
                fence = {};
            continue;
        }
        visit(index, line);
    }
}

// The line with its code spans blanked: each backtick and every character between an opening one
// and its closing one becomes one blank, so the line keeps its length in characters.
std::string blankingCodeSpans(std::string_view line)
{
    std::string blanked;
    blanked.reserve(line.size());
    bool inCode = false;
    for (const auto& point : codePoints(line)) {
        if (point.value == '`') {
            inCode = !inCode;
            blanked.push_back(' ');
        } else if (inCode) {
            blanked.push_back(' ');
        } else {
            blanked.append(line.substr(point.start, point.length));
        }
    }
    return blanked;
}

std::vector<std::string> splitComponents(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The last non-empty piece matches ^[^.].*\.[A-Za-z][A-Za-z0-9]{0,9}$
bool looksLikeFileName(std::string_view piece)
{
    if (piece.empty() || piece.front() == '.')
        return false;
    const auto dot = piece.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const auto extension = piece.substr(dot + 1);
    if (extension.empty() || extension.size() > 10 || !isAsciiLetter(extension.front()))
        return false;
    return std::all_of(
        extension.begin() + 1, extension.end(), [](char c) { return isAsciiLetter(c) || isAsciiDigit(c); });
}

bool isTrailingPunctuation(char c)
{
    constexpr std::string_view set = ".,;:!?)]}\"'>";
    return set.find(c) != std::string_view::npos;
}

bool exists(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

std::string caseFolded(const std::string& name)
{
    std::string folded;
    icu::UnicodeString::fromUTF8(name).foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(folded);
    return folded;
}

// Names of a folder's entries, listed with a deadline so a dead mount cannot hang a ranking. Each
// name is folded once here rather than at every lookup.
std::optional<InstructionImports::FolderNames> listFolderNamesBounded(const std::string& folder, double listingTimeout)
{
    auto listing = BoundedDirectoryReader::children(folder, listingTimeout);
    if (!listing)
        return std::nullopt;
    InstructionImports::FolderNames result;
    result.names.reserve(listing->size());
    result.byFolded.reserve(listing->size());
    for (const auto& entry : *listing) {
        auto name = entry.filename().string();
        result.byFolded.try_emplace(caseFolded(name), name);
        result.names.insert(std::move(name));
    }
    return result;
}

// The names of a folder the scan listed before, folded as a listing's are; none when two of them
// fold alike, as then the first in the file system's own order wins and only a listing gives it.
std::optional<InstructionImports::FolderNames> listedFolderNames(const std::vector<std::string>& listed)
{
    InstructionImports::FolderNames result;
    result.names.reserve(listed.size());
    result.byFolded.reserve(listed.size());
    for (const auto& name : listed) {
        if (!result.byFolded.try_emplace(caseFolded(name), name).second)
            return std::nullopt;
        result.names.insert(name);
    }
    return result;
}

// Whether anything exists at `path`, asked under the same deadline: the folder above it just failed
// to list, so its volume may be the one that hangs. No answer in time counts as existing, so a hung
// volume reads as unverified rather than missing.
bool existsWithinDeadline(const std::string& path, double listingTimeout)
{
    constexpr std::string_view absent = "absent";
    const auto answer = BoundedDirectoryReader::children(
        path, listingTimeout, [absent](const fs::path& candidate) -> BoundedDirectoryReader::Listing {
            struct stat status { };
            if (::stat(candidate.c_str(), &status) != 0)
                return std::unexpected(SkillManagementError {std::string(absent)});
            return std::vector<fs::path> {};
        });
    return answer.has_value() || answer.error().message != absent;
}

std::string resolvedPath(const fs::path& path)
{
    return resolvingSymlinks(path.string());
}

bool isFolder(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

AIContextDate InstructionImports::distantPast()
{
    // 0001-01-01T00:00:00Z.
    return AIContextDate(std::chrono::duration<double>(-62135596800.0));
}

std::vector<InstructionImports::ProseLine> InstructionImports::proseLines(std::string_view text)
{
    std::vector<ProseLine> result;
    forEachProseLine(text, [&](int index, std::string_view line) {
        result.push_back({index, blankingCodeSpans(line)});
    });
    return result;
}

std::vector<InstructionImports::Token> InstructionImports::importTokens(std::string_view text)
{
    // A leading byte-order mark would glue itself to an import on the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<Token> tokens;
    forEachProseLine(text, [&](int index, std::string_view original) {
        // Most lines hold no "@" at all, and blanking never makes one: only the others are decoded.
        if (original.find('@') == std::string_view::npos)
            return;
        const auto blanked = blankingCodeSpans(original);
        const std::string_view line = blanked;
        const auto points = codePoints(line);
        UChar32 previous = ' ';
        std::size_t i = 0;
        while (i < points.size()) {
            if (points[i].value == '@' && isWhiteSpace(previous)) {
                std::size_t end = i + 1;
                while (end < points.size() && !isWhiteSpace(points[end].value))
                    ++end;
                const std::size_t from = points[i].start + points[i].length;
                const std::size_t to = end < points.size() ? points[end].start : line.size();
                std::string_view raw = line.substr(from, to - from);
                while (!raw.empty() && isTrailingPunctuation(raw.back()))
                    raw.remove_suffix(1);
                if (isPathLike(raw))
                    tokens.push_back({std::string(raw), index + 1});
                previous = ' ';
                i = end;
                continue;
            }
            previous = points[i].value;
            ++i;
        }
    });
    return tokens;
}

bool InstructionImports::isPathLike(std::string_view token)
{
    if (token.empty())
        return false;
    for (const std::string_view forbidden : {"://", "@", "<", "{", "$"})
        if (token.find(forbidden) != std::string_view::npos)
            return false;
    if (token.starts_with("~/") || token.starts_with("/") || token.starts_with("./") || token.starts_with("../"))
        return true;
    const auto pieces = splitComponents(token);
    return looksLikeFileName(pieces.empty() ? token : std::string_view(pieces.back()));
}

InstructionImports::Base InstructionImports::base(
    std::string_view requested, const fs::path& file, const fs::path& home)
{
    if (requested.starts_with("~/"))
        return {home, splitComponents(requested.substr(2))};
    if (requested.starts_with("/"))
        return {fs::path("/"), splitComponents(requested)};
    return {file.parent_path(), splitComponents(requested)};
}

InstructionImports::Location InstructionImports::locate(std::string_view requested, const fs::path& file,
    const fs::path& home, Listings& listings, double listingTimeout, const ListedFolders* listedBefore)
{
    const auto [folder, components] = base(requested, file, home);
    std::string requestedPath = standardizedPath(folder.string());
    std::string actualPath = requestedPath;
    bool caseChanged = false;
    for (const auto& component : components) {
        if (component == ".")
            continue;
        if (component == "..") {
            requestedPath = parentPath(requestedPath);
            actualPath = parentPath(actualPath);
            continue;
        }
        requestedPath = appendingPathComponent(requestedPath, component);
        auto memo = listings.find(actualPath);
        if (memo == listings.end()) {
            std::optional<FolderNames> names;
            if (listedBefore)
                if (const auto listed = listedBefore->find(actualPath); listed != listedBefore->end())
                    names = listedFolderNames(listed->second);
            if (!names)
                names = listFolderNamesBounded(actualPath, listingTimeout);
            if (names)
                memo = listings.emplace(actualPath, std::move(*names)).first;
            else
                listings.erase(actualPath);
        }
        if (memo == listings.end())
            return {requestedPath, std::nullopt,
                existsWithinDeadline(requestedPath, listingTimeout) ? Status::unverified() : Status::missing()};
        const auto& listed = memo->second;
        if (listed.names.contains(component)) {
            actualPath = appendingPathComponent(actualPath, component);
            continue;
        }
        const auto folded = listed.byFolded.find(caseFolded(component));
        if (folded == listed.byFolded.end())
            return {requestedPath, std::nullopt, Status::missing()};
        actualPath = appendingPathComponent(actualPath, folded->second);
        caseChanged = true;
    }
    if (!exists(actualPath) || isFolder(actualPath))
        return {requestedPath, std::nullopt, Status::missing()};
    const std::string actual = standardizedPath(actualPath);
    return {requestedPath, actual, caseChanged ? Status::caseMismatch(actual) : Status::found()};
}

std::vector<InstructionImports::Reference> InstructionImports::references(
    const fs::path& file, std::string_view text, const fs::path& home)
{
    Listings listings;
    std::vector<Reference> result;
    for (auto& token : importTokens(text)) {
        auto location = locate(token.raw, file, home, listings);
        result.push_back({std::move(token.raw), token.line, std::move(location.requested), std::move(location.actual),
            std::move(location.status)});
    }
    return result;
}

std::vector<InstructionImports::ImportedFile> InstructionImports::closure(const fs::path& root, const fs::path& home,
    const Allows& allows, std::stop_token stop, const ListedFolders* listedBefore)
{
    std::set<std::string> visited {resolvedPath(root)};
    std::deque<std::pair<fs::path, int>> queue {{root, 0}};
    std::vector<ImportedFile> result;
    while (!queue.empty() && !stop.stop_requested()) {
        const auto [file, depth] = queue.front();
        queue.pop_front();
        if (depth >= maximumDepth || !allows(file))
            continue;
        const auto text = BoundedTextReader::read(resolvedPath(file), maximumBytes);
        if (!text)
            continue;
        Listings listings;
        for (auto& token : importTokens(*text)) {
            if (stop.stop_requested())
                return result;
            const auto reference = locate(token.raw, file, home, listings, listingTimeout, listedBefore);
            if (!reference.actual)
                continue;
            const fs::path target(*reference.actual);
            if (!allows(target))
                continue;
            if (!visited.insert(resolvedPath(target)).second)
                continue;
            std::int64_t bytes = 0;
            auto modified = distantPast();
            struct stat info { };
            const bool regular
                = ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !onPseudoFileSystem(target);
            // Only a regular file is an import: a device, a FIFO or a /proc file has no size that
            // means anything (or a huge one) and is never read.
            if (regular) {
                bytes = static_cast<std::int64_t>(info.st_size);
                modified = contextDate(info.st_mtim);
            }
            result.push_back({*reference.actual, file.string(), depth + 1, bytes, modified, !regular});
            if (regular)
                queue.emplace_back(target, depth + 1);
        }
    }
    return result;
}

InstructionImportCache::InstructionImportCache(fs::path home, InstructionImports::Allows allows)
    : home_(std::move(home))
    , allows_(std::move(allows))
{
}

const std::vector<InstructionImports::ImportedFile>& InstructionImportCache::closure(const std::string& path)
{
    auto found = closures_.find(path);
    if (found == closures_.end())
        found = closures_.emplace(path, InstructionImports::closure(fs::path(path), home_, allows_)).first;
    return found->second;
}

} // namespace ContextCore
