/*
 * Turns a picked folder into one resolved path text and a single discovery root, using the path as
 * picked when resolving fails or gives nothing.
 */
#include "app/Sources/ChosenProjectFolder.h"

#include <system_error>

namespace Ferrowind {

namespace {

std::string folderText(const std::filesystem::path& path)
{
    std::string text = path.lexically_normal().string();
    // Normalising keeps a final slash, so "/work/app/" is cut to "/work/app" here; the size check
    // keeps "/" whole.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

ChosenProjectFolder ChosenProjectFolder::from(const std::filesystem::path& chosen)
{
    ChosenProjectFolder result;
    result.chosen = chosen;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(chosen, error);
    result.resolvedPath = folderText(error || resolved.empty() ? chosen : resolved);
    result.roots.emplace_back(result.resolvedPath);
    return result;
}

} // namespace Ferrowind
