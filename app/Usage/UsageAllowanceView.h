#pragma once

#include "ContextCore/Allowance/ProviderQuotaReceipt.h"
#include "ContextCore/Support/ISO8601.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindModel;
class Panel;
class SessionTimeVisibility;
class SwitchToggle;

// The allowance panel: per provider (codex, claude, grok) what the provider last said is left, with
// its state word and freshness, the focal window, pace and reset, the further details; unread rows
// for the others; "check all"; and the opt-in to automatic checks while the panel is on view.
// Everything shown is recomputed from the model; the panel keeps only its visibility probe, its
// timers and which "source & details" sections are open.
class UsageAllowanceView : public QWidget {
    Q_OBJECT
public:
    // `stacked`: the compact card and figure; `sideBySide`: focal figure and details side by side.
    UsageAllowanceView(FerrowindModel* model, bool stacked, bool sideBySide, QWidget* parent = nullptr);

    // The desk passes new flags when its width changes.
    void setLayoutFlags(bool stacked, bool sideBySide);
    bool isStacked() const { return stacked_; }
    bool isSideBySide() const { return sideBySide_; }

    SessionTimeVisibility* visibility() const { return visibility_; }
    SwitchToggle* autoCheckSwitch() const { return switch_; }
    // The application's state as the automatic checks see it; the application's state changes
    // arrive here, and tests drive it directly.
    void applyApplicationState(Qt::ApplicationState state);
    bool isApplicationActive() const { return active_; }
    // The automatic-check loop runs while the opt-in is on, the application active and the panel shown.
    bool isAutoCheckLoopRunning() const { return loop_.isActive(); }
    // What the 60-second timeline does: redraws each reading's state word and freshness line.
    void redrawTimeline();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct ReadingHeader {
        QString provider;
        QPointer<QLabel> state;
        QPointer<QLabel> freshness;
    };

    void rebuild();
    void refreshCheckAll();
    void updateLoop();
    void autoCheck();
    QWidget* providerReading(const QString& provider, ContextCore::Instant now);
    QWidget* focal(const ContextCore::ProviderQuotaStatus& status, ContextCore::Instant now) const;

    FerrowindModel* model_;
    bool stacked_;
    bool sideBySide_;
    bool active_;
    bool loopKey_ = false;
    SessionTimeVisibility* visibility_;
    QStackedWidget* checkAll_;
    Panel* card_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    QVBoxLayout* cardHost_;
    SwitchToggle* switch_;
    QTimer loop_;
    QTimer timeline_;
    std::vector<ReadingHeader> headers_;
    std::map<QString, bool> detailsOpen_;
};

} // namespace Ferrowind
