#include "ContextCore/Changes/SkillPathRules.h"

#include "ContextCore/Audits/ManagedSkillHealth.h"
#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>
#include <array>
#include <vector>

#include <sys/stat.h>

namespace ContextCore::SkillPathRules {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view normalizedPathMessage = "Use a normalized absolute path.";
constexpr std::string_view protectedMessage
    = "This folder includes protected configuration or credential files. Select a self-contained skill folder.";
constexpr std::string_view managedMessage = "This definition is maintained by agent-config. Change its canonical "
                                            "source or patch and run agent-config sync; do not edit its installed "
                                            "copy here.";
constexpr std::string_view ownerMessage
    = "This skill is managed by its plugin or system owner. Use that owner to change it.";
constexpr std::string_view contentSizeMessage = "Skill content must be UTF-8 text under 256 KiB.";
constexpr std::string_view frontmatterMessage = "SKILL.md needs a closed YAML frontmatter block.";

constexpr std::array<std::string_view, 12> protectedNames = {
    ".ssh",
    ".aws",
    ".kube",
    ".git",
    "credentials",
    "credentials.json",
    "secrets",
    "secrets.json",
    "auth.json",
    "config.toml",
    "settings.json",
    ".dev.vars",
};

SkillLibraryError refused(std::string_view message)
{
    return SkillLibraryError::refused(std::string(message));
}

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Splits at every line-break character: U+000A to U+000D, U+0085, U+2028 and U+2029. The text is
// valid UTF-8.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        const auto byte = static_cast<unsigned char>(text[index]);
        std::size_t width = 0;
        if (byte >= 0x0A && byte <= 0x0D)
            width = 1;
        else if (byte == 0xC2 && index + 1 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x85)
            width = 2;
        else if (byte == 0xE2 && index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x80
            && (static_cast<unsigned char>(text[index + 2]) == 0xA8
                || static_cast<unsigned char>(text[index + 2]) == 0xA9))
            width = 3;
        if (width == 0) {
            ++index;
            continue;
        }
        result.push_back(text.substr(start, index - start));
        index += width;
        start = index;
    }
    result.push_back(text.substr(start));
    return result;
}

} // namespace

bool isProtectedName(std::string_view component)
{
    const std::string lower = isASCII(component)
        ? [&] {
              std::string text(component);
              std::transform(text.begin(), text.end(), text.begin(),
                  [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
              return text;
          }()
        : UnicodeText::lowercased(component);
    if (std::find(protectedNames.begin(), protectedNames.end(), lower) != protectedNames.end())
        return true;
    return lower == ".env" || lower.starts_with(".env.") || lower.ends_with(".pem") || lower.ends_with(".key");
}

SkillLibraryError linkRefusal(const std::string& path)
{
    return SkillLibraryError::refused(
        "The path contains a symbolic link at " + path + ". Select its physical source from the library.");
}

SkillLibraryResult<void> checkName(std::string_view name)
{
    if (name == "." || name == ".." || !UnicodeText::isValidUTF8(name))
        return std::unexpected(refused(normalizedPathMessage));
    if (isProtectedName(name))
        return std::unexpected(refused(protectedMessage));
    return {};
}

SkillLibraryResult<void> safePath(const fs::path& location, std::string_view home, VerifiedFolders* verified)
{
    const std::string& path = location.native();
    if (!path.starts_with('/'))
        return std::unexpected(refused(normalizedPathMessage));
    const std::vector<std::string_view> parts = pathComponents(path);
    for (const std::string_view part : parts) {
        // A name that is not UTF-8 could not be shown or written into a receipt.
        if (part == "." || part == ".." || !UnicodeText::isValidUTF8(part))
            return std::unexpected(refused(normalizedPathMessage));
    }

    // Links at and above the home folder are the system's layout; below it, and everywhere for paths
    // elsewhere, every folder is looked at.
    std::size_t trusted = 0;
    const std::string standard = standardizedPath(path);
    const std::string homeFolder = standardizedPath(home);
    if (homeFolder != "/" && !homeFolder.empty() && isSameOrBelow(standard, homeFolder))
        trusted = pathComponents(homeFolder).size();

    std::string running;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const std::string_view part = parts[index];
        if (isProtectedName(part))
            return std::unexpected(refused(protectedMessage));
        running += '/';
        running += part;
        if (index < trusted)
            continue;
        if (verified != nullptr && verified->contains(running))
            continue;
        struct stat status { };
        if (::lstat(running.c_str(), &status) != 0)
            continue;
        if (S_ISLNK(status.st_mode))
            return std::unexpected(linkRefusal(running));
        if (verified != nullptr && S_ISDIR(status.st_mode) && index + 1 < parts.size())
            verified->insert(running);
    }
    return {};
}

SkillLibraryResult<void> writable(const fs::path& path, std::string_view home)
{
    const std::string text = path.string();
    if (ManagedSkillHealth::isManagedPath(text))
        return std::unexpected(refused(managedMessage));
    if (classifySkillOwnership(text) != SkillOwnership::local)
        return std::unexpected(refused(ownerMessage));
    return safePath(path, home);
}

SkillLibraryResult<void> validate(std::string_view text)
{
    if (text.size() > maximumDocumentBytes || text.find('\0') != std::string_view::npos
        || !UnicodeText::isValidUTF8(text))
        return std::unexpected(refused(contentSizeMessage));
    // A byte-order mark that another system's editor wrote is not part of the opening line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const auto all = lines(text);
    std::size_t closing = 0;
    if (all.front() == "---") {
        for (std::size_t index = 1; index < all.size(); ++index) {
            if (all[index] == "---") {
                closing = index;
                break;
            }
        }
    }
    if (closing == 0)
        return std::unexpected(refused(frontmatterMessage));
    for (const std::string_view key : {std::string_view("name:"), std::string_view("description:")}) {
        const bool found = std::any_of(
            all.begin() + 1, all.begin() + static_cast<std::ptrdiff_t>(closing), [&](std::string_view line) {
                return line.starts_with(key) && !UnicodeText::trimSpaces(line.substr(key.size())).empty();
            });
        if (!found)
            return std::unexpected(SkillLibraryError::refused(
                "Frontmatter needs a non-empty " + std::string(key.substr(0, key.size() - 1)) + " field."));
    }
    return {};
}

} // namespace ContextCore::SkillPathRules
