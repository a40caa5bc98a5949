#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// The parts of a URL as RFC 3986 separates them. An optional part is absent when its delimiter is
// missing and present but empty when only the delimiter is there ("https://github.com/a/b?" has an
// empty query).
struct UrlComponents {
    std::optional<std::string> scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    friend bool operator==(const UrlComponents&, const UrlComponents&) = default;
};

// Splits a URL reference into its parts; text with a character no URL may hold (blanks, non-ASCII,
// a stray "%") or a malformed authority gives nothing.
std::optional<UrlComponents> parseUrlComponents(std::string_view text);

// The one test every GitHub source address passes: scheme exactly "https", host exactly
// "github.com", no user, password, query or fragment (not even empty ones), and a path of exactly
// two non-empty pieces, owner and repository. The port is not examined; a trailing ".git" or "/" is
// allowed.
bool isGitHubRepositoryAddress(std::string_view text);

} // namespace ContextCore
