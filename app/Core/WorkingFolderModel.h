#pragma once

#include <QObject>
#include <QString>

namespace Ferrowind {

// The working folder the skill, memory, plugin and diagnostics screens share, kept in the stored
// setting "skillWorkingFolder": empty means no chosen folder. Screens that set it here notify the
// others that are open; the value is read from the setting on every call, so a screen that writes
// the setting directly is still seen by the next reader. Confined to the main thread.
class WorkingFolderModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* skillWorkingFolderKey = "skillWorkingFolder";

    explicit WorkingFolderModel(QObject* parent = nullptr);

    QString skillWorkingFolder() const;
    // Stores the setting and notifies only when the value changed.
    void setSkillWorkingFolder(const QString& value);

signals:
    void skillWorkingFolderChanged();
};

} // namespace Ferrowind
