#pragma once

#include "ContextCore/Support/RawValue.h"
#include "ContextCore/Support/UUID.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

// A skill folder's files: relative path ("SKILL.md", "scripts/run.sh") to the file's bytes.
using SkillFileTree = std::map<std::string, std::string>;
// Relative path to POSIX permission bits.
using SkillFilePermissions = std::map<std::string, int>;

// One previewed change to a skill folder, kept in the manager's memory only and applied once by id.
struct SkillChangePlan {
    // What the change does; the raw value is the receipt's "kind".
    enum class Operation { create, edit, update, archive, link, unlink, move, consolidate, policy };

    UUID id;
    std::string title;
    std::string destination;
    std::string detail;
    std::string before;
    std::string after;
    std::vector<std::string> fileChanges;
    Operation operation = Operation::create;
    // The evidence the preview saw at the destination: a digest, a fingerprint or a link target.
    std::optional<std::string> expected;
    SkillFileTree files;
    std::optional<std::string> source;
    SkillFilePermissions permissions;
    // Second evidence, for the kinds that have one.
    std::optional<std::string> targetExpected;

    // Bytes of `files`: what keeping the plan costs.
    std::uint64_t fileBytes() const;

    friend bool operator==(const SkillChangePlan&, const SkillChangePlan&) = default;
};

template <> struct RawValueTable<SkillChangePlan::Operation> {
    using Operation = SkillChangePlan::Operation;
    static constexpr std::array entries {
        std::pair {Operation::create, std::string_view("create")},
        std::pair {Operation::edit, std::string_view("edit")},
        std::pair {Operation::update, std::string_view("update")},
        std::pair {Operation::archive, std::string_view("archive")},
        std::pair {Operation::link, std::string_view("link")},
        std::pair {Operation::unlink, std::string_view("unlink")},
        std::pair {Operation::move, std::string_view("move")},
        std::pair {Operation::consolidate, std::string_view("consolidate")},
        std::pair {Operation::policy, std::string_view("policy")},
    };
};

} // namespace ContextCore
