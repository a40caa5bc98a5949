/*
 * Builds the count sentences from numbers the snapshot or the caller supplies, choosing singular
 * or plural separately for each number. The functions keep no state and can be called in any
 * order.
 */
#include "app/Plugins/PluginCountCopy.h"

namespace Ferrowind::PluginCountCopy {

// Only a final "s" is ever added, so the noun must form its plural that way: 0 gives "0 plugins"
// and 1 gives "1 plugin".
QString counted(qint64 count, const QString& noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString summary(const ContextCore::PluginInventorySnapshot& snapshot)
{
    return counted(static_cast<qint64>(snapshot.entries.size()), QStringLiteral("plugin")) + QStringLiteral(" found · ")
        + QString::number(snapshot.versionCount()) + QStringLiteral(" cached ")
        + (snapshot.versionCount() == 1 ? QStringLiteral("version") : QStringLiteral("versions"));
}

// Noun and verb change together, and each half follows its own count. With 2 repeated plugins and
// 1 unreferenced version it reads "2 plugins have multiple versions · 1 version is not referenced
// by the checked Claude registry".
QString references(const ContextCore::PluginInventorySnapshot& snapshot)
{
    const int repeated = snapshot.repeatedPluginCount();
    const int unreferenced = snapshot.unreferencedVersionCount();
    return QString::number(repeated) + QLatin1Char(' ')
        + (repeated == 1 ? QStringLiteral("plugin has") : QStringLiteral("plugins have"))
        + QStringLiteral(" multiple versions · ") + QString::number(unreferenced) + QLatin1Char(' ')
        + (unreferenced == 1 ? QStringLiteral("version is") : QStringLiteral("versions are"))
        + QStringLiteral(" not referenced by the checked Claude registry");
}

// The noun sits in the middle of the sentence, after fixed words, so its form is chosen here. A
// count of 0 gives "0 unique skill directory names".
QString capabilities(int count)
{
    return QString::number(count) + QStringLiteral(" unique skill directory ")
        + (count == 1 ? QStringLiteral("name") : QStringLiteral("names"))
        + QStringLiteral(" across cached versions. Files and declared components do not prove runtime activation.");
}

} // namespace Ferrowind::PluginCountCopy
