/*
 * Draws the usage history section: filter controls, a stacked bar chart with its legend, a ranked
 * breakdown and notes about the data. The filters live in UsageModel: a control writes there, the
 * model's signal comes back, and scheduleRebuild() gathers such signals into one queued rebuild(),
 * which takes a new projection_ and replaces the panel's content. The inspected period, its pin
 * and the unfolded state belong to the view and pass through rebuildBreakdown() alone, so the
 * chart stays in place while the pointer moves over it. rebuild() has to renew chart_, breakdown_
 * and periodMenu_ before the breakdown is filled.
 */
#include "app/Usage/UnifiedUsageHistoryView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/AdaptiveGridLayout.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/LocalizedFormats.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/Usage/AgentToggle.h"
#include "app/Usage/ChartAndBreakdown.h"
#include "app/Usage/ControlGroupSurface.h"
#include "app/Usage/QuietChoiceMenu.h"
#include "app/Usage/Swatch.h"
#include "app/Usage/UsageSectionTitle.h"

#include "ContextCore/Support/RawValue.h"
#include "QuillonUI/Dashboard/QNStackedBarChart.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Ferrowind {

using ContextCore::UsageChartMetric;
using ContextCore::UsageChartScale;
using ContextCore::UsageHistoryGrouping;
using ContextCore::UsageHistoryProjection;
using ContextCore::UsageRange;

namespace {

constexpr double chartHeight = 190;
// Both the length of the folded list and the limit for its button: six rows show no button, seven
// do.
constexpr std::size_t foldedRows = 6;

QLabel* label(const QString& value, const QFont& font, const QColor& color, bool wraps = false)
{
    QLabel* label = makeText(value, font, color);
    label->setWordWrap(wraps);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A label on one line, shortened to the room it gets; the full text is its tooltip.
QLabel* oneLine(const QString& value, const QColor& color, Qt::TextElideMode mode)
{
    auto* line = new SelectableLabel(value);
    line->setFont(textFont(TextStyle::caption2));
    setTextColor(line, color);
    line->setElideMode(mode);
    // With no minimum width and an ignored size hint the layout may make the line narrower than
    // its text. Otherwise one long model name could force the whole section wider.
    line->setMinimumWidth(0);
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return line;
}

// Lower case because the name is used inside phrases, such as the chart's accessible name, and
// takes a plain "s" on the breakdown's button.
QString groupingName(UsageHistoryGrouping grouping)
{
    return QString::fromUtf8(ContextCore::toString(grouping)).toLower();
}

template <typename Value> QString rawTitle(Value value)
{
    return QString::fromUtf8(ContextCore::toString(value));
}

QWidget* controlDivider()
{
    auto* rule = new QWidget;
    rule->setFixedSize(1, 16);
    // A plain QWidget does not fill its background from the palette unless told to; without this
    // the rule would be invisible.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, FerrowindTheme::line());
    rule->setPalette(palette);
    return rule;
}

// The layout reparents the items to the holder, which then owns them. An item can therefore sit in
// one row only.
QWidget* row(const QList<QWidget*>& items, int spacing)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items)
        layout->addWidget(item, 0, Qt::AlignVCenter);
    return holder;
}

} // namespace

