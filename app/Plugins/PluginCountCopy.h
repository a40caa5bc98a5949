#pragma once

#include "ContextCore/Plugins/PluginInventorySnapshot.h"

#include <QString>

namespace Ferrowind {

// The plural-aware count sentences of the plugins screen's summary and the plugin inspector.
// Counts are written in plain decimal, never grouped; a count of 0 reads in the plural.
namespace PluginCountCopy {

// "1 plugin found · 2 cached versions".
QString summary(const ContextCore::PluginInventorySnapshot& snapshot);
// "1 plugin has multiple versions · 0 versions are not referenced by the checked Claude registry".
QString references(const ContextCore::PluginInventorySnapshot& snapshot);
// "1 unique skill directory name across cached versions. Files and declared components do not
// prove runtime activation."
QString capabilities(int count);

// "3 plugins", "1 plugin": a number and a noun that takes a final "s" unless the number is 1.
QString counted(qint64 count, const QString& noun);

} // namespace PluginCountCopy

} // namespace Ferrowind
