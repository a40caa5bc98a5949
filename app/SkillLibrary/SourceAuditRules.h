#pragma once

#include "ContextCore/Skills/ExternalSkillSourceEvidence.h"
#include "ContextCore/Skills/SkillRecord.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The source audit panel's rules without a widget: which records are audited and where, whether a
// result still fits the screen when it arrives, and the panel's counts and texts.
namespace Ferrowind::SourceAuditRules {

// The records of `records`, in order, that the user owns (by their id's path) and that are not
// archived; the owner filter of the screen plays no part.
std::vector<const ContextCore::SkillRecord*> auditedRecords(const std::vector<ContextCore::SkillRecord>& records);

// What one audit was asked: the audited ids in order, the folder the tools run in (the working
// folder, else the home folder), and the working folder's text as it was.
struct Request {
    std::vector<std::string> paths;
    std::filesystem::path folder;
    QString workingFolder;

    friend bool operator==(const Request&, const Request&) = default;
};
Request request(const std::vector<ContextCore::SkillRecord>& records, const QString& workingFolder,
    const std::filesystem::path& home);

// Whether a result asked by `request` still fits the screen: the same working folder text, and the
// same set of audited ids (order aside). A result that does not fit is dropped.
bool fits(const Request& request, const QString& workingFolder, const std::vector<ContextCore::SkillRecord>& records);

// The evidence of the audited records (those without an entry are skipped) counted by kind; plugin
// evidence counts nowhere.
struct Counts {
    int managed = 0;
    int github = 0;
    int verified = 0;
    int tool = 0;
    int repository = 0;
    int unresolved = 0;

    friend bool operator==(const Counts&, const Counts&) = default;
};
Counts counts(
    const ContextCore::ExternalSkillSourceAudit& audit, const std::vector<const ContextCore::SkillRecord*>& audited);

// "1 managed by agent-config · 1 recorded by Vercel skills · … · 2 source unresolved".
QString countsLine(const Counts& counts);
// "Inventory unavailable: ASM, Vercel skills. Counts are partial."; none when every tool answered.
std::optional<QString> unavailableLine(const std::vector<std::string>& tools);
// The review button's title; none (no button) without unresolved skills.
std::optional<QString> reviewTitle(const Counts& counts, bool unresolvedOnly);
// The closing note: how many plugin files `records` holds, or the note for a view without any.
QString pluginNote(const std::vector<ContextCore::SkillRecord>& records);
// "Audit sources", or "Checking…" while an audit runs.
QString auditTitle(bool loading);

} // namespace Ferrowind::SourceAuditRules
