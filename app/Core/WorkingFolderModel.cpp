/*
 * Keeps one shared folder in QSettings without a cached copy: the setter compares with the stored
 * value and writes before it signals, so a slot that reads back sees the new folder.
 */
#include "app/Core/WorkingFolderModel.h"

#include <QSettings>

namespace Ferrowind {

WorkingFolderModel::WorkingFolderModel(QObject* parent)
    : QObject(parent)
{
}

QString WorkingFolderModel::skillWorkingFolder() const
{
    return QSettings().value(QString::fromLatin1(skillWorkingFolderKey)).toString();
}

void WorkingFolderModel::setSkillWorkingFolder(const QString& value)
{
    if (value == skillWorkingFolder())
        return;
    QSettings().setValue(QString::fromLatin1(skillWorkingFolderKey), value);
    emit skillWorkingFolderChanged();
}

} // namespace Ferrowind

#include "moc_WorkingFolderModel.cpp"