// The model must not be null and has to outlive the view: it is read here at once and again by
// each later build and control.
UnifiedUsageHistoryView::UnifiedUsageHistoryView(FerrowindModel* model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("usageHistory"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    const UsageModel& usage = model_->usage();
    title_ = new UsageSectionTitle(QStringLiteral("history"), detail(usage.usageHistoryGrouping()), header);
    headerRow->addWidget(title_, 1);
    headerRow->addSpacing(12);
    refresh_ = new FerrowindButton(QStringLiteral("refresh"));
    refresh_->setObjectName(QStringLiteral("historyRefresh"));
    connect(refresh_, &QAbstractButton::clicked, this, [this] {
        // Checked again at the click, since the button's disabled state is just a copy of the
        // model's loading flag.
        if (!model_->usage().isUsageLoading())
            model_->usage().refreshUsage(true);
    });
    headerRow->addWidget(refresh_, 0, Qt::AlignTop);
    column->addWidget(header);

    auto* panelContent = new QWidget;
    content_ = new QVBoxLayout(panelContent);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(15);
    column->addWidget(ScreenScaffold::panel(panelContent, 20));
    // Maximum makes the size hint the upper limit for the height, so spare room in the parent does
    // not stretch the section.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    // The reset rules answer changes only, not the first drawing, and at once; the content follows
    // once every field of one model change has arrived, so it is built once.
    connect(&usage, &UsageModel::usageHistoryGroupingChanged, this, [this] {
        // A new grouping brings a different set of rows, so the list folds again; the other
        // filters leave it as it was. The title sits outside content_, where rebuild() does not
        // reach, so its text is set here.
        showAllBreakdown_ = false;
        clearSelection();
        title_->detailLabel()->setText(detail(model_->usage().usageHistoryGrouping()));
        scheduleRebuild();
    });
    for (auto signal : {&UsageModel::usageMetricChanged, &UsageModel::usageRangeChanged, &UsageModel::usageScaleChanged,
             &UsageModel::usageHistoryAgentsChanged})
        connect(&usage, signal, this, [this] {
            clearSelection();
            scheduleRebuild();
        });
    // A new report keeps the inspected period. It is held as text rather than as a bar's index,
    // which could point at another period once buckets are added.
    connect(&usage, &UsageModel::usageReportChanged, this, &UnifiedUsageHistoryView::scheduleRebuild);
    connect(&usage, &UsageModel::usageErrorChanged, this, &UnifiedUsageHistoryView::scheduleRebuild);
    connect(&usage, &UsageModel::isUsageLoadingChanged, this, [this] {
        // The button follows at once, without waiting for the queued rebuild.
        updateRefresh();
        scheduleRebuild();
    });
    // The source notice speaks of Devin's read too.
    connect(&usage, &UsageModel::isDevinLoadingChanged, this, &UnifiedUsageHistoryView::scheduleRebuild);
    rebuild();
}

QSize UnifiedUsageHistoryView::sizeHint() const
{
    // Wrapped notes and the arrangement of the controls make the height depend on the width, so
    // once a width is known the hint uses the height for that width.
    QSize hint = QWidget::sizeHint();
    if (width() > 0 && hasHeightForWidth())
        hint.setHeight(heightForWidth(width()));
    return hint;
}

void UnifiedUsageHistoryView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The hint above changes with the width alone. Reporting height changes as well would ask the
    // parent for layout passes that alter nothing.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

QString UnifiedUsageHistoryView::detail(UsageHistoryGrouping grouping)
{
    if (grouping == UsageHistoryGrouping::project)
        return QStringLiteral(
            "Local history, not allowance. Projects come from agent sessions, bucketed by last activity.");
    return QStringLiteral("Local history, not allowance. Generated tokens, cache reads and estimated costs across "
                          "agents, including Devin.");
}

// Legend, bars and breakdown share colours by passing a series' position here. Positions from 4 on
// share the last colour, so 7 gives coral like 4, and a negative one counts as 0.
QColor UnifiedUsageHistoryView::tone(qsizetype position)
{
    switch (std::clamp<qsizetype>(position, 0, 4)) {
    case 0:
        return FerrowindTheme::mint();
    case 1:
        return FerrowindTheme::blue();
    case 2:
        return FerrowindTheme::amber();
    case 3:
        return FerrowindTheme::muted();
    default:
        return FerrowindTheme::coral();
    }
}

QString UnifiedUsageHistoryView::format(double value, UsageChartMetric metric, const QLocale& locale)
{
    // NaN and infinities are shown as zero, in dollars as well as in tokens.
    if (!std::isfinite(value))
        value = 0;
    if (metric == UsageChartMetric::estimatedCost)
        return LocalizedFormats::dollars(value, locale);
    // Fixed forms through fmt: a point and one decimal whatever the locale.
    if (value >= 1e9)
        return QString::fromStdString(fmt::format("{:.1f}B", value / 1e9));
    // Units are tried from the largest down: 2,500,000 fails the billion test and becomes "2.5M".
    // Testing 1000 first would give "2500.0K".
    if (value >= 1e6)
        return QString::fromStdString(fmt::format("{:.1f}M", value / 1e6));
    if (value >= 1000)
        return QString::fromStdString(fmt::format("{:.1f}K", value / 1000));
    // Values below 1000 have no suffix and are rounded to a whole number in the locale's form, so
    // 12.4 becomes "12".
    return locale.toString(std::round(value), 'f', 0);
}

std::set<std::string> UnifiedUsageHistoryView::toggled(
    const std::string& agent, const std::vector<std::string>& offered, const std::set<std::string>& current)
{
    // An empty set stands for no filter, that is, all agents. With a, b and c offered and nothing
    // stored, pressing b starts from all three and leaves {a, c}. Pressing b again restores all
    // three, which is stored as the empty set.
    const std::set<std::string> all(offered.begin(), offered.end());
    std::set<std::string> result = current.empty() ? all : current;
    if (!result.erase(agent))
        result.insert(agent);
    // Switching off the last agent also returns the empty set, so the history goes back to all
    // agents instead of showing none.
    if (result.empty() || result == all)
        return {};
    return result;
}

void UnifiedUsageHistoryView::toggle(const std::string& agent, const std::vector<std::string>& offered)
{
    UsageModel& usage = model_->usage();
    // Nothing is redrawn here; the model's usageHistoryAgentsChanged signal leads to the rebuild.
    usage.setUsageHistoryAgents(toggled(agent, offered, usage.usageHistoryAgents()));
}

// Ranks the series by their value in one bucket, or over the whole range when no period is given.
// A period that matches no bucket is treated like none: the result then has no period and carries
// the range's totals.
UnifiedUsageHistoryView::Breakdown UnifiedUsageHistoryView::breakdown(
    const UsageHistoryProjection& projection, const std::optional<QString>& selectedPeriod)
{
    Breakdown result;
    const ContextCore::UsageHistoryBucket* bucket = nullptr;
    if (selectedPeriod) {
        const std::string period = selectedPeriod->toStdString();
        const auto found = std::ranges::find(projection.buckets, period, &ContextCore::UsageHistoryBucket::period);
        if (found != projection.buckets.end())
            bucket = &*found;
    }
    for (const auto& series : projection.series) {
        double value = series.value;
        // A series without an entry in the bucket counts as 0 for that period, not as its range
        // total.
        if (bucket) {
            const auto entry = bucket->values.find(series.id);
            value = entry == bucket->values.end() ? 0 : entry->second;
        }
        // Leaves out series with nothing to show. NaN fails this test too, and must, because it
        // would break the ordering the sort below relies on.
        if (value > 0)
            result.rows.push_back({series, value});
    }
    // Largest first. Equal values go by id, so tied rows do not swap places between two builds.
    std::ranges::stable_sort(result.rows, [](const BreakdownRow& a, const BreakdownRow& b) {
        if (a.value != b.value)
            return a.value > b.value;
        return a.series.id < b.series.id;
    });
    // The total comes from the bucket or the projection itself, not from adding up the rows kept
    // above.
    if (bucket) {
        result.period = bucket->period;
        result.total = bucket->total();
    } else {
        result.total = projection.total;
    }
    return result;
}

QString UnifiedUsageHistoryView::formatted(double value) const
{
    return format(value, model_->usage().usageMetric());
}

void UnifiedUsageHistoryView::clearSelection()
{
    // Reset here as well, because setSelectedPeriod() returns early when no period was selected.
    pinned_ = false;
    setSelectedPeriod(std::nullopt);
}

void UnifiedUsageHistoryView::setSelectedPeriod(const std::optional<QString>& period)
{
    // Repeated reports of the same period end here, so the breakdown is not rebuilt for each of
    // them.
    if (period == selectedPeriod_)
        return;
    selectedPeriod_ = period;
    // No period means nothing to hold, so the pin goes with it. This method never sets the pin:
    // hovering comes through here too, and the click and menu handlers set it themselves.
    if (!period)
        pinned_ = false;
    rebuildBreakdown();
}

void UnifiedUsageHistoryView::setShowAllBreakdown(bool value)
{
    if (value == showAllBreakdown_)
        return;
    showAllBreakdown_ = value;
    rebuildBreakdown();
}

// Builds a new set of menus on each call, because rebuild() needs one for each arrangement and a
// widget can have just one parent.
QWidget* UnifiedUsageHistoryView::makeControls(bool stacked)
{
    // The lambdas below capture this reference and so refer to the model's own object, not to a
    // local. They stay valid after the method returns for as long as the model lives.
    UsageModel& usage = model_->usage();
    auto* range = new QuietChoiceMenu<UsageRange>(QStringLiteral("range"),
        {[&usage] { return usage.usageRange(); }, [&usage](const UsageRange& v) { usage.setUsageRange(v); }},
        {{UsageRange::week, QStringLiteral("7 days")}, {UsageRange::month, QStringLiteral("30 days")},
            {UsageRange::quarter, QStringLiteral("90 days")}, {UsageRange::all, QStringLiteral("All history")}});
    auto* scale = new QuietChoiceMenu<UsageChartScale>(QStringLiteral("scale"),
        {[&usage] { return usage.usageScale(); }, [&usage](const UsageChartScale& v) { usage.setUsageScale(v); }},
        {{UsageChartScale::day, rawTitle(UsageChartScale::day)},
            {UsageChartScale::week, rawTitle(UsageChartScale::week)},
            {UsageChartScale::month, rawTitle(UsageChartScale::month)}});
    auto* group = new QuietChoiceMenu<UsageHistoryGrouping>(QStringLiteral("group"),
        {[&usage] { return usage.usageHistoryGrouping(); },
            [&usage](const UsageHistoryGrouping& v) { usage.setUsageHistoryGrouping(v); }},
        {{UsageHistoryGrouping::model, rawTitle(UsageHistoryGrouping::model)},
            {UsageHistoryGrouping::provider, rawTitle(UsageHistoryGrouping::provider)},
            {UsageHistoryGrouping::project, rawTitle(UsageHistoryGrouping::project)}});
    auto* metric = new QuietChoiceMenu<UsageChartMetric>(QStringLiteral("metric"),
        {[&usage] { return usage.usageMetric(); }, [&usage](const UsageChartMetric& v) { usage.setUsageMetric(v); }},
        {{UsageChartMetric::generated, rawTitle(UsageChartMetric::generated)},
            {UsageChartMetric::cacheRead, rawTitle(UsageChartMetric::cacheRead)},
            {UsageChartMetric::estimatedCost, rawTitle(UsageChartMetric::estimatedCost)}});
    // The menus of each arrangement get the same names, so a lookup from the whole view can find
    // several; start it from the arrangement that is meant.
    range->setObjectName(QStringLiteral("rangeMenu"));
    scale->setObjectName(QStringLiteral("scaleMenu"));
    group->setObjectName(QStringLiteral("groupMenu"));
    metric->setObjectName(QStringLiteral("metricMenu"));
    if (!stacked)
        return new ControlGroupSurface(
            row({range, controlDivider(), scale, controlDivider(), group, controlDivider(), metric}, 0));
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new ControlGroupSurface(row({range, controlDivider(), scale}, 0)), 0, Qt::AlignLeft);
    layout->addWidget(new ControlGroupSurface(row({group, controlDivider(), metric}, 0)), 0, Qt::AlignLeft);
    return holder;
}

