#include "app/tests/TestSupport/SettingsTestCase.h"

#include <QLocale>

namespace Ferrowind::Testing {

void SettingsTestCase::initTestCase()
{
    settings = std::make_unique<TemporarySettings>();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void SettingsTestCase::init()
{
    settings->clear();
}

} // namespace Ferrowind::Testing
