#pragma once

#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <QObject>

#include <memory>

namespace Ferrowind::Testing {

// The base of a Qt Test case over the model and its screens: its settings live in a temporary
// folder, emptied before every test function, and the default locale is US English so texts,
// numbers and dates read the same on every machine. HOME points at an empty fake home, so work the
// model starts by itself (the configuration audit of a refresh) never reads the real one. Qt Test runs these slots for
// the derived case; a case that needs more set-up calls them from its own.
class SettingsTestCase : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> emptyHome;

protected slots:
    void initTestCase();
    void init();
};

} // namespace Ferrowind::Testing
