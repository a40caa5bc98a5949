/*
 * Splits a URL text into its parts and decides from them whether it is the address of a GitHub
 * repository. The parser takes the scheme off the front, then the fragment and the query off the
 * end, then the authority, and what remains is the path. Parts are stored as written, with percent
 * escapes checked but not decoded. A part with a character it may not hold makes the whole parse
 * fail.
 */
#include "ContextCore/Support/GitHubAddress.h"

namespace ContextCore {

namespace {

bool isAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isHex(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isUnreserved(char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c)
{
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

// True when every character is unreserved, a sub-delimiter, one of `extra`, or a complete
// percent escape.
bool isWellFormed(std::string_view text, std::string_view extra)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Two characters must follow the '%'. In "a%4" i is 1 and the size 3, so 3 >= 3
            // refuses it; "%41" passes with 2 against 3.
            if (i + 2 >= text.size())
                return false;
            if (!isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelimiter(c) && extra.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// Takes the text before the first colon, with its case kept. A character no scheme may hold, such
// as '/', ends the search, so "a/b:c" has no scheme and stays whole for the later steps.
std::optional<std::string> schemeOf(std::string_view text)
{
    if (text.empty() || !isAlpha(text.front()))
        return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':')
            return std::string(text.substr(0, i));
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    return std::nullopt;
}

// Fills url as it goes, so after a false return some fields may already be set and the caller has
// to drop the object.
bool parseAuthority(std::string_view authority, UrlComponents& url)
{
    // The first '@' ends the user info. A second one would fall into the host, where the character
    // check refuses it.
    const auto at = authority.find('@');
    std::string_view hostAndPort = authority;
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        hostAndPort = authority.substr(at + 1);
        if (!isWellFormed(userInfo, ":"))
            return false;
        const auto colon = userInfo.find(':');
        // Without a colon the length is npos and the whole user info is the user. "a:b:c" gives
        // user "a" and password "b:c"; "a:" gives an empty password, which differs from none.
        url.user = std::string(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            url.password = std::string(userInfo.substr(colon + 1));
    }

    std::string_view host = hostAndPort;
    std::optional<std::string_view> port;
    // Colons inside the brackets belong to the address, so the port is looked for only after ']'.
    // "[::1]:80" gives host "[::1]", brackets included, and port "80".
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        const auto close = hostAndPort.find(']');
        if (close == std::string_view::npos)
            return false;
        host = hostAndPort.substr(0, close + 1);
        const std::string_view rest = hostAndPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            port = rest.substr(1);
        }
        if (!isWellFormed(host.substr(1, host.size() - 2), ":"))
            return false;
    } else {
        // The last colon starts the port. An earlier one stays in the host and fails its check, so
        // "a:b:80" is refused.
        const auto colon = hostAndPort.rfind(':');
        if (colon != std::string_view::npos) {
            host = hostAndPort.substr(0, colon);
            port = hostAndPort.substr(colon + 1);
        }
        if (!isWellFormed(host, ""))
            return false;
    }
    if (port) {
        for (const char c : *port)
            if (!isDigit(c))
                return false;
        url.port = std::string(*port);
    }
    url.host = std::string(host);
    return true;
}

} // namespace

std::optional<UrlComponents> parseUrlComponents(std::string_view text)
{
    UrlComponents url;
    std::string_view rest = text;

    url.scheme = schemeOf(rest);
    if (url.scheme)
        rest.remove_prefix(url.scheme->size() + 1);

    // The fragment has to go before the query, because a '?' after '#' belongs to the fragment:
    // "a#b?c" has fragment "b?c" and no query.
    const auto fragmentStart = rest.find('#');
    if (fragmentStart != std::string_view::npos) {
        const std::string_view fragment = rest.substr(fragmentStart + 1);
        if (!isWellFormed(fragment, ":@/?"))
            return std::nullopt;
        url.fragment = std::string(fragment);
        rest = rest.substr(0, fragmentStart);
    }
    const auto queryStart = rest.find('?');
    if (queryStart != std::string_view::npos) {
        const std::string_view query = rest.substr(queryStart + 1);
        if (!isWellFormed(query, ":@/?"))
            return std::nullopt;
        url.query = std::string(query);
        rest = rest.substr(0, queryStart);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        // The slash stays with the path: "//github.com/a/b" splits into authority "github.com" and
        // path "/a/b".
        const auto pathStart = rest.find('/');
        const std::string_view authority = rest.substr(0, pathStart);
        if (!parseAuthority(authority, url))
            return std::nullopt;
        rest = pathStart == std::string_view::npos ? std::string_view {} : rest.substr(pathStart);
    }
    if (!isWellFormed(rest, ":@/"))
        return std::nullopt;
    url.path = std::string(rest);
    return url;
}

bool isGitHubRepositoryAddress(std::string_view text)
{
    const auto url = parseUrlComponents(text);
    if (!url || url->scheme != "https" || url->host != "github.com")
        return false;
    if (url->user || url->password || url->query || url->fragment)
        return false;
    int pieces = 0;
    std::string_view path = url->path;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view piece = path.substr(0, slash);
        // Empty pieces are not counted, so "/a/b", "/a/b/" and "/a//b" all give 2, while "/a"
        // gives 1 and "/a/b/c" gives 3.
        if (!piece.empty())
            ++pieces;
        path = slash == std::string_view::npos ? std::string_view {} : path.substr(slash + 1);
    }
    return pieces == 2;
}

} // namespace ContextCore
