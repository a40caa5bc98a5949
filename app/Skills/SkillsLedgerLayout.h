#pragma once

#include "app/Core/FerrowindNavigation.h"

#include "ContextCore/Skills/AgentRuntime.h"

#include <QDateTime>
#include <QLocale>
#include <QSize>
#include <QString>

#include <cstddef>

namespace Ferrowind {

// The skills section's rules that need no widget: when its frame is compact, what a governance
// chip press does to the filter, and the texts that carry a number or an agent.
namespace SkillsLedgerLayout {

// Compact below 720 points high or below 850 points wide.
bool isCompact(QSize area);
int framePadding(bool compact);
int frameSpacing(bool compact);

// The segmented mode picker is this wide; a menu of this width replaces it when it does not fit.
inline constexpr int segmentedPickerWidth = 680;
inline constexpr int menuPickerWidth = 260;

// A chip press toggles: the current filter pressed again returns the ledger to all.
SkillFilter toggledFilter(SkillFilter current, SkillFilter pressed);

// "Codex", "Claude", …
QString agentName(ContextCore::AgentRuntime runtime);
QString ledgerTitle(ContextCore::AgentRuntime runtime);
QString ledgerSubtitle(ContextCore::AgentRuntime runtime);
// "12 matching · Codex": a plain integer.
QString matchCount(std::size_t count, ContextCore::AgentRuntime runtime);
// "Review 1,234 evidence-backed skill opportunities", grouped by the locale.
QString reviewLinkText(int reviewCount, const QLocale& locale = QLocale());
// "Inventory 14:05" in the locale's short time; the time is shown in the local zone.
QString inventoryTimestamp(const QDateTime& generatedAt, const QLocale& locale = QLocale());

} // namespace SkillsLedgerLayout

} // namespace Ferrowind
