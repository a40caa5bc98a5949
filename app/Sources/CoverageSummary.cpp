/*
 * Turns scan figures into the words, tiles and note lines of the coverage view, without widgets or
 * state of its own. Each function builds its result afresh from its arguments, except the evidence
 * table, which is fixed text.
 */
#include "app/Sources/CoverageSummary.h"
#include "app/Shell/ShellText.h"

#include "app/Shell/LocalizedText.h"

namespace Ferrowind::CoverageSummary {

using ContextCore::AIContextCoverage;
using ContextCore::EvidenceQuality;

namespace {

QString plain(std::int64_t value)
{
    // QString::number follows no locale, so 12000 reads "12000" for every user.
    return QString::number(static_cast<qlonglong>(value));
}

} // namespace

QString coverageWord(const AIContextCoverage& coverage)
{
    return coverage.isPartial() ? QStringLiteral("Partial") : QStringLiteral("Complete");
}

std::vector<CoverageFact> facts(
    std::int64_t physicalSkills, std::int64_t exposures, const AIContextCoverage& coverage, std::int64_t projectCount)
{
    // The order is the layout: CoverageView places the tiles by index, four to a row, so
    // "Coverage" ends the first row and "Roots" the second.
    return {
        {plain(physicalSkills), QStringLiteral("Physical skills")},
        {plain(exposures), QStringLiteral("Exposures")},
        {plain(coverage.visitedEntries), QStringLiteral("Visited entries")},
        {coverageWord(coverage), QStringLiteral("Coverage")},
        {plain(projectCount), QStringLiteral("Projects")},
        {plain(coverage.unreadableCount), QStringLiteral("Unreadable")},
        {plain(coverage.skippedLinks), QStringLiteral("Links skipped")},
        {plain(static_cast<std::int64_t>(coverage.roots.size())), QStringLiteral("Roots")},
    };
}

QStringList noteLines(const AIContextCoverage& coverage)
{
    QStringList lines;
    // Notes quote outside paths.
    for (const std::string& note : coverage.notes)
        lines.push_back(displayName(note));
    // With neither notes nor reasons the list stays empty, and the view then shows its own line
    // saying that no limits were reported.
    for (const std::string& reason : coverage.limitReasons())
        lines.push_back(fromUtf8(reason));
    return lines;
}

std::vector<RuntimeEvidenceBoundary> evidenceBoundaries()
{
    // The ratings are constants, not results of a scan, so a change in what a runtime reports has
    // to be entered here by hand.
    return {
        {QStringLiteral("Codex"), QStringLiteral("Prometheus aggregates + Tempo sessions + named skill injection"),
            EvidenceQuality::measured},
        {QStringLiteral("Claude"),
            QStringLiteral("OTEL metrics when routed to the collector; tool/API events not yet verified"),
            EvidenceQuality::partial},
        {QStringLiteral("Cursor"), QStringLiteral("Skills and rules discovered; run telemetry unavailable"),
            EvidenceQuality::partial},
        {QStringLiteral("Devin"), QStringLiteral("Indexed local usage history; live OTEL unavailable"),
            EvidenceQuality::partial},
        {QStringLiteral("Grok"), QStringLiteral("Local skill exposure only"), EvidenceQuality::partial},
    };
}

QString statusSymbol(bool isLoading, bool hasReport)
{
    // Loading is tested first, so a rescan shows the arrows even while an earlier report is
    // present.
    if (isLoading)
        return QStringLiteral("arrow.triangle.2.circlepath");
    return hasReport ? QStringLiteral("checkmark.circle") : QStringLiteral("questionmark.circle");
}

} // namespace Ferrowind::CoverageSummary
