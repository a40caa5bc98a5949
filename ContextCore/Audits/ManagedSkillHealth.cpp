/*
 * Runs the agent-config program through node and turns its JSON output into a checked report that
 * can be asked about health, problem lines and the origin of a skill. Control goes from check,
 * which looks for the files and runs the tool, to decode, which fills the report through a Decoder
 * and then tests its numbers against each other. A Decoder keeps one failure flag for a whole
 * report, so fields are read in a row and the flag is tested afterwards. Deciding whether a path
 * is managed needs no report at all.
 */
#include "ContextCore/Audits/ManagedSkillHealth.h"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ContextCore/Support/GitHubAddress.h"
#include "ContextCore/Support/PathUtilities.h"

namespace ContextCore {

namespace {

using Json = nlohmann::ordered_json;

// Decoding follows the report format strictly: a missing required key, a null in a required field
// or a value of another type fails the whole report.
struct Decoder {
    // Set by a failed read and never reset, so one Decoder serves one report, and the values read
    // count only if this is still false at the end.
    bool failed = false;

    // The value at `key`, or null when the key is absent. Anything but an object fails.
    const Json* find(const Json& object, const char* key)
    {
        // A lookup in an array or a string would merely find nothing, so without this test an
        // optional field there would pass as absent.
        if (!object.is_object()) {
            failed = true;
            return nullptr;
        }
        const auto found = object.find(key);
        return found == object.end() ? nullptr : &*found;
    }

    const Json* member(const Json& object, const char* key)
    {
        const Json* value = find(object, key);
        if (value == nullptr)
            failed = true;
        return value;
    }

    // A required field: present, not null, and of the type `accepts` checks.
    template <typename T> T required(const Json& object, const char* key, bool (*accepts)(const Json&))
    {
        const Json* value = member(object, key);
        // The type is checked before get, which throws on a mismatch such as a string read as a
        // number. On failure the caller receives an empty or zero value and carries on.
        if (value == nullptr || !accepts(*value)) {
            failed = true;
            return T {};
        }
        return value->get<T>();
    }

    // An optional field: absent or null gives nothing; any other value must be of the type `accepts` checks.
    template <typename T> std::optional<T> optional(const Json& object, const char* key, bool (*accepts)(const Json&))
    {
        const Json* value = find(object, key);
        if (value == nullptr || value->is_null())
            return std::nullopt;
        if (!accepts(*value)) {
            failed = true;
            return std::nullopt;
        }
        return value->get<T>();
    }

    static bool isString(const Json& value) { return value.is_string(); }
    static bool isBoolean(const Json& value) { return value.is_boolean(); }
    static bool isInteger(const Json& value)
    {
        // The parser stores 0 and up as unsigned, so the upper bound matters there:
        // 9223372036854775807 passes, while 9223372036854775808 is refused instead of turning
        // negative in the signed result. A number written as 1.0 is floating point and is refused
        // too.
        if (value.is_number_integer())
            return !value.is_number_unsigned() || value.get<std::uint64_t>() <= INT64_MAX;
        return false;
    }

    std::string text(const Json& object, const char* key) { return required<std::string>(object, key, isString); }
    std::optional<std::string> optionalText(const Json& object, const char* key)
    {
        return optional<std::string>(object, key, isString);
    }
    std::int64_t integer(const Json& object, const char* key) { return required<std::int64_t>(object, key, isInteger); }
    std::optional<std::int64_t> optionalInteger(const Json& object, const char* key)
    {
        return optional<std::int64_t>(object, key, isInteger);
    }
    bool boolean(const Json& object, const char* key) { return required<bool>(object, key, isBoolean); }

