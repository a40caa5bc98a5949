#pragma once

#include "ContextCore/Discovery/AIContextCoverage.h"
#include "ContextCore/Skills/EvidenceQuality.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace Ferrowind {

// One tile of the coverage facts grid.
struct CoverageFact {
    QString value;
    QString label;

    friend bool operator==(const CoverageFact&, const CoverageFact&) = default;
};

// One row of the fixed runtime evidence table.
struct RuntimeEvidenceBoundary {
    QString runtime;
    QString evidence;
    ContextCore::EvidenceQuality quality;

    friend bool operator==(const RuntimeEvidenceBoundary&, const RuntimeEvidenceBoundary&) = default;
};

// What the scan coverage view says about a scan, apart from the widgets.
namespace CoverageSummary {

// "Complete" unless a limit flag is set, a folder was unreadable or a link was skipped; broken skill
// links do not make a scan partial.
QString coverageWord(const ContextCore::AIContextCoverage& coverage);
// The eight facts in grid order, numbers in plain decimal without grouping.
std::vector<CoverageFact> facts(std::int64_t physicalSkills, std::int64_t exposures,
    const ContextCore::AIContextCoverage& coverage, std::int64_t projectCount);
// The coverage notes followed by the limit reasons.
QStringList noteLines(const ContextCore::AIContextCoverage& coverage);
std::vector<RuntimeEvidenceBoundary> evidenceBoundaries();
// The status row's symbol name.
QString statusSymbol(bool isLoading, bool hasReport);

} // namespace CoverageSummary

} // namespace Ferrowind
