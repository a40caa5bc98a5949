/*
 * Judges the user's settings files by their metadata alone, without opening them, and moves Qt's
 * user settings to a temporary folder when one fails the test. useReadableSettings asks
 * unreadableSettingsFile for the first bad candidate, which in turn puts each path to isReadable.
 * The redirect reaches only QSettings objects created after it, so the check has to run before the
 * first of them.
 */
#include "app/Core/SettingsFileGuard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

namespace Ferrowind::SettingsFileGuard {

bool isReadable(const QString& path)
{
    struct stat status { };
    const QByteArray native = QFile::encodeName(path);
    // A missing file or parent folder passes, as there is nothing to read; another failure, such
    // as a folder that may not be searched, counts as unreadable.
    if (::stat(native.constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return S_ISREG(status.st_mode) && status.st_size <= maximumBytes;
}

QString unreadableSettingsFile(const QString& configFolder, const QString& organization, const QString& application)
{
    // The application's file and the organisation-wide one Qt falls back to.
    for (const QString& path : {configFolder + u'/' + organization + u'/' + application + QStringLiteral(".conf"),
             configFolder + u'/' + organization + QStringLiteral(".conf")}) {
        if (!isReadable(path))
            return path;
    }
    return {};
}

bool useReadableSettings()
{
    const QString file = unreadableSettingsFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
        QCoreApplication::organizationName(), QCoreApplication::applicationName());
    if (file.isEmpty())
        return true;
    // Kept for the whole run; removed when the process ends.
    static QTemporaryDir replacement;
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, replacement.path());
    qWarning().noquote() << QStringLiteral("Settings file %1 is not a regular file of a sane size; starting with "
                                           "default settings.")
                                .arg(file);
    return false;
}

} // namespace Ferrowind::SettingsFileGuard
