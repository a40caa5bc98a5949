#pragma once

#include "app/Shell/Panel.h"
#include "app/Telemetry/TelemetryFormat.h"
#include "app/Telemetry/TelemetryPanelState.h"

#include <QList>

class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class EvidenceBadge;
class FerrowindButton;

// The bar under a breakdown item: a track with a fill at `fraction` of its width, clamped into 0 to 1.
class BreakdownBar : public QWidget {
    Q_OBJECT
public:
    explicit BreakdownBar(double fraction, QWidget* parent = nullptr);
    double fraction() const { return fraction_; }
    // The fill's width at the bar's current width.
    double fillWidth() const { return fraction_ * width(); }
    QSize sizeHint() const override { return {40, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
};

// One telemetry breakdown section as a card: its title, note and badge, and a row per item with its
// value and a bar scaled to the section's largest value. Six items until unfolded, then twenty.
class BreakdownPanel : public Panel {
    Q_OBJECT
public:
    static constexpr int foldedCount = 6;
    static constexpr int unfoldedCount = 20;

    // `state` is the host's and outlives the panel; none keeps the state in the panel.
    explicit BreakdownPanel(ContextCore::TelemetryBreakdownSection section, TelemetryPanelState* state = nullptr,
        QWidget* parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    int visibleCount() const;
    // The largest value of all items, never below 1.
    double maximum() const;
    EvidenceBadge* badge() const { return badge_; }
    FerrowindButton* foldButton() const { return fold_; }
    QLabel* emptyLabel() const { return empty_; }
    QList<BreakdownBar*> bars() const { return bars_; }
    QList<QLabel*> valueLabels() const { return values_; }

    static QString foldTitle(int count, bool expanded);

private:
    void rebuild();

    ContextCore::TelemetryBreakdownSection section_;
    TelemetryPanelState ownState_;
    TelemetryPanelState* state_;
    QVBoxLayout* items_ = nullptr;
    EvidenceBadge* badge_ = nullptr;
    FerrowindButton* fold_ = nullptr;
    QLabel* empty_ = nullptr;
    QList<BreakdownBar*> bars_;
    QList<QLabel*> values_;
};

} // namespace Ferrowind
