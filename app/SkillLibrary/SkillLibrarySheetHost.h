#pragma once

#include "ContextCore/Skills/SkillRecord.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace Ferrowind {

class SkillCreateSheet;
class SkillLibraryState;
class SkillLocationsSheet;
class SkillShareSheet;

// Opens and closes the library's create, share and locations sheets as the state's flags say, and
// holds the library's handlers for what they hand back. The handlers need no widget.
class SkillLibrarySheetHost : public QObject {
    Q_OBJECT
public:
    // The sheets open over `window`.
    SkillLibrarySheetHost(SkillLibraryState& state, QWidget* window);
    ~SkillLibrarySheetHost() override;

    // Follows `showCreate`, `sharingSkill` and `showLocations`.
    void refresh();

    // The open sheets (null when closed).
    SkillCreateSheet* createSheet() const;
    SkillShareSheet* shareSheet() const;
    SkillLocationsSheet* locationsSheet() const;

    // The create sheet's handler: closes the sheet, remembers the parent as a skill location (also
    // when the manager then refuses) and prepares the creation.
    static bool createSkill(SkillLibraryState& state, const std::filesystem::path& parent, const QString& name,
        const std::string& document);
    // The share sheet's handler: closes the sheet, adds the project to the discovery folders unless
    // it is there, remembers the agent's skills directory and prepares the link to the skill.
    static bool shareSkill(SkillLibraryState& state, const ContextCore::SkillRecord& skill,
        const std::filesystem::path& destination, const std::optional<std::filesystem::path>& project);
    // The locations sheet's "stop scanning": forgets every copy of the folder, then rescans.
    static void stopScanning(SkillLibraryState& state, const QString& folder);

private:
    SkillLibraryState& state_;
    QWidget* window_;
    QPointer<SkillCreateSheet> create_;
    QPointer<SkillShareSheet> share_;
    // The skill the open share sheet was made for.
    std::string shareID_;
    QPointer<SkillLocationsSheet> locations_;
};

} // namespace Ferrowind
