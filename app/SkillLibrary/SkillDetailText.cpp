/*
 * Produces the wording, symbols and links the skill inspector shows for a skill: who owns it,
 * where it came from, how agents reach it and what use was recorded. The functions keep no state
 * between calls and build no widgets; SkillDetailView calls the ownership, source, route and
 * favorite ones while it rebuilds. Enumeration names come from ContextCore's toString, and the
 * sentences around them are put together here. A missing link or ownership note comes back as
 * none, and the view then leaves out the link or shows the change controls instead.
 */
#include "app/SkillLibrary/SkillDetailText.h"

#include "app/Shell/ShellText.h"
#include "app/SkillLibrary/SkillLibraryState.h"

#include "ContextCore/Audits/ManagedSkillHealth.h"
#include "ContextCore/Discovery/AIContextVocabulary.h"

#include <set>

namespace Ferrowind::SkillDetailText {

using ContextCore::SkillOwnership;

QString ownershipLabel(SkillOwnership owner)
{
    return fromUtf8(ContextCore::toString(owner));
}

QString ownershipSymbol(SkillOwnership owner)
{
    return owner == SkillOwnership::local ? QStringLiteral("doc.text") : QStringLiteral("shippingbox");
}

QString evidenceKind(ContextCore::ExternalSkillSourceEvidence::Kind kind)
{
    return fromUtf8(ContextCore::toString(kind));
}

std::optional<QUrl> sourceLink(const std::optional<std::string>& sourceURL)
{
    if (!sourceURL)
        return std::nullopt;
    // StrictMode turns malformed input into an invalid URL instead of repairing it. QUrl
    // lower-cases the scheme, so one written HTTPS passes, while http, or https without a host,
    // gives none.
    const QUrl url(fromUtf8(*sourceURL), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString sourceButtonTitle(bool checkingThis)
{
    return checkingThis ? QStringLiteral("Checking source…") : QStringLiteral("Check source with ASM + skills");
}

QString unreachedWarning(SkillOwnership owner)
{
    // Only a plugin's file gets its own wording; local and system skills share the second text.
    if (owner == SkillOwnership::plugin)
        return QStringLiteral("Installed by a plugin. We found its files, but have not verified whether the plugin is "
                              "enabled. This is not evidence that it enters your context.");
    return QStringLiteral("We found this file, but no supported agent route to it. It may be a stored source, an old "
                          "copy, or a location discovery does not understand. This does not prove it is unused.");
}

std::optional<QString> ownershipNote(const ContextCore::SkillRecord& record)
{
    // The order of the checks decides the note: an editable record has none, a path that
    // ManagedSkillHealth claims names that manager even if a plugin owns it, and only then does
    // the owner count.
    if (SkillLibraryState::editableHere(record))
        return std::nullopt;
    if (ContextCore::ManagedSkillHealth::isManagedPath(record.id))
        return QStringLiteral("Managed by agent-config. Update its canonical source or patch and sync through that "
                              "manager. Installed copies are read-only here.");
    const bool plugin = ContextCore::classifySkillOwnership(record.id) == SkillOwnership::plugin;
    return QStringLiteral("Managed by ")
        + (plugin ? QStringLiteral("the plugin installer") : QStringLiteral("the system skill owner"))
        + QStringLiteral(". Update or remove it through that owner. Cached installation alone does not prove agent "
                         "access.");
}

QString routeLine(const ContextCore::SkillExposure& exposure)
{
    return fromUtf8(ContextCore::toString(exposure.provider)) + QStringLiteral(" · ")
        + fromUtf8(ContextCore::toString(exposure.scope)) + QStringLiteral(" · ")
        + fromUtf8(ContextCore::toString(exposure.applicability));
}

QString routeNote(const ContextCore::SkillExposure& exposure)
{
    // A plain comparison of the two paths; no link is looked up on disk.
    return exposure.logicalPath == exposure.resolvedPath ? QStringLiteral("Physical source")
                                                         : QStringLiteral("Linked to the physical source above");
}

QStringList runtimeActivityLines(const ContextCore::SkillActivitySummary& summary)
{
    QStringList lines;
    for (const ContextCore::AgentRuntime runtime : ContextCore::allAgentRuntimes) {
        // Collects this runtime's observations into a summary of its own, so that the counting
        // methods below total one runtime instead of all. Looping over allAgentRuntimes rather
        // than the observations keeps the line order the same however they were recorded.
        ContextCore::SkillActivitySummary own;
        for (const auto& observation : summary.observations) {
            if (observation.runtime == runtime)
                own.observations.push_back(observation);
        }
        if (own.isEmpty())
            continue;
        QString line = fromUtf8(ContextCore::toString(runtime)) + QStringLiteral(": ")
            + QString::number(own.toolCalls()) + QStringLiteral(" tool calls, ")
            + QString::number(own.explicitInvocations()) + QStringLiteral(" typed invocations, ")
            + QString::number(own.fileReadSessions()) + QStringLiteral(" read sessions, ")
            + QString::number(own.pathReferenceSessions()) + QStringLiteral(" path-reference sessions");
        if (const int failed = own.failedToolCalls(); failed >= 1)
            line += QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" reported errors");
        lines.push_back(line);
    }
    return lines;
}

QStringList activityFolders(const ContextCore::SkillActivitySummary& summary)
{
    // The set drops duplicates and sorts by bytes, not by locale, so "Zeta" comes before "alpha".
    // Observations without a project are passed over.
    std::set<std::string> folders;
    for (const auto& observation : summary.observations) {
        if (observation.project)
            folders.insert(*observation.project);
    }
    QStringList sorted;
    for (const std::string& folder : folders)
        sorted.push_back(fromUtf8(folder));
    return sorted;
}

// The name says what a click will do, the value below how things stand: a favorite reads "Remove X
// from favorites" with the value "Favorite".
QString favoriteAccessibleName(const QString& name, bool favorite)
{
    return favorite ? QStringLiteral("Remove ") + name + QStringLiteral(" from favorites")
                    : QStringLiteral("Add ") + name + QStringLiteral(" to favorites");
}

QString favoriteAccessibleValue(bool favorite)
{
    return favorite ? QStringLiteral("Favorite") : QStringLiteral("Not a favorite");
}

} // namespace Ferrowind::SkillDetailText
