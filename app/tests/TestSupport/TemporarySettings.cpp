/*
 * Redirects QSettings into a temporary folder for the whole process. Names and paths are set
 * before the first QSettings object is made, because the default constructor uses those names and
 * setPath does not affect existing objects.
 */
#include "app/tests/TestSupport/TemporarySettings.h"

#include <QCoreApplication>
#include <QSettings>

namespace Ferrowind::Testing {

TemporarySettings::TemporarySettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("FerrowindTests"));
    QCoreApplication::setApplicationName(QStringLiteral("FerrowindTests"));
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, folder.path());
        QSettings::setPath(format, QSettings::SystemScope, folder.path() + QStringLiteral("/system"));
    }
    clear();
}

void TemporarySettings::clear()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

} // namespace Ferrowind::Testing
