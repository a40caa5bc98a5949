#pragma once

#include "app/Core/FerrowindNavigation.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace Ferrowind {

class FerrowindModel;
class PolicyLedgerView;
class ScreenHeader;
class SkillsModePicker;

// The skills section: shows exactly one screen, chosen by the model's skills mode. The plugin,
// cleanup and library screens fill the section alone and come from factories (their folders are
// not this one's); "Agent policies" and "Redundancy review" share a frame drawn here: a scrolling
// column with the screen header, the mode picker and the inventory time above the mode's content.
// A screen is made when its mode is entered and discarded when another is chosen.
class SkillsLedgerView : public QWidget {
    Q_OBJECT
public:
    struct Screens {
        std::function<QWidget*()> plugins;
        std::function<QWidget*()> cleanup;
        std::function<QWidget*()> library;
        // The redundancy review inside the frame, given the compact flag.
        std::function<QWidget*(bool compact)> redundancy;
    };

    // A mode without a factory shows a pending screen that carries the mode picker.
    SkillsLedgerView(FerrowindModel& model, Screens screens, QWidget* parent = nullptr);

    // The section's screen for a mode that is not part of the application yet: the shell's pending
    // screen with the mode picker, so that every mode stays reachable.
    static QWidget* pendingScreen(FerrowindModel& model, SkillsMode mode);

    // The parts a test drives or reads.
    QWidget* screen() const;
    // The frame's parts; null outside the ledger and redundancy modes.
    QScrollArea* frameScroll() const;
    ScreenHeader* header() const;
    SkillsModePicker* modePicker() const;
    QLabel* inventoryTimestamp() const;
    PolicyLedgerView* ledger() const;
    bool isCompact() const { return compact_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMode();
    QWidget* makeFrame();
    void refreshHeader();
    void refreshTimestamp();

    FerrowindModel& model_;
    Screens screens_;
    SkillsMode shownMode_;
    bool compact_ = true;
    QVBoxLayout* layout_;
    QPointer<QWidget> screen_;
    QPointer<QScrollArea> scroll_;
    QPointer<QVBoxLayout> frameColumn_;
    QPointer<ScreenHeader> header_;
    QPointer<SkillsModePicker> picker_;
    QPointer<QLabel> timestamp_;
    QPointer<PolicyLedgerView> ledger_;
    // The mode's content inside the frame: the ledger or the redundancy review.
    QPointer<QWidget> content_;
};

} // namespace Ferrowind
