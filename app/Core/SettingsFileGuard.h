#pragma once

#include <QString>
#include <QtGlobal>

// The application's own settings file is read by Qt whole and without a deadline: a FIFO there
// hangs start-up, a huge (even sparse) file exhausts memory. It is checked before anything reads it.
namespace Ferrowind::SettingsFileGuard {

// Larger settings files are not read; real ones are a few kilobytes.
inline constexpr qint64 maximumBytes = 1024 * 1024;

// True when Qt may read the file at `path`: nothing there, or a regular file (links followed)
// within the bound.
bool isReadable(const QString& path);

// The first of the user settings files Qt would read for this organisation and application under
// `configFolder` that is not readable; empty when all are.
QString unreadableSettingsFile(const QString& configFolder, const QString& organization, const QString& application);

// Call once the application's names are set, before any QSettings exists. When a settings file is
// not readable, this run keeps its settings in an empty private folder instead (the defaults; the
// file itself is left alone) and one warning names the file. False then.
bool useReadableSettings();

} // namespace Ferrowind::SettingsFileGuard
