/*
 * Chooses which skills a source audit covers, builds the audit's request, and turns its outcome
 * into numbers and wording for a panel. request() and fits() both select through auditedRecords(),
 * so a late result is checked by the same rule that shaped the question. counts() looks up
 * evidence for such a selection, and its totals feed countsLine() and reviewTitle(). These are
 * free functions that work on their arguments and keep no state between calls.
 */
#include "app/SkillLibrary/SourceAuditRules.h"

#include "ContextCore/Skills/SkillArchive.h"
#include "ContextCore/Skills/SkillOwnership.h"

#include <QStringList>

#include <algorithm>
#include <set>

namespace Ferrowind::SourceAuditRules {

using ContextCore::ExternalSkillSourceEvidence;
using ContextCore::SkillRecord;

// The result points into `records` rather than copying it, so the pointers hold only while that
// vector lives and is not changed.
std::vector<const SkillRecord*> auditedRecords(const std::vector<SkillRecord>& records)
{
    std::vector<const SkillRecord*> audited;
    for (const SkillRecord& record : records) {
        if (ContextCore::ownership(record) == ContextCore::SkillOwnership::local
            && !ContextCore::SkillArchive::isArchived(record))
            audited.push_back(&record);
    }
    return audited;
}

Request request(
    const std::vector<SkillRecord>& records, const QString& workingFolder, const std::filesystem::path& home)
{
    Request result;
    for (const SkillRecord* record : auditedRecords(records))
        result.paths.push_back(record->id);
    // An empty working folder falls back to `home` here, while the raw text is kept beside it for
    // fits(). A request made with no working folder therefore stops fitting once the user types
    // the home path, even though both name the same directory.
    result.folder = workingFolder.isEmpty() ? home : std::filesystem::path(workingFolder.toStdString());
    result.workingFolder = workingFolder;
    return result;
}

bool fits(const Request& request, const QString& workingFolder, const std::vector<SkillRecord>& records)
{
    if (workingFolder != request.workingFolder)
        return false;
    // Sets make order irrelevant: asked for a, b and now listing b, a still fits, but adding c or
    // losing b does not.
    std::set<std::string> current;
    for (const SkillRecord* record : auditedRecords(records))
        current.insert(record->id);
    return current == std::set<std::string>(request.paths.begin(), request.paths.end());
}

Counts counts(const ContextCore::ExternalSkillSourceAudit& audit, const std::vector<const SkillRecord*>& audited)
{
    using Kind = ExternalSkillSourceEvidence::Kind;
    Counts result;
    for (const SkillRecord* record : audited) {
        const auto found = audit.byPath.find(record->id);
        // A skill without evidence is left out rather than counted as unresolved, so the totals
        // can add up to less than the number audited.
        if (found == audit.byPath.end())
            continue;
        switch (found->second.kind) {
        case Kind::managed:
            ++result.managed;
            break;
        case Kind::github:
            ++result.github;
            break;
        case Kind::verified:
            ++result.verified;
            break;
        case Kind::tool:
            ++result.tool;
            break;
        case Kind::repository:
            ++result.repository;
            break;
        case Kind::unresolved:
            ++result.unresolved;
            break;
        // Named without a counter, so plugin evidence changes none of the totals.
        case Kind::plugin:
            break;
        }
    }
    return result;
}

QString countsLine(const Counts& counts)
{
    // Plain decimal integers, never grouped.
    return QString::number(counts.managed) + QStringLiteral(" managed by agent-config \u00B7 ")
        + QString::number(counts.github) + QStringLiteral(" recorded by Vercel skills \u00B7 ")
        + QString::number(counts.verified) + QStringLiteral(" verified GitHub sources \u00B7 ")
        + QString::number(counts.tool) + QStringLiteral(" tool owned \u00B7 ") + QString::number(counts.repository)
        + QStringLiteral(" in Git repositories \u00B7 ") + QString::number(counts.unresolved)
        + QStringLiteral(" source unresolved");
}

std::optional<QString> unavailableLine(const std::vector<std::string>& tools)
{
    if (tools.empty())
        return std::nullopt;
    QStringList names;
    for (const std::string& tool : tools)
        names.push_back(QString::fromStdString(tool));
    return QStringLiteral("Inventory unavailable: ") + names.join(QStringLiteral(", "))
        + QStringLiteral(". Counts are partial.");
}

std::optional<QString> reviewTitle(const Counts& counts, bool unresolvedOnly)
{
    // Zero unresolved skills gives no title for either value of `unresolvedOnly`.
    if (counts.unresolved <= 0)
        return std::nullopt;
    return unresolvedOnly ? QStringLiteral("Show all skills") : QStringLiteral("Review unresolved sources");
}

QString pluginNote(const std::vector<SkillRecord>& records)
{
    // Counts over the whole list it is given, not over auditedRecords(), which keeps local skills
    // and would leave this at zero.
    const auto plugins = std::ranges::count_if(records, [](const SkillRecord& record) {
        return ContextCore::ownership(record) == ContextCore::SkillOwnership::plugin;
    });
    if (plugins > 0)
        return QString::number(plugins)
            + QStringLiteral(" plugin files have separate owners. This audit reads inventories; it does not update or "
                             "remove skills.");
    return QStringLiteral("Plugin files are outside this folder view. Manage their lifecycle in the owning agent. This "
                          "audit does not update or remove skills.");
}

QString auditTitle(bool loading)
{
    return loading ? QStringLiteral("Checking\u2026") : QStringLiteral("Audit sources");
}

} // namespace Ferrowind::SourceAuditRules
