#pragma once

#include "ContextCore/Analysis/SkillActivitySnapshot.h"
#include "ContextCore/Skills/SkillRecord.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The recorded-activity panel's rules without a widget: its button title, how many skill names
// show use, and the line that says what the last read covered.
namespace Ferrowind::RecordedActivityRules {

// "Reading history…" while reading, else "Read local history" before the first snapshot, else
// "Refresh history".
QString buttonTitle(bool loading, bool hasSnapshot);

// The number of distinct names, compared in lower case, among the records that `observed` holds
// true for.
int observedNameCount(const std::vector<ContextCore::SkillRecord>& records,
    const std::function<bool(const ContextCore::SkillRecord&)>& observed);
// "2 skill names have recorded activity in this view. Select one to see its agents, dates, and evidence."
QString countLine(int count);

// One agent's part of the scan line: "Claude: 2 files (2026-03-01 to 2026-03-30)", with
// " · partial (note)" for a cut-short read; none for an agent that read no file and is not partial.
std::optional<QString> coveragePart(const ContextCore::SkillActivityCoverage& coverage);
// "Scanned Mar 31, 2026, 9:15 AM · " and the coverage parts joined by "  ·  ".
QString scanLine(const ContextCore::SkillActivitySnapshot& snapshot, const QLocale& locale = QLocale());

} // namespace Ferrowind::RecordedActivityRules
