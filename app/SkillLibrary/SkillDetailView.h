#pragma once

#include "app/Shell/ContextModeToggle.h"
#include "app/Shell/FileManagerReveal.h"
#include "app/Shell/Panel.h"

#include "ContextCore/Skills/SkillRecord.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace Ferrowind {

class SkillLibraryState;

// The inspector of the selected skill: the head (back to the guide, name and star, description,
// tab picker) and the picked tab. Everything it changes goes through SkillLibraryState; it is
// rebuilt when the record, the tab or what the head and the Overview show changes, never for a
// keystroke in the tags field.
class SkillDetailView : public Panel {
    Q_OBJECT
public:
    static constexpr int padding = 18;
    // The tabs' blocks that other parts build; each gets the record and the column's inner width.
    using Block = std::function<QWidget*(const ContextCore::SkillRecord&, int width)>;
    struct Blocks {
        Block activity;
        Block actions;
        Block content;
        Block access;
    };

    explicit SkillDetailView(SkillLibraryState& state, QWidget* parent = nullptr);

    void setBlocks(Blocks blocks);
    // The width the texts wrap at; the panel is this plus its padding.
    void setInnerWidth(int width);
    // Shows the record (none hides the panel).
    void showRecord(const ContextCore::SkillRecord* record);
    // For tests: the file manager behind "Show in File Manager" (no D-Bus session there).
    void setRevealBackend(FileManagerReveal::Backend backend) { revealBackend_ = std::move(backend); }

    // One path row: the path with the home folder as "~" and a button that shows it in the file
    // manager.
    static QWidget* pathRow(const QString& path, int width, std::function<void(const QString&)> reveal);

    // The parts a test drives or reads (null when not shown).
    QAbstractButton* favoriteButton() const { return favorite_; }
    // The skill's name at the top, a heading that takes focus when the user asks to inspect.
    QLabel* title() const { return title_; }
    // Moves focus to the title and scrolls it into view.
    void focusTitle();
    ContextModeToggleView* tabPicker() const { return tabs_; }
    QAbstractButton* sourceButton() const { return source_; }
    QLabel* sourceLink() const { return link_; }
    QLabel* unreachedWarning() const { return warning_; }
    QAbstractButton* makeAvailableButton() const { return makeAvailable_; }
    QLineEdit* tagsField() const { return tagsField_; }
    QAbstractButton* compareCopiesButton() const { return compare_; }
    QLabel* ownershipNote() const { return note_; }
    QWidget* tabContent() const { return tabContent_; }
    std::vector<QAbstractButton*> revealButtons() const;

private:
    QString rebuildKey(const ContextCore::SkillRecord& record) const;
    void rebuild(const ContextCore::SkillRecord& record);
    QWidget* overview(const ContextCore::SkillRecord& record);
    QLabel* wrapping(const QString& text, const QFont& font, const QColor& color);
    void reveal(const QString& path) const;

    SkillLibraryState& state_;
    Blocks blocks_;
    std::optional<FileManagerReveal::Backend> revealBackend_;
    QVBoxLayout* column_;
    int innerWidth_ = 324;
    QString key_;
    std::optional<std::string> shownID_;
    // The skill whose SKILL.md the Content tab showed last, so a fresh read hands it the focus.
    std::optional<std::string> documentShownID_;

    QPointer<QAbstractButton> favorite_;
    QPointer<QLabel> title_;
    QPointer<ContextModeToggleView> tabs_;
    QPointer<QAbstractButton> source_;
    QPointer<QLabel> link_;
    QPointer<QLabel> warning_;
    QPointer<QAbstractButton> makeAvailable_;
    QPointer<QLineEdit> tagsField_;
    QPointer<QAbstractButton> compare_;
    QPointer<QLabel> note_;
    QPointer<QWidget> tabContent_;
};

} // namespace Ferrowind
