#pragma once

#include "ContextCore/Discovery/AIContextCoverage.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Ferrowind {

// What the locations sheet shows, without a widget: the added folders as lines and the parts of the
// last scan's coverage ("stop scanning" is SkillLocationList::forget).
namespace SkillLocationsSheetRules {

// The stored folders as the sheet lists them: one line per distinct text, in first-stored order,
// since "stop scanning" on a line removes every copy of it.
QStringList lines(const QStringList& stored);

// The roots a scan covered, repeats removed, in ascending order of their text.
QStringList scannedRoots(const ContextCore::AIContextCoverage& coverage);
// "<unreadable> unreadable locations · <skipped> skipped links".
QString countsLine(const ContextCore::AIContextCoverage& coverage);
// What cut the scan short, one sentence each; none without a catalog.
QStringList limitReasons(const std::optional<ContextCore::AIContextCoverage>& coverage);

} // namespace SkillLocationsSheetRules

} // namespace Ferrowind
