#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ContextCore/Skills/ExternalSkillSourceEvidence.h"

namespace ContextCore {

// Verified-source receipts (skill-source-receipts.json in the support folder), written outside this
// application and only read here: each attributes SKILL.md contents, by SHA-256 digest, to a GitHub
// repository or to an installing tool.
class VerifiedSkillSources {
public:
    // The receipts file's usual place: the support folder of the given home folder.
    static std::filesystem::path defaultLocation(
        const std::filesystem::path& home, const std::optional<std::string>& xdgDataHome);

    // Reads, decodes and filters the file at once. Never fails: an unusable file gives an empty store.
    explicit VerifiedSkillSources(const std::filesystem::path& file);

    // The receipt whose digest matches the skill's current SKILL.md byte for byte, as evidence.
    std::optional<ExternalSkillSourceEvidence> lookup(const std::string& skillPath) const;

    bool isEmpty() const { return byDigest_.empty(); }

    struct Receipt {
        std::optional<std::string> repository;
        std::optional<std::string> sourceType;
        std::string revision;
        std::string evidence;
        std::optional<std::string> owner;
        std::vector<std::string> digests;

        friend bool operator==(const Receipt&, const Receipt&) = default;
    };

    friend bool operator==(const VerifiedSkillSources&, const VerifiedSkillSources&) = default;

private:
    // Accepted receipts by lower-case digest; a digest claimed twice has no entry.
    std::map<std::string, Receipt> byDigest_;
};

} // namespace ContextCore
