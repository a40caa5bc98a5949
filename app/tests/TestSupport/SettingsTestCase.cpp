/*
 * Prepares the process-wide state a settings-based test case relies on: HOME and the locale are
 * set once per case, while stored settings are cleared before each test function.
 */
#include "app/tests/TestSupport/SettingsTestCase.h"

#include <QFile>
#include <QLocale>

namespace Ferrowind::Testing {

void SettingsTestCase::initTestCase()
{
    settings = std::make_unique<TemporarySettings>();
    emptyHome = std::make_unique<ContextCore::Testing::FakeHome>();
    qputenv("HOME", QFile::encodeName(QString::fromStdString(emptyHome->path().string())));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void SettingsTestCase::init()
{
    settings->clear();
}

} // namespace Ferrowind::Testing

#include "moc_SettingsTestCase.cpp"
