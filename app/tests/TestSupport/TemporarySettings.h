#pragma once

#include <QTemporaryDir>

namespace Ferrowind::Testing {

// Points every default-constructed QSettings of the process at a fresh temporary folder, so tests
// never read or write the real configuration. Call clear() between cases.
class TemporarySettings {
public:
    TemporarySettings();
    void clear();
    QString path() const { return folder.path(); }

private:
    QTemporaryDir folder;
};

} // namespace Ferrowind::Testing
