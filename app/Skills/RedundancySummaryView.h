#pragma once

#include "ContextCore/Analysis/SkillRedundancyFinding.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace Ferrowind {

// The six figures of the redundancy analysis, as a grid of cards (the full form) or one line of
// small facts (the compact form). Without a summary every count is 0 and the bytes "Zero KB".
class RedundancySummaryView : public QWidget {
    Q_OBJECT
public:
    struct Figure {
        QString value;
        QString label;
        QString detail;
        QString compactLabel;
        QColor color;
        friend bool operator==(const Figure&, const Figure&) = default;
    };

    RedundancySummaryView(bool compact, QWidget* parent = nullptr);
    void setSummary(const std::optional<ContextCore::SkillRedundancySummary>& summary);
    bool isCompact() const { return compact_; }
    // The value labels, in display order.
    QList<QLabel*> valueLabels() const { return values_; }

    // The six figures in display order, counts grouped by the locale.
    static QList<Figure> figures(const std::optional<ContextCore::SkillRedundancySummary>& summary);

private:
    QWidget* card(const Figure& figure);
    QWidget* fact(const Figure& figure);

    bool compact_;
    QList<QLabel*> values_;
};

} // namespace Ferrowind
