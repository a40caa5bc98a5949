#pragma once

#include "app/Shell/FileManagerReveal.h"
#include "app/Shell/SheetDialog.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class SkillLibraryState;

// Where skills are looked for: what cut the last scan short, its unreadable locations and skipped
// links, every root it covered, and the skill folders the user added, each with "stop scanning".
// It keeps no state of its own: the scan part follows the model's catalog and the added folders
// follow the stored setting, both read again whenever either changes.
class SkillLocationsSheet : public SheetDialog {
    Q_OBJECT
public:
    // "add skill location…": asks for a folder, stores it and rescans.
    using AddLocation = std::function<void()>;
    // "stop scanning": forgets the folder and rescans.
    using StopScanning = std::function<void(const QString& folder)>;

    SkillLocationsSheet(
        SkillLibraryState& state, AddLocation addLocation, StopScanning stopScanning, QWidget* parent = nullptr);

    // Reads the catalog and the stored folders again.
    void rebuild();
    // For tests: the file manager behind the path rows' reveal buttons.
    void setRevealBackend(FileManagerReveal::Backend backend) { revealBackend_ = std::move(backend); }

    // What a test reads and drives, in the order shown.
    QStringList limitReasonTexts() const;
    // Empty without a catalog.
    QString countsText() const;
    QStringList scannedRootTexts() const;
    QStringList addedFolderTexts() const;
    std::vector<QAbstractButton*> stopButtons() const;
    QWidget* divider() const { return divider_; }
    QWidget* addedHeading() const { return heading_; }
    QAbstractButton* addButton() const { return add_; }
    QAbstractButton* doneButton() const { return done_; }

private:
    void reveal(const QString& path) const;

    SkillLibraryState& state_;
    AddLocation addLocation_;
    StopScanning stopScanning_;
    std::optional<FileManagerReveal::Backend> revealBackend_;
    QVBoxLayout* column_;
    QWidget* divider_ = nullptr;
    QWidget* heading_ = nullptr;
    QAbstractButton* add_;
    QAbstractButton* done_;
};

} // namespace Ferrowind
