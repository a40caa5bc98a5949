/*
 * Gathers folders from the last discovery report, the stored skill locations and the working
 * folder, in that order. Duplicates stay in the list and no path is checked for existence; without
 * a report the other two sources still count.
 */
#include "app/Core/SkillChangeFolders.h"

#include "app/Core/FerrowindModel.h"
#include "app/Core/SkillLocationList.h"

#include <QFile>

namespace Ferrowind {

std::vector<std::filesystem::path> changeableSkillFolders(const FerrowindModel& model)
{
    std::vector<std::filesystem::path> folders;
    if (const auto& report = model.context().discoveryReport()) {
        for (const std::string& root : report->coverage.roots)
            folders.emplace_back(root);
    }
    for (const QString& root : SkillLocationList::read())
        folders.emplace_back(QFile::encodeName(root).toStdString());
    if (const QString working = model.workingFolder().skillWorkingFolder(); !working.isEmpty())
        folders.emplace_back(QFile::encodeName(working).toStdString());
    return folders;
}

} // namespace Ferrowind