// The click handlers copy the agent and the list. Both references point into a local vector of
// rebuild(), which is gone by the time a queued click arrives.
QWidget* UnifiedUsageHistoryView::makeAgentFilter(const std::vector<std::string>& agents)
{
    const std::set<std::string>& chosen = model_->usage().usageHistoryAgents();
    QList<QWidget*> items;
    for (const std::string& agent : agents) {
        // With no filter stored each toggle is drawn as on, matching how toggled() reads an empty
        // set.
        auto* item = new AgentToggle(QString::fromStdString(agent), chosen.empty() || chosen.contains(agent));
        item->setObjectName(QStringLiteral("agent:") + QString::fromStdString(agent));
        // Queued: the press rebuilds the section, this toggle with it.
        connect(
            item, &QAbstractButton::clicked, this, [this, agent, agents] { toggle(agent, agents); },
            Qt::QueuedConnection);
        items.append(item);
    }
    QWidget* filter = row(items, 14);
    filter->setObjectName(QStringLiteral("agentFilter"));
    // Keeps the toggles together at their natural size, neither stretched nor squeezed by the
    // layout around them.
    filter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return filter;
}

QWidget* UnifiedUsageHistoryView::makeLegend(const UsageHistoryProjection& projection)
{
    auto* legend = new QWidget;
    legend->setObjectName(QStringLiteral("legend"));
    auto* grid = new AdaptiveGridLayout(110, 160, 8, 8, legend);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto visible = projection.visibleSeries();
    for (std::size_t i = 0; i < visible.size(); ++i) {
        auto* item = new QWidget;
        item->setObjectName(QStringLiteral("legend:") + QString::fromStdString(visible[i].id));
        auto* layout = new QHBoxLayout(item);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        // The index in visibleSeries() is also what makeChart() passes to tone(), so a swatch and
        // its bar segment get the same colour. A filter or sort in one of the two loops would
        // break the match.
        layout->addWidget(new Swatch(tone(static_cast<qsizetype>(i)), 7, 1), 0, Qt::AlignVCenter);
        layout->addWidget(
            oneLine(displayName(visible[i].label), FerrowindTheme::muted(), Qt::ElideRight), 1, Qt::AlignVCenter);
        grid->addWidget(item);
    }
    return legend;
}

