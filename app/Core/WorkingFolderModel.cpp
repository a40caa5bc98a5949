#include "app/Core/WorkingFolderModel.h"

#include <QSettings>

namespace Ferrowind {

WorkingFolderModel::WorkingFolderModel(QObject* parent)
    : QObject(parent)
    , skillWorkingFolder_(QSettings().value(QString::fromLatin1(skillWorkingFolderKey)).toString())
{
}

void WorkingFolderModel::setSkillWorkingFolder(const QString& value)
{
    if (value == skillWorkingFolder_)
        return;
    skillWorkingFolder_ = value;
    QSettings().setValue(QString::fromLatin1(skillWorkingFolderKey), skillWorkingFolder_);
    emit skillWorkingFolderChanged();
}

} // namespace Ferrowind
