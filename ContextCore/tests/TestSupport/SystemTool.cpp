/*
 * Looks up an installed program by handing PATH and the fallback folders to ExternalToolRunner. A
 * missing program is recorded as a non-fatal failure, so the function still returns, with a path
 * under /usr/bin.
 */
#include "ContextCore/tests/TestSupport/SystemTool.h"

#include "ContextCore/Skills/ExternalSkillSources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace ContextCore::Testing {

std::filesystem::path systemTool(std::string_view name, const std::vector<std::filesystem::path>& fallbackFolders)
{
    const char* path = std::getenv("PATH");
    const std::string tool(name);
    // An unset PATH is passed on as nullopt, which keeps it apart from an empty one.
    const auto found = ExternalToolRunner::locateTool(tool,
        ExternalToolRunner::searchFolders(path ? std::optional<std::string>(path) : std::nullopt, fallbackFolders));
    EXPECT_TRUE(found.has_value()) << "These tests need " << tool << ".";
    return found.value_or(std::filesystem::path("/usr/bin") / tool);
}

} // namespace ContextCore::Testing