QWidget* UnifiedUsageHistoryView::makeChart(const UsageHistoryProjection& projection)
{
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("chartColumn"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const auto visible = projection.visibleSeries();
    QList<QuillonUI::QNBarSeries> series;
    for (std::size_t i = 0; i < visible.size(); ++i)
        series.append({displayName(visible[i].label), tone(static_cast<qsizetype>(i))});
    QList<QuillonUI::QNBarCategory> categories;
    for (const auto& bucket : projection.buckets) {
        QuillonUI::QNBarCategory category;
        // Values belong to series by position, so this follows the same visible list as the series
        // above. Walking the bucket's own entries could skip a series and shift the later values
        // onto the wrong colours.
        for (const auto& entry : visible)
            category.values.append(projection.value(bucket, entry.id));
        category.title = QString::fromStdString(bucket.period);
        categories.append(category);
    }
    auto* chart = new QuillonUI::QNStackedBarChart(series, categories, chartHeight);
    chart->setObjectName(QStringLiteral("historyChart"));
    chart->setValueAxisSide(QuillonUI::QNStackedBarLayout::AxisSide::leading);
    chart->setTickCount(3);
    // makeLegend() already draws the legend above the chart.
    chart->setLegendVisible(false);
    chart->setValueText([this](double value) { return formatted(value); });
    chart->setAxisValueText([this](double value) { return formatted(value); });
    chart->setAccessibleName(
        QStringLiteral("Historical usage by ") + groupingName(model_->usage().usageHistoryGrouping()));
    // Hovering inspects the bar under the pointer until it leaves; a click keeps the bar inspected,
    // and a click on that bar again or beside the bars lets go.
    const auto periodAt = [this](qsizetype index) -> std::optional<QString> {
        // Bars were added one for each bucket in order, so a bar's index is also its bucket's.
        // With seven buckets 0 to 6 give a period; a negative or larger index gives none.
        // cmp_greater_equal compares the signed index with the unsigned size without converting
        // either.
        if (!projection_ || index < 0 || std::cmp_greater_equal(index, projection_->buckets.size()))
            return std::nullopt;
        return QString::fromStdString(projection_->buckets[static_cast<std::size_t>(index)].period);
    };
    connect(chart, &QuillonUI::QNStackedBarChart::categoryHovered, this, [this, periodAt](qsizetype index) {
        // A pinned period ignores the pointer, so the breakdown can be read while the mouse
        // crosses other bars.
        if (!pinned_)
            setSelectedPeriod(periodAt(index));
    });
    connect(chart, &QuillonUI::QNStackedBarChart::categoryClicked, this, [this, periodAt](qsizetype index) {
        const std::optional<QString> period = periodAt(index);
        // The pin has to be part of the test. Hovering has usually selected the bar before it is
        // clicked, so comparing periods alone would make the first click clear it instead of
        // keeping it.
        if (!period || (pinned_ && period == selectedPeriod_)) {
            clearSelection();
            return;
        }
        setSelectedPeriod(period);
        pinned_ = true;
    });
    chart_ = chart;
    column->addWidget(chart);

    const QFont mono = textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced);
    auto* labels = new QWidget;
    labels->setObjectName(QStringLiteral("periodLabels"));
    auto* labelsRow = new QHBoxLayout(labels);
    labelsRow->setContentsMargins(0, 0, 0, 0);
    // Just the first and last period are written under the chart. front() and back() are undefined
    // on an empty list, so this method needs at least one bucket; rebuild() checks that before
    // calling.
    labelsRow->addWidget(
        label(QString::fromStdString(projection.buckets.front().period), mono, FerrowindTheme::muted()));
    labelsRow->addStretch(1);
    labelsRow->addWidget(
        label(QString::fromStdString(projection.buckets.back().period), mono, FerrowindTheme::muted()));
    column->addWidget(labels);

    auto* menuButton = new FerrowindButton(QStringLiteral("entire selected range"));
    menuButton->setObjectName(QStringLiteral("periodMenu"));
    menuButton->setAccessibleName(QStringLiteral("Inspect usage period"));
    auto* menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("periodMenuItems"));
    menuButton->setMenu(menu);
    // The menu is still empty here. rebuildBreakdown() fills it through this pointer, so that call
    // has to follow.
    periodMenu_ = menuButton;
    column->addWidget(menuButton, 0, Qt::AlignLeft);
    return holder;
}

