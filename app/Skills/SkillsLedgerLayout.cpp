/*
 * Turns a size, a compact flag, a filter, a count or a runtime into the measures and texts of the
 * skills section. The functions keep no state, so a caller has to ask again whenever its input
 * changes.
 */
#include "app/Skills/SkillsLedgerLayout.h"

#include <QDateTime>

namespace Ferrowind::SkillsLedgerLayout {

bool isCompact(QSize area)
{
    // One short side is enough: 1200 by 700 is compact, while exactly 850 by 720 is not.
    return area.height() < 720 || area.width() < 850;
}

int framePadding(bool compact)
{
    return compact ? 18 : 28;
}

int frameSpacing(bool compact)
{
    return compact ? 11 : 16;
}

SkillFilter toggledFilter(SkillFilter current, SkillFilter pressed)
{
    return current == pressed ? SkillFilter::all : pressed;
}

QString agentName(ContextCore::AgentRuntime runtime)
{
    return displayText(runtime);
}

QString ledgerTitle(ContextCore::AgentRuntime runtime)
{
    return QStringLiteral("Can %1 use these skills?").arg(agentName(runtime));
}

QString ledgerSubtitle(ContextCore::AgentRuntime runtime)
{
    return QStringLiteral("See what %1 may load automatically, what you invoke manually, and what it cannot "
                          "discover.")
        .arg(agentName(runtime));
}

QString matchCount(std::size_t count, ContextCore::AgentRuntime runtime)
{
    // QString::number ignores the locale, so 1234 stays "1234" here while reviewLinkText groups
    // it.
    return QString::number(count) + QStringLiteral(" matching · ") + agentName(runtime);
}

QString reviewLinkText(int reviewCount, const QLocale& locale)
{
    return QStringLiteral("Review ") + locale.toString(reviewCount)
        + QStringLiteral(" evidence-backed skill opportunities");
}

QString inventoryTimestamp(const QDateTime& generatedAt, const QLocale& locale)
{
    // The conversion comes first because time() drops the zone.
    return QStringLiteral("Inventory ") + locale.toString(generatedAt.toLocalTime().time(), QLocale::ShortFormat);
}

} // namespace Ferrowind::SkillsLedgerLayout
