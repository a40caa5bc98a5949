// The home-level places where the agents keep the user's machine-wide context.

#include "ContextCore/Discovery/AIContextScanState.h"
#include "ContextCore/Support/PathUtilities.h"

namespace ContextCore::AIContextDiscovery {

namespace {

// Wraps the provider text in a std::string first so that + can join the pieces. The place text
// follows the separator unchanged.
std::string label(AIContextProvider provider, std::string_view place)
{
    return std::string(toString(provider)) + " · " + std::string(place);
}

} // namespace

// Records one fixed file when it exists as a regular file. Only a failed cancellation check comes
// back as a failure; every other refusal returns an empty success, so discoverGlobals goes on to
// its next place.
WalkResult State::probe(const std::filesystem::path& file, AIContextProvider provider, AIContextKind kind,
    const std::string& source, AIContextOrigin applicability)
{
    if (auto cancelled = checkCancellation(); !cancelled)
        return cancelled;
    // Tested before the budget, so a file that is not allowed uses up no entry.
    if (!allows(file))
        return {};
    // The flag is raised only when one more entry is wanted than the limit permits. With a limit
    // of 3, the third file is still examined and the fourth sets the flag. The walk is not failed.
    if (visited >= configuration.limits.maximumEntries) {
        entryLimitReached = true;
        return {};
    }
    // Counted before the blocked and status tests, so a blocked or absent file also costs one
    // entry.
    ++visited;
    if (isBlocked(file))
        return {};
    // A linked home-level file is neither recorded nor counted as a skipped link.
    const auto status = linkStatus(file);
    // A folder or FIFO under the expected name is noted before it is dropped below. Without a
    // status there is nothing to note.
    if (status && !S_ISREG(status->st_mode) && !S_ISLNK(status->st_mode))
        noteIrregularFile(file);
    if (!status || !S_ISREG(status->st_mode))
        return {};
    add(makeItem(standardizedPath(file.native()), std::nullopt, lastPathComponent(file.native()), *status,
            AIContextScope::global, kind, provider, source, applicability),
        Plugin::no);
    return {};
}

// Visits the places in a fixed order and returns the first failure at once, so the coverage roots
// of later places and the closing notes are then never added.
WalkResult State::discoverGlobals()
{
    const auto home = configuration.home;
    const auto global = AIContextScope::global;
    const auto conditional = AIContextOrigin::conditional;
    // Adds the folder without testing that it exists, and before its walk, so a root is listed
    // even if nothing is found there.
    auto coverageRoot = [this](const std::filesystem::path& folder) { coverageRoots.push_back(folder.native()); };

    // Codex and Claude keep an instruction file at home: folder, instructions, skills, agents.
    struct HomeAgent {
        AIContextProvider provider;
        // Relative to home. A leading slash would make the path join discard home and use this
        // text alone.
        const char* folder;
        const char* instructions;
        // Written without a dot, as the other extensions passed to namedChildren are.
        const char* agentExtension;
    };
    for (const HomeAgent agent : {HomeAgent {AIContextProvider::codex, ".codex", "AGENTS.md", "toml"},
             HomeAgent {AIContextProvider::claude, ".claude", "CLAUDE.md", "md"}}) {
        const auto folder = home / agent.folder;
        coverageRoot(folder);
        if (auto done = probe(folder / agent.instructions, agent.provider, AIContextKind::instruction,
                label(agent.provider, "Global instructions"), AIContextOrigin::global);
            !done)
            return done;
        // The override is probed in addition to AGENTS.md. When both exist, both can be recorded,
        // and neither replaces the other here.
        if (agent.provider == AIContextProvider::codex) {
            if (auto done = probe(folder / "AGENTS.override.md", agent.provider, AIContextKind::instruction,
                    "Codex · Global instructions", AIContextOrigin::global);
                !done)
                return done;
        }
        if (auto done
            = skills(folder / "skills", agent.provider, label(agent.provider, "Personal skills"), conditional, global);
            !done)
            return done;
        if (auto done = namedChildren(folder / "agents", agent.agentExtension, agent.provider,
                AIContextKind::agentDefinition, label(agent.provider, "Personal agents"), conditional, global, true);
            !done)
            return done;
        if (agent.provider == AIContextProvider::claude) {
            if (auto done = namedChildren(folder / "rules", "md", agent.provider, AIContextKind::rule,
                    "Claude · Global rules", conditional, global, true);
                !done)
                return done;
        }
    }

    coverageRoot(home / ".agents");
    if (auto done
        = skills(home / ".agents/skills", AIContextProvider::agents, "Agents · Personal skills", conditional, global);
        !done)
        return done;

    // Used as it stands rather than joined to home, yet its skills get the same global scope as
    // the personal ones.
    const auto adminSkills = adminSkillsFolder;
    coverageRoot(adminSkills);
    if (auto done = skills(adminSkills, AIContextProvider::codex, "Codex · Admin skills", conditional, global); !done)
        return done;

    coverageRoot(home / ".cursor");
    // This file lies beside .cursor, not inside it. It is given the conditional origin, unlike the
    // instruction files above, which are global.
    if (auto done = probe(home / ".cursorrules", AIContextProvider::cursor, AIContextKind::rule,
            "Cursor · Global rules", conditional);
        !done)
        return done;
    if (auto done = namedChildren(home / ".cursor/rules", "mdc", AIContextProvider::cursor, AIContextKind::rule,
            "Cursor · Rules", conditional, global, true);
        !done)
        return done;
    if (auto done
        = skills(home / ".cursor/skills", AIContextProvider::cursor, "Cursor · Personal skills", conditional, global);
        !done)
        return done;

    coverageRoot(home / ".grok");
    if (auto done
        = skills(home / ".grok/skills", AIContextProvider::grok, "Grok · Personal skills", conditional, global);
        !done)
        return done;
    if (auto done = namedChildren(home / ".grok/agents", "md", AIContextProvider::grok, AIContextKind::agentDefinition,
            "Grok · Personal agents", conditional, global, true);
        !done)
        return done;

    // Both folders share one provider and one label. Each skills folder is its own coverage root,
    // so the rest of .config is not claimed as covered.
    for (const char* devinSkills : {".config/devin/skills", ".config/cognition/skills"}) {
        coverageRoot(home / devinSkills);
        if (auto done
            = skills(home / devinSkills, AIContextProvider::devin, "Devin · Personal skills", conditional, global);
            !done)
            return done;
    }

    // Reached only when every walk above succeeded, and added whatever those walks found.
    notes.emplace_back(
        "Codex project ranking uses nearest git root through the selected folder; its default per-project "
        "instruction cap is 32 KiB, so bytes are potential evidence rather than measured loaded bytes.");
    notes.emplace_back(
        "Claude skills and Cursor rules are conditional. Plugin caches and MCP configuration are not counted "
        "as inherited instructions.");
    return {};
}

} // namespace ContextCore::AIContextDiscovery