// Brings the period menu and the breakdown in line with the selection without touching the chart.
// It runs after each change of period or folding, and at the end of a build with data.
void UnifiedUsageHistoryView::rebuildBreakdown()
{
    if (periodMenu_) {
        periodMenu_->setText(selectedPeriod_.value_or(QStringLiteral("entire selected range")));
        QMenu* menu = periodMenu_->menu();
        // Button and menu stay while the entries are made anew, so the check mark also follows a
        // period chosen by hovering or clicking in the chart.
        menu->clear();
        const auto add = [this, menu](const QString& title, const std::optional<QString>& period) {
            QAction* action = menu->addAction(menuText(title));
            action->setCheckable(true);
            // Two empty optionals are equal, so the entry for the entire range is the checked one
            // when no period is selected.
            action->setChecked(period == selectedPeriod_);
            connect(action, &QAction::triggered, this, [this, period] {
                setSelectedPeriod(period);
                // Choosing a period here pins it as a click on its bar would; choosing the entire
                // range lets hovering work again.
                pinned_ = period.has_value();
            });
        };
        add(QStringLiteral("entire selected range"), std::nullopt);
        if (projection_)
            for (const auto& bucket : projection_->buckets)
                add(QString::fromStdString(bucket.period), QString::fromStdString(bucket.period));
    }
    // Without data there is no breakdown column, and the pointer is null.
    if (!breakdown_ || !projection_)
        return;
    // The old header, total and rows have to go first, since everything below appends to the same
    // layout.
    ScreenScaffold::removeWidgetsLater(breakdown_);
    const Breakdown b = breakdown(*projection_, selectedPeriod_);
    QLabel* header = label(b.period ? QString::fromStdString(*b.period) : QStringLiteral("selected range"),
        textFont(TextStyle::caption2, QFont::DemiBold), FerrowindTheme::muted());
    header->setObjectName(QStringLiteral("breakdownHeader"));
    breakdown_->addWidget(header);
    QLabel* total = label(formatted(b.total), textFont(TextStyle::title2, QFont::Bold), Qt::white);
    total->setObjectName(QStringLiteral("breakdownTotal"));
    breakdown_->addWidget(total);
    // With nine rows the folded list shows the six largest, as the rows are already sorted by
    // value.
    const std::size_t shown = showAllBreakdown_ ? b.rows.size() : std::min(b.rows.size(), foldedRows);
    for (std::size_t r = 0; r < shown; ++r) {
        const BreakdownRow& entry = b.rows[r];
        // The colour comes from the series' place in the projection, not from the row number. Rows
        // are ranked anew for each period, so using r would recolour a series as its rank changes:
        // one at place 0 stays mint even in the third row.
        const auto position
            = std::ranges::find(projection_->series, entry.series.id, &ContextCore::UsageHistorySeries::id)
            - projection_->series.begin();
        const qsizetype k = position >= 4 ? 4 : position;
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("breakdownRow:") + QString::fromStdString(entry.series.id));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(new Swatch(tone(k), 6, 0), 0, Qt::AlignVCenter);
        QLabel* name = oneLine(displayName(entry.series.label), Qt::white, Qt::ElideMiddle);
        name->setObjectName(QStringLiteral("label"));
        layout->addWidget(name, 1, Qt::AlignVCenter);
        layout->addSpacing(3);
        QLabel* value = label(
            formatted(entry.value), textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced), Qt::white);
        value->setObjectName(QStringLiteral("value"));
        layout->addWidget(value, 0, Qt::AlignVCenter);
        breakdown_->addWidget(line);
    }
    // Offered in both states so that an unfolded list can be folded again. Nine rows grouped by
    // model read "show all 9 models" while folded.
    if (b.rows.size() > foldedRows) {
        const QString title = showAllBreakdown_ ? QStringLiteral("show fewer")
                                                : QStringLiteral("show all ") + QString::number(b.rows.size())
                + QStringLiteral(" ") + groupingName(model_->usage().usageHistoryGrouping()) + QStringLiteral("s");
        // Its click is queued because setShowAllBreakdown() rebuilds the breakdown and removes
        // this button, which should not happen while it is still handling the press.
        auto* more = new QPushButton(title);
        more->setObjectName(QStringLiteral("breakdownMore"));
        more->setFlat(true);
        more->setCursor(Qt::PointingHandCursor);
        more->setFont(textFont(TextStyle::caption2));
        setTextColor(more, FerrowindTheme::mint());
        more->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        connect(
            more, &QAbstractButton::clicked, this, [this] { setShowAllBreakdown(!showAllBreakdown_); },
            Qt::QueuedConnection);
        breakdown_->addWidget(more, 0, Qt::AlignLeft);
    }
}

