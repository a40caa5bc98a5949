#pragma once

#include "ContextCore/Skills/ExternalSkillSources.h"

namespace ContextCore {

// The source audit asks the outside skill managers, the managed-skill check, the verified-source
// receipts and git in turn, so it sits above the audits it calls; it keeps its family's name.
namespace ExternalSkillSources {

// Where each skill came from: asm, the skills tool (through npx), agent-config, the verified-source
// receipts and git, in that order of precedence. Never fails; a tool that does not answer only
// removes its evidence. Blocks the calling thread while the tools run, one at a time.
ExternalSkillSourceAudit audit(const std::vector<std::string>& skillPaths, const std::filesystem::path& folder,
    const ExternalToolSettings& settings = ExternalToolSettings::current());

// The audit of one path, or "Source status could not be resolved." when it holds no entry.
ExternalSkillSourceEvidence lookup(const std::string& skillPath, const std::filesystem::path& folder,
    const ExternalToolSettings& settings = ExternalToolSettings::current());

} // namespace ExternalSkillSources

} // namespace ContextCore
