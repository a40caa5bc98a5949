#pragma once

#include "ContextCore/Usage/UsageDashboardProjection.h"
#include "ContextCore/Usage/UsageHistoryProjection.h"
#include "QuillonUI/Dashboard/QNStackedBarChart.h"

#include <QColor>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPushButton>
#include <QVBoxLayout>

class QLabel;

namespace Ferrowind {

class FerrowindModel;
class UsageSectionTitle;

// The "history" section of the usage desk: local token and cost history across agents as stacked bars
// of at most five series, with the range, scale, group and metric menus, the agent filter, a legend,
// a period picker, the ranked breakdown and its notes. Reads the model's usage part and writes only
// its history choices; the inspected period and the breakdown's fold-out are the view's own and start
// empty and folded.
class UnifiedUsageHistoryView : public QWidget {
    Q_OBJECT
public:
    explicit UnifiedUsageHistoryView(FerrowindModel* model, QWidget* parent = nullptr);

    // The period inspected in the chart and breakdown; none means the whole range.
    const std::optional<QString>& selectedPeriod() const { return selectedPeriod_; }
    void setSelectedPeriod(const std::optional<QString>& period);
    bool showAllBreakdown() const { return showAllBreakdown_; }
    void setShowAllBreakdown(bool value);

    // The agent filter's press: the new set of history agents for `agent` pressed among `offered`
    // while `current` is chosen. The empty set means every agent; switching off the last one or
    // switching on the last missing one both end there.
    static std::set<std::string> toggled(
        const std::string& agent, const std::vector<std::string>& offered, const std::set<std::string>& current);
    void toggle(const std::string& agent, const std::vector<std::string>& offered);

    // Series colour by position: mint, blue, amber, muted, then coral for the fifth and later.
    static QColor tone(qsizetype position);
    // The one number text of the section: US-dollar amounts under the cost metric, otherwise a
    // whole number below 1000 and one decimal with "K", "M" or "B" above (a point, never grouped).
    static QString format(double value, ContextCore::UsageChartMetric metric, const QLocale& locale = QLocale());
    // The header's sentence for a grouping.
    static QString detail(ContextCore::UsageHistoryGrouping grouping);

    // The ranked breakdown of the inspected period, or of the range when the period is none or no
    // longer among the buckets: every series with a positive value, largest first, ties by id.
    struct BreakdownRow {
        ContextCore::UsageHistorySeries series;
        double value = 0;
        friend bool operator==(const BreakdownRow&, const BreakdownRow&) = default;
    };
    struct Breakdown {
        std::optional<std::string> period; // the matched bucket
        double total = 0;
        std::vector<BreakdownRow> rows;
        friend bool operator==(const Breakdown&, const Breakdown&) = default;
    };
    static Breakdown breakdown(
        const ContextCore::UsageHistoryProjection& projection, const std::optional<QString>& selectedPeriod);

    // The height the section needs at its current width: its content wraps and stacks when narrow.
    QSize sizeHint() const override;

    // The chart of the current drawing, none without data.
    QuillonUI::QNStackedBarChart* chart() const { return chart_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void scheduleRebuild();
    void updateRefresh();
    void rebuildBreakdown();
    void clearSelection();
    QWidget* makeControls(bool stacked);
    QWidget* makeAgentFilter(const std::vector<std::string>& agents);
    QWidget* makeLegend(const ContextCore::UsageHistoryProjection& projection);
    QWidget* makeChart(const ContextCore::UsageHistoryProjection& projection);
    QString formatted(double value) const;

    FerrowindModel* model_;
    std::optional<QString> selectedPeriod_;
    bool showAllBreakdown_ = false;
    // A period picked by a click or the menu stays when the pointer leaves the chart.
    bool pinned_ = false;
    bool rebuildPending_ = false;

    UsageSectionTitle* title_;
    QPushButton* refresh_;
    QVBoxLayout* content_;
    std::optional<ContextCore::UsageHistoryProjection> projection_;
    QPointer<QuillonUI::QNStackedBarChart> chart_;
    QPointer<QVBoxLayout> breakdown_;
    QPointer<QPushButton> periodMenu_;
};

} // namespace Ferrowind
