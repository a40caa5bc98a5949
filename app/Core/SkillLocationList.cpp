#include "app/Core/SkillLocationList.h"

#include <QSettings>
#include <QVariant>

namespace Ferrowind {

QStringList SkillLocationList::read()
{
    const QVariant value = QSettings().value(QString::fromLatin1(key));
    // An INI file gives a one-entry list back as a plain string; toStringList() takes both. Other
    // kinds (a number, a map) are no list of paths.
    const int type = value.typeId();
    if (type != QMetaType::QString && type != QMetaType::QStringList && type != QMetaType::QVariantList)
        return {};
    if (type == QMetaType::QVariantList) {
        for (const QVariant& entry : value.toList()) {
            if (entry.typeId() != QMetaType::QString)
                return {};
        }
    }
    return value.toStringList();
}

bool SkillLocationList::remember(const QString& path)
{
    QStringList roots = read();
    if (roots.contains(path))
        return false;
    roots.append(path);
    QSettings().setValue(QString::fromLatin1(key), roots);
    return true;
}

void SkillLocationList::forget(const QString& path)
{
    QStringList roots = read();
    roots.removeAll(path);
    QSettings().setValue(QString::fromLatin1(key), roots);
}

} // namespace Ferrowind
