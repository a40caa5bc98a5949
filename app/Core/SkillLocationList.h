#pragma once

#include "app/Core/NavigationModel.h"

#include <QString>
#include <QStringList>

namespace Ferrowind {

// The skill locations the user added, kept in the stored setting "ferrowindSkillRoots": absolute
// folder paths in the order they were added. Discovery scans them as extra skill roots. Paths are
// compared as exact strings, so the same folder spelled two ways is stored twice.
class SkillLocationList {
public:
    static constexpr const char* key = NavigationModel::skillRootsKey;

    // The stored list; a missing key or a value that is no list of strings reads as empty.
    static QStringList read();
    // Appends the path and writes the whole list back unless an entry is exactly the same string;
    // true when it was appended.
    static bool remember(const QString& path);
    // Removes every entry exactly equal to the path and writes the list back; an empty list is
    // written too, so the key stays, holding no folder.
    static void forget(const QString& path);
};

} // namespace Ferrowind
