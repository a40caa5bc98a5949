/*
 * Derives display texts for a project from its recorded text alone. A leading "-" decides in both
 * functions whether the text is treated as an encoded folder name or as a path.
 */
#include "ContextCore/Usage/UsageProjectIdentity.h"

#include <algorithm>
#include <vector>

namespace ContextCore::UsageProjectIdentity {

std::string name(std::string_view project)
{
    if (project.starts_with('-')) {
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        while (start <= project.size()) {
            const auto end = std::min(project.find('-', start), project.size());
            // Empty pieces are skipped, so the leading "-" and doubled ones leave no gaps:
            // "-my--app" gives "my-app". A text of nothing but "-" has no pieces and gives "".
            if (end > start)
                pieces.push_back(project.substr(start, end - start));
            start = end + 1;
        }
        if (pieces.empty())
            return {};
        if (pieces.size() == 1)
            return std::string(pieces.back());
        return std::string(pieces[pieces.size() - 2]) + "-" + std::string(pieces.back());
    }

    // Trailing slashes go first, or the last component of "/Users/me/app/" would be empty.
    const auto last = project.find_last_not_of('/');
    if (last == std::string_view::npos)
        return project.empty() ? std::string() : std::string("/");
    const auto trimmed = project.substr(0, last + 1);
    const auto slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string detail(const std::optional<std::string>& project)
{
    if (!project)
        return "No project identity recorded";
    if (project->starts_with('-'))
        return "Claude project slug \u00b7 " + *project;
    return *project;
}

} // namespace ContextCore::UsageProjectIdentity
