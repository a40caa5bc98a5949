#pragma once

#include "app/Shell/Panel.h"

class QLabel;

namespace Ferrowind {

class LineLimitedLabel;

// The first section of the redundancy review: what its evidence proves and what it does not, with
// the "READ-ONLY" badge beside it when the width allows.
class RedundancyTruthBanner : public Panel {
    Q_OBJECT
public:
    explicit RedundancyTruthBanner(bool compact, QWidget* parent = nullptr);

    // The parts a test reads.
    QWidget* badge() const { return badge_; }
    LineLimitedLabel* explanation() const { return explanation_; }
    bool showsBadge() const;

    static QString explanationText();
    // Below this content width the badge leaves: the explanation keeps the room.
    static constexpr int badgeWidthThreshold = 520;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);

    QWidget* badge_ = nullptr;
    LineLimitedLabel* explanation_ = nullptr;
    bool wide_ = true;
};

} // namespace Ferrowind