    const Json* array(const Json& object, const char* key)
    {
        const Json* value = member(object, key);
        if (value == nullptr || !value->is_array()) {
            failed = true;
            return nullptr;
        }
        return value;
    }
};

// stat follows links, so a link to a regular file counts, while a folder of that name does not.
// Read permission is enough because node is given the program as a script.
bool isReadableFile(const std::filesystem::path& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

std::unexpected<ManagedSkillHealthError> corrupt()
{
    return std::unexpected(ManagedSkillHealthError {ManagedSkillHealthError::Kind::corruptReport, {}});
}

} // namespace

std::string errorDescription(const ManagedSkillHealthError& error)
{
    switch (error.kind) {
    case ManagedSkillHealthError::Kind::managerMissing:
        return "agent-config or its skills.lock.json file was not found.";
    case ManagedSkillHealthError::Kind::toolFailed:
        return errorDescription(error.toolError);
    case ManagedSkillHealthError::Kind::corruptReport:
        return "The agent-config status report could not be read.";
    }
    return "The agent-config status report could not be read.";
}

std::expected<ManagedSkillHealth, ManagedSkillHealthError> ManagedSkillHealth::check(
    const std::filesystem::path& home, const ExternalToolSettings& settings)
{
    const auto managerFolder = home / ".agent-config";
    const auto program = managerFolder / "bin" / "agent-config";
    // Both files must be there before anything starts, so that a missing manager is told apart
    // from a tool that fails.
    if (!isReadableFile(program) || !isReadableFile(managerFolder / "skills.lock.json"))
        return std::unexpected(ManagedSkillHealthError {ManagedSkillHealthError::Kind::managerMissing, {}});

    // Exit status 1 is accepted along with 0, so its output still goes to decode, which decides
    // whether it is a usable report.
    const auto output
        = ExternalSkillSources::run("node", {program.string(), "status", "--json"}, managerFolder, {0, 1}, settings);
    if (!output)
        return std::unexpected(ManagedSkillHealthError {ManagedSkillHealthError::Kind::toolFailed, output.error()});
    return decode(*output);
}

bool ManagedSkillHealth::installationsHealthy() const
{
    // The scope text must match exactly: a report on another scope does not pass even with both
    // counts at 0.
    return scope == "all registered targets" && summary.problemCount == 0 && summary.unmanagedCount == 0;
}

bool ManagedSkillHealth::healthy() const
{
    return installationsHealthy() && maintenance.status == "healthy";
}

std::expected<ManagedSkillHealth, ManagedSkillHealthError> ManagedSkillHealth::decode(std::string_view data)
{
    const Json json = Json::parse(data, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return corrupt();

    Decoder decoder;
    ManagedSkillHealth report;
    report.schemaVersion = decoder.integer(json, "schemaVersion");
    report.generatedAt = decoder.text(json, "generatedAt");
    report.scope = decoder.text(json, "scope");
    report.repositoryDirty = decoder.boolean(json, "repositoryDirty");
    // If the key is missing, the block is skipped but the failure is already recorded, so the
    // zeros left in the summary never reach the caller.
    if (const Json* summary = decoder.member(json, "summary")) {
        report.summary.entryCount = decoder.integer(*summary, "entryCount");
        report.summary.problemCount = decoder.integer(*summary, "problemCount");
        report.summary.unmanagedCount = decoder.integer(*summary, "unmanagedCount");
    }
    if (const Json* skills = decoder.array(json, "skills")) {
        for (const Json& entry : *skills) {
            Skill skill;
            skill.name = decoder.text(entry, "name");
            skill.type = decoder.text(entry, "type");
            skill.physicalPath = decoder.text(entry, "physicalPath");
            skill.sourceURL = decoder.optionalText(entry, "sourceURL");
            skill.revision = decoder.optionalText(entry, "revision");
            skill.patch = decoder.optionalText(entry, "patch");
            skill.status = decoder.text(entry, "status");
            if (const Json* targets = decoder.array(entry, "targets")) {
                for (const Json& item : *targets)
                    skill.targets.push_back(
                        Target {decoder.text(item, "name"), decoder.text(item, "path"), decoder.text(item, "status")});
            }
            // Leaves at the first bad entry; the cause may also be an earlier field, because the
            // flag covers the whole report.
            if (decoder.failed)
                return corrupt();
            report.skills.push_back(std::move(skill));
        }
    }
    if (const Json* maintenance = decoder.member(json, "maintenance")) {
        report.maintenance.status = decoder.text(*maintenance, "status");
        report.maintenance.scope = decoder.text(*maintenance, "scope");
        report.maintenance.lastExitCode = decoder.optionalInteger(*maintenance, "lastExitCode");
    }
    if (decoder.failed)
        return corrupt();

    // The counts must fit the list: entryCount 3 needs exactly three skills, and a report without
    // entries is refused. problemCount 0 is refused when findings gives a line; the reverse is
    // allowed, so problemCount 2 without a line passes. findings reads only the skills, which are
    // complete by now.
    const bool consistent = report.schemaVersion == 1
        && report.summary.entryCount == static_cast<std::int64_t>(report.skills.size())
        && report.summary.problemCount >= 0 && report.summary.unmanagedCount >= 0 && report.summary.entryCount != 0
        && (report.summary.problemCount != 0 || report.findings().empty());
    if (!consistent)
        return corrupt();
    return report;
}

std::vector<std::string> ManagedSkillHealth::findings() const
{
    std::vector<std::string> lines;
    for (const auto& skill : skills) {
        if (skill.status != "ok")
            lines.push_back(skill.name + ": " + skill.status);
        for (const auto& target : skill.targets)
            if (target.status != "ok")
                lines.push_back(skill.name + " \u00B7 " + target.name + ": " + target.status);
    }
    return lines;
}

std::optional<ExternalSkillSourceEvidence> ManagedSkillHealth::sourceEvidence(const std::string& skillPath) const
{
    // Links are resolved on this side only and physicalPath is compared as text, so a skill
    // matches only if the report gives its resolved path.
    std::string folder = resolvingSymlinks(skillPath);
    if (lastPathComponent(folder) == "SKILL.md")
        folder = parentPath(folder);

    const Skill* best = nullptr;
    for (const auto& skill : skills) {
        const std::string& candidate = skill.physicalPath;
        // The slash test keeps siblings apart: "/a/skill" matches "/a/skill/docs" but not
        // "/a/skill-two", whose character at index 8 is "-". The size test keeps that index inside
        // the text.
        const bool matches = candidate == folder
            || (folder.size() > candidate.size() && folder.starts_with(candidate) && folder[candidate.size()] == '/');
        // With "/a" and "/a/skill" both matching, the longer one wins; of two equal paths the
        // first in the report stays.
        if (matches && (best == nullptr || candidate.size() > best->physicalPath.size()))
            best = &skill;
    }
    if (best == nullptr)
        return std::nullopt;

    std::string note = best->type + ", manager state " + best->status + ".";
    if (best->revision)
        note += " Revision " + *best->revision + ".";
    if (best->patch)
        note += " Local patch: " + *best->patch + ".";
    note
        += " Updates belong to agent-config; npx records are attribution only. This does not prove runtime activation.";

    std::optional<std::string> source;
    if (best->sourceURL && isGitHubRepositoryAddress(*best->sourceURL))
        source = best->sourceURL;
    return ExternalSkillSourceEvidence {ExternalSkillSourceEvidence::Kind::managed, source, "agent-config", note};
}

bool ManagedSkillHealth::isManagedPath(std::string_view path)
{
    const auto inManagedArea = [](const std::string& candidate) {
        return candidate.find("/.local/share/agent-config/skills/") != std::string::npos
            || candidate.find("/.local/share/agent-config/src/") != std::string::npos;
    };
    // Both forms are needed: a link elsewhere that leads into the area shows only once resolved,
    // and a link inside the area that leads out shows only in the standardised form.
    return inManagedArea(standardizedPath(path)) || inManagedArea(resolvingSymlinks(path));
}

} // namespace ContextCore
