#pragma once

#include <QObject>
#include <QString>

namespace Ferrowind {

// The working folder the skill, memory, plugin and diagnostics screens share, kept in the stored
// setting "skillWorkingFolder": empty means no chosen folder. Screens read and write it here so a
// folder chosen on one screen reaches the others that are open. Confined to the main thread.
class WorkingFolderModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* skillWorkingFolderKey = "skillWorkingFolder";

    // Reads the stored setting; writes none.
    explicit WorkingFolderModel(QObject* parent = nullptr);

    QString skillWorkingFolder() const { return skillWorkingFolder_; }
    // Stores the setting and notifies only when the value changed.
    void setSkillWorkingFolder(const QString& value);

signals:
    void skillWorkingFolderChanged();

private:
    QString skillWorkingFolder_;
};

} // namespace Ferrowind
