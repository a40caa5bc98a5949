/*
 * Runs the three inventory commands once for the whole batch, then settles each skill path on its
 * own by taking the first source that answers. Parsed inventory output gives the starting
 * evidence, and the later sources are asked only while nothing better has been found.
 */
#include "ContextCore/Audits/ExternalSkillSourceAudit.h"

#include "ContextCore/Audits/ManagedSkillHealth.h"
#include "ContextCore/Skills/VerifiedSkillSources.h"

namespace ContextCore {

namespace {

using Kind = ExternalSkillSourceEvidence::Kind;

// The pinned version makes npx run this release whatever has been published since, so the output
// format stays the one expected here.
constexpr std::string_view skillsPackage = "skills@1.7.0";

} // namespace

namespace ExternalSkillSources {

ExternalSkillSourceAudit audit(const std::vector<std::string>& skillPaths, const std::filesystem::path& folder,
    const ExternalToolSettings& settings)
{
    const auto asmList = run("asm", {"list", "--json"}, folder, {0}, settings);
    const auto globalList
        = run("npx", {"--yes", std::string(skillsPackage), "list", "-g", "--json"}, folder, {0}, settings);
    const auto projectList = run("npx", {"--yes", std::string(skillsPackage), "list", "--json"}, folder, {0}, settings);

    ExternalSkillSourceAudit result;
    if (!asmList)
        result.unavailableTools.emplace_back("ASM");
    // One failed list is enough to name the tool as unavailable, yet the output of the other list
    // is still used below.
    if (!globalList || !projectList)
        result.unavailableTools.emplace_back("Vercel skills");

    const VerifiedSkillSources receipts(VerifiedSkillSources::defaultLocation(
        settings.home, ExternalToolRunner::environmentValue(settings.environment, "XDG_DATA_HOME")));
    const auto managed = ManagedSkillHealth::check(settings.home, settings);

    const std::string asmOutput = asmList.value_or("");
    const std::vector<std::string> skillsLists {globalList.value_or(""), projectList.value_or("")};

    std::string unavailableNote;
    if (!result.unavailableTools.empty()) {
        unavailableNote = "Inventory unavailable: ";
        // With both tools down the note reads "Inventory unavailable: ASM, Vercel skills. Source
        // status cannot be verified."
        for (std::size_t index = 0; index < result.unavailableTools.size(); ++index)
            unavailableNote += (index > 0 ? ", " : "") + result.unavailableTools[index];
        unavailableNote += ". Source status cannot be verified.";
    }

    for (const auto& path : skillPaths) {
        ExternalSkillSourceEvidence evidence = resolve(path, asmOutput, skillsLists);
        // Plugin evidence is final. For other kinds the managed check goes first, then GitHub
        // evidence from the inventories, receipts and the repository.
        if (evidence.kind != Kind::plugin) {
            std::optional<ExternalSkillSourceEvidence> better;
            if (managed)
                better = managed->sourceEvidence(path);
            if (!better && evidence.kind == Kind::github)
                better = evidence;
            if (!better)
                better = receipts.lookup(path);
            if (!better)
                better = repositorySource(path, settings);
            // Without a note the starting evidence stands. With one, it is replaced, so that a
            // silent tool is not mistaken for a skill without a source.
            if (!better && !unavailableNote.empty())
                better = unresolvedEvidence(unavailableNote);
            if (better)
                evidence = std::move(*better);
        }
        // A path given twice keeps a single entry, the later one.
        result.byPath.insert_or_assign(path, std::move(evidence));
    }
    return result;
}

ExternalSkillSourceEvidence lookup(
    const std::string& skillPath, const std::filesystem::path& folder, const ExternalToolSettings& settings)
{
    auto result = audit({skillPath}, folder, settings);
    const auto found = result.byPath.find(skillPath);
    if (found == result.byPath.end())
        return unresolvedEvidence("Source status could not be resolved.");
    return std::move(found->second);
}

} // namespace ExternalSkillSources

} // namespace ContextCore