void UnifiedUsageHistoryView::updateRefresh()
{
    const bool loading = model_->usage().isUsageLoading();
    refresh_->setText(loading ? QStringLiteral("reading…") : QStringLiteral("refresh"));
    refresh_->setEnabled(!loading);
}

void UnifiedUsageHistoryView::scheduleRebuild()
{
    // One change in the model can send several signals. The first queues a rebuild and the others
    // find the flag set, so the content is built once, with the final values.
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct rebuild() in the meantime clears the flag, and the queued call then has
            // nothing left to do. With the view as its context, the call is dropped if the view is
            // destroyed first.
            if (rebuildPending_)
                rebuild();
        },
        Qt::QueuedConnection);
}

void UnifiedUsageHistoryView::rebuild()
{
    // Cleared before the model is read, so a signal that arrives from here on queues a build of
    // its own.
    rebuildPending_ = false;
    const UsageModel& usage = model_->usage();
    updateRefresh();

    // Kept as a member because hover, click and menu handlers look up buckets long after this
    // method has returned.
    projection_ = usage.usageHistory();
    const std::vector<std::string> agents = usage.availableHistoryAgents();
    ScreenScaffold::removeWidgetsLater(content_);
    // These point into the content just removed. Without data they are not set again, and null
    // tells rebuildBreakdown() to leave them alone.
    chart_ = nullptr;
    breakdown_ = nullptr;
    periodMenu_ = nullptr;

    // Controls: one row with the filter, the filter under the row, or two stacked groups.
    auto* controls = new FirstFitContainer;
    controls->setObjectName(QStringLiteral("historyControls"));
    {
        auto* first = new QWidget;
        auto* layout = new QHBoxLayout(first);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        layout->addWidget(makeControls(false), 0, Qt::AlignVCenter);
        // The stretch takes the spare width and pushes the agent filter to the right edge.
        layout->addStretch(1);
        if (!agents.empty())
            layout->addWidget(makeAgentFilter(agents), 0, Qt::AlignVCenter);
        controls->addArrangement(first);
    }
    // Both put the filter below the controls: first with the four menus in one row, then with two
    // groups of two. The second needs the least width.
    for (bool stacked : {false, true}) {
        auto* arrangement = new QWidget;
        auto* layout = new QVBoxLayout(arrangement);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(makeControls(stacked), 0, Qt::AlignLeft);
        if (!agents.empty())
            layout->addWidget(makeAgentFilter(agents), 0, Qt::AlignLeft);
        controls->addArrangement(arrangement);
    }
    content_->addWidget(controls);

    const UsageChartMetric metric = usage.usageMetric();
    const QColor amber = FerrowindTheme::amber();
    // A projection without buckets counts as no data, which also spares makeChart() an empty list.
    if (projection_ && !projection_->buckets.empty()) {
        content_->addWidget(makeLegend(*projection_));
        QWidget* chart = makeChart(*projection_);
        auto* breakdownHolder = new QWidget;
        breakdownHolder->setObjectName(QStringLiteral("breakdown"));
        auto* breakdownColumn = new QVBoxLayout(breakdownHolder);
        breakdownColumn->setContentsMargins(0, 0, 0, 0);
        breakdownColumn->setSpacing(10);
        // Set before the call below, which writes the header, total and rows into this column.
        breakdown_ = breakdownColumn;
        auto* pair = new ChartAndBreakdown(chart, breakdownHolder);
        pair->setObjectName(QStringLiteral("chartAndBreakdown"));
        content_->addWidget(pair);
        // Comes after makeChart() and the column, since it needs both the period menu and the
        // layout. A period still selected from before the rebuild is applied again here.
        rebuildBreakdown();

        QString note;
        // Grouping by model leaves the note empty, and no line is added for it. The other two
        // groupings carry a caveat about how their names or totals come about.
        switch (usage.usageHistoryGrouping()) {
        case UsageHistoryGrouping::project:
            note = projection_->unattributed > 0
                ? QStringLiteral("Session-project ledger: ") + formatted(projection_->unattributed)
                    + QStringLiteral(" unattributed. Sessions are bucketed by last activity; these totals may not "
                                     "reconcile to daily usage.")
                : QStringLiteral("Session-project ledger: project identities come from agent session reports. "
                                 "Buckets use last activity, so totals may not reconcile to daily usage.");
            break;
        case UsageHistoryGrouping::provider:
            note = QStringLiteral("Model providers are inferred from reported model names; unknown or private "
                                  "aliases stay unknown. This is not a billing-provider claim.");
            break;
        case UsageHistoryGrouping::model:
            break;
        }
        if (!note.isEmpty()) {
            QLabel* line = label(note, textFont(TextStyle::caption2), amber, true);
            line->setObjectName(QStringLiteral("groupingNote"));
            content_->addWidget(line);
        }
        const auto& report = usage.usageReport();
        // Concerns the cost metric alone, as token counts do not depend on prices. Without a
        // report nothing is known about pricing, so nothing is said.
        if (metric == UsageChartMetric::estimatedCost && report && !report->provenance.pricingComplete) {
            QLabel* line = label(QStringLiteral("Pricing incomplete · known estimated costs only"),
                textFont(TextStyle::caption2), amber, true);
            line->setObjectName(QStringLiteral("pricingNote"));
            content_->addWidget(line);
        }
    } else {
        // Without data a read under way says so: its result is not known yet.
        QLabel* empty = label(usage.isUsageLoading() ? QStringLiteral("Reading bounded local usage history…")
                                                     : QStringLiteral("No available activity for these filters."),
            textFont(TextStyle::caption), FerrowindTheme::muted());
        empty->setObjectName(QStringLiteral("historyEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        // Keeps the panel from collapsing to one line of text when there is no chart.
        empty->setMinimumHeight(130);
        content_->addWidget(empty);
        rebuildBreakdown();
    }
    // Stands outside both branches, so a problem with a source is also reported when there is no
    // data to draw.
    const QString notice = usage.historySourceNotice();
    if (!notice.isEmpty()) {
        QLabel* line = label(notice, textFont(TextStyle::caption2), amber, true);
        line->setObjectName(QStringLiteral("historySourceNotice"));
        content_->addWidget(line);
    }
}

} // namespace Ferrowind

#include "moc_UnifiedUsageHistoryView.cpp"
