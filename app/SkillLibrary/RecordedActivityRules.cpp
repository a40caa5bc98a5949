/*
 * Turns activity data into the panel's texts and its count, without widgets or stored state.
 * scanLine() builds on coveragePart() for each agent and leaves out those that have nothing to
 * report.
 */
#include "app/SkillLibrary/RecordedActivityRules.h"

#include "app/Core/FerrowindNavigation.h"
#include "app/Shell/LocalizedFormats.h"
#include "app/Shell/ShellText.h"

#include <QDateTime>
#include <QStringList>

#include <chrono>
#include <set>

namespace Ferrowind::RecordedActivityRules {

// Loading wins over the snapshot, so a repeat read shows the reading title too.
QString buttonTitle(bool loading, bool hasSnapshot)
{
    if (loading)
        return QStringLiteral("Reading history\u2026");
    return hasSnapshot ? QStringLiteral("Refresh history") : QStringLiteral("Read local history");
}

// Collects lower-cased names in a set, so copies of one skill count once: observed records named
// "Lint", "lint" and "Format" give 2. No records, or none observed, give 0.
int observedNameCount(const std::vector<ContextCore::SkillRecord>& records,
    const std::function<bool(const ContextCore::SkillRecord&)>& observed)
{
    std::set<QString> names;
    for (const ContextCore::SkillRecord& record : records) {
        if (observed(record))
            names.insert(fromUtf8(record.name).toLower());
    }
    return static_cast<int>(names.size());
}

QString countLine(int count)
{
    return QString::number(count)
        + QStringLiteral(" skill names have recorded activity in this view. Select one to see its agents, dates, and "
                         "evidence.");
}

std::optional<QString> coveragePart(const ContextCore::SkillActivityCoverage& coverage)
{
    // A partial read is kept even with no files, so its note is not lost: 0 files and partial
    // gives "0 files" followed by the partial note.
    if (coverage.files < 1 && !coverage.partial)
        return std::nullopt;
    QString part = displayText(coverage.runtime) + QStringLiteral(": ") + QString::number(coverage.files)
        + QStringLiteral(" files");
    if (const std::optional<std::string> days = coverage.dayRange())
        part += QStringLiteral(" (") + fromUtf8(*days) + QLatin1Char(')');
    if (coverage.partial)
        part += QStringLiteral(" \u00B7 partial (") + fromUtf8(coverage.note) + QLatin1Char(')');
    return part;
}

QString scanLine(const ContextCore::SkillActivitySnapshot& snapshot, const QLocale& locale)
{
    // QDateTime takes milliseconds from the Unix epoch, so the scan time has to be counted from
    // there; finer fractions are cut off.
    const auto milliseconds
        = std::chrono::duration_cast<std::chrono::milliseconds>(snapshot.scannedAt.time_since_epoch()).count();
    // Skipped agents add no entry, so the join leaves no doubled separators between the others.
    QStringList parts;
    for (const ContextCore::SkillActivityCoverage& coverage : snapshot.coverage) {
        if (const std::optional<QString> part = coveragePart(coverage))
            parts.push_back(*part);
    }
    return QStringLiteral("Scanned ")
        + LocalizedFormats::abbreviatedDateTime(QDateTime::fromMSecsSinceEpoch(milliseconds), locale)
        + QStringLiteral(" \u00B7 ") + parts.join(QStringLiteral("  \u00B7  "));
}

} // namespace Ferrowind::RecordedActivityRules
