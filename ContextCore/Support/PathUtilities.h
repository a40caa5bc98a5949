#pragma once

#include <string>
#include <string_view>
#include <vector>

// Path rules shared by every scan. Paths are POSIX strings; nothing here follows the process's
// working folder, and nothing but resolvingSymlinks/canonicalPath touches the file system.
namespace ContextCore {

// Removes "." and ".." components, repeated slashes and a trailing slash ("/h/./x/.." -> "/h").
// Purely lexical: symbolic links are not resolved. ".." at the root stays at the root; a relative
// path keeps its leading "..".
std::string standardizedPath(std::string_view path);

// Resolves the symbolic links of the part of an absolute path that exists and keeps the rest as
// written, then standardises it. A ".." after a resolved link climbs from the link's target, as
// the file system would. Link chains longer than 40 are left unresolved. Relative paths are only
// standardised.
std::string resolvingSymlinks(std::string_view path);

// True when standardising would not change the path: no empty, "." or ".." component and no
// trailing slash ("/" itself is standard).
bool isStandard(std::string_view path);

// The form in which two paths to one place compare equal: links resolved, standardised. (The
// macOS folding of /private/var into /var has no counterpart on Linux.)
std::string canonicalPath(std::string_view path);

// True when `path` equals `folder` or lies beneath it at a component boundary: "/x/work" is below
// "/x" but "/x/workshop" is not below "/x/work". Both are compared exactly as given.
bool isSameOrBelow(std::string_view path, std::string_view folder);

// The path with the home folder replaced by "~" where it leads the path at a component boundary
// ("/home/al/x" -> "~/x"; "/home/alice/x" unchanged with home "/home/al").
std::string abbreviatingWithTilde(std::string_view path, std::string_view home);

// The components of a path, split at "/", empty ones (repeated or trailing slashes) dropped; they
// point into `path`.
std::vector<std::string_view> pathComponents(std::string_view path);

// The text after the last "/", a trailing "/" ignored ("/a/b/" -> "b"; "/" -> "/").
std::string lastPathComponent(std::string_view path);

// The path without its last component ("/a/b" -> "/a"; "/a" -> "/"; "a" -> "").
std::string parentPath(std::string_view path);

// `folder` joined with `name` by exactly one "/".
std::string appendingPathComponent(std::string_view folder, std::string_view name);

} // namespace ContextCore
