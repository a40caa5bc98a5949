/*
 * Runs Qt's folder dialog and turns its answer into an optional path, an empty string meaning no
 * choice.
 */
#include "app/Shell/FolderChoice.h"

#include <QFileDialog>

namespace Ferrowind {

std::optional<std::filesystem::path> chooseExistingFolder(QWidget* parent, const QString& message)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, message);
    if (folder.isEmpty())
        return std::nullopt;
    return std::filesystem::path(folder.toStdString());
}

} // namespace Ferrowind
