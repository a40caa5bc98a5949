#pragma once

#include "ContextCore/Analysis/SkillActivitySummary.h"
#include "ContextCore/Skills/ExternalSkillSourceEvidence.h"
#include "ContextCore/Skills/SkillExposure.h"
#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Skills/SkillRecord.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The inspector's texts, as pure functions of plain values.
namespace Ferrowind::SkillDetailText {

// The tab picker's entries, in order.
inline constexpr const char* tabs[] = {"Overview", "Content", "Access"};

// "Local", "Plugin managed", "System managed".
QString ownershipLabel(ContextCore::SkillOwnership owner);
// The kit symbol beside it: "doc.text" or "shippingbox".
QString ownershipSymbol(ContextCore::SkillOwnership owner);
// The evidence kind's name ("GitHub source verified" …).
QString evidenceKind(ContextCore::ExternalSkillSourceEvidence::Kind kind);
// The evidence's source as a link: only an https URL with a host is one (anything else could run
// a local handler when clicked).
std::optional<QUrl> sourceLink(const std::optional<std::string>& sourceURL);
// "Checking source…" for the check that runs, else "Check source with ASM + skills".
QString sourceButtonTitle(bool checkingThis);
// The warning for a skill no agent reaches, by owner.
QString unreachedWarning(ContextCore::SkillOwnership owner);
// The note that replaces the change controls of a skill that is not editable here; none when it is.
std::optional<QString> ownershipNote(const ContextCore::SkillRecord& record);
// "Claude · Global · Conditional".
QString routeLine(const ContextCore::SkillExposure& exposure);
// "Physical source", or "Linked to the physical source above" when a link is on the route.
QString routeNote(const ContextCore::SkillExposure& exposure);
// One line per runtime with observations, in runtime order: "Claude: 3 tool calls, 0 typed
// invocations, 1 read sessions, 0 path-reference sessions, 1 reported errors" (errors only when any).
QStringList runtimeActivityLines(const ContextCore::SkillActivitySummary& summary);
// The observations' project folders, distinct and sorted by plain comparison.
QStringList activityFolders(const ContextCore::SkillActivitySummary& summary);
// The star's accessible name and value.
QString favoriteAccessibleName(const QString& name, bool favorite);
QString favoriteAccessibleValue(bool favorite);

} // namespace Ferrowind::SkillDetailText
