#pragma once

#include <QString>

#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace Ferrowind {

// The confirmation that guards quitting while work runs.
namespace FerrowindQuitReview {

// The alert asked when work is running: "Quit <appName>?", the work's sentence followed by
// " Quitting now may interrupt it.", "Keep Running" (the default) and "Quit Anyway".
std::unique_ptr<QMessageBox> makeAlert(const QString& appName, const QString& activeWork, QWidget* parent = nullptr);

// True to quit now: at once when nothing runs, otherwise only when "Quit Anyway" is chosen in the
// modal alert. Main thread; blocks in the alert.
bool shouldQuit(const QString& appName, const std::optional<QString>& activeWork, QWidget* parent = nullptr);

} // namespace FerrowindQuitReview

} // namespace Ferrowind
