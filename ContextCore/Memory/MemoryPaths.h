#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore::MemoryPaths {

// The form in which memory paths are compared and read. The system this was first written for
// reached /var and /tmp through links into /private; Linux has no /private, so every path maps to
// itself (and "/tmp/a" is not the same as "/private/tmp/a").
std::string mapped(std::string_view path);

// True when the two paths are equal after mapping.
bool same(std::string_view first, std::string_view second);

// The home folder as given and with its links resolved: documents found through either form are
// under the home folder.
struct HomeForms {
    std::string given; // standardised, links kept
    std::string resolved; // links resolved

    friend bool operator==(const HomeForms&, const HomeForms&) = default;
};

HomeForms homeForms(const std::filesystem::path& home);

// The part of the standardised `path` below the home folder ("" for the home folder itself), or
// no value when the path lies outside it in both forms.
std::optional<std::string> relativeToHome(std::string_view path, const HomeForms& home);

// The home form `path` starts with, for the document reader's link check: the folders at and
// above it are the system's layout (a /home that links to /var/home), not the user's doing.
std::optional<std::filesystem::path> linkCheckRoot(std::string_view path, const HomeForms& home);

// True when a symbolic link below the home folder leads the path elsewhere: the path and the same
// place reached from the resolved home differ once links are resolved. A path outside the home
// folder counts every link in it. Parts that do not exist yet are kept as written.
bool isLinked(std::string_view path, const HomeForms& home);

} // namespace ContextCore::MemoryPaths
