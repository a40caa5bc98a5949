/*
 * Reduces the stored folders and a scan's coverage to plain strings and lists for display, keeping
 * no state between calls.
 */
#include "app/SkillLibrary/SkillLocationsSheetRules.h"

#include <algorithm>

namespace Ferrowind::SkillLocationsSheetRules {

QStringList lines(const QStringList& stored)
{
    // The search in the result keeps the first of equal texts in its place: b, a, b gives b, a.
    QStringList distinct;
    for (const QString& folder : stored) {
        if (!distinct.contains(folder))
            distinct.append(folder);
    }
    return distinct;
}

QStringList scannedRoots(const ContextCore::AIContextCoverage& coverage)
{
    std::vector<std::string> roots = coverage.roots;
    // Plain comparison of the stored bytes.
    std::ranges::sort(roots);
    // unique drops only neighbouring repeats, so the sort must come first: b, a, b is sorted to a,
    // b, b and leaves a, b.
    const auto repeats = std::ranges::unique(roots);
    roots.erase(repeats.begin(), repeats.end());
    QStringList result;
    for (const std::string& root : roots)
        result.append(QString::fromStdString(root));
    return result;
}

QString countsLine(const ContextCore::AIContextCoverage& coverage)
{
    return QString::number(coverage.unreadableCount) + QStringLiteral(" unreadable locations \u00B7 ")
        + QString::number(coverage.skippedLinks) + QStringLiteral(" skipped links");
}

QStringList limitReasons(const std::optional<ContextCore::AIContextCoverage>& coverage)
{
    QStringList reasons;
    if (!coverage)
        return reasons;
    for (const std::string& reason : coverage->limitReasons())
        reasons.append(QString::fromStdString(reason));
    return reasons;
}

} // namespace Ferrowind::SkillLocationsSheetRules
