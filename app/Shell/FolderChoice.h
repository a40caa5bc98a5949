#pragma once

#include <QString>

#include <filesystem>
#include <optional>

class QWidget;

namespace Ferrowind {

// Asks for an existing folder with the desktop's folder panel over `parent`, titled `message`;
// nothing when the panel is cancelled.
std::optional<std::filesystem::path> chooseExistingFolder(QWidget* parent, const QString& message);

} // namespace Ferrowind
