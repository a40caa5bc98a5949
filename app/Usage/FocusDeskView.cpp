/*
 * Builds the usage page: a header, the account allowances and the usage history, then a
 * diagnostics part that stays hidden until its toggle is pressed. Model signals go to
 * scheduleRefresh, which folds a burst of them into one queued refreshDiagnostics; that call takes
 * a single dashboard from the usage model, sets the chapter subtitles and refills the open
 * chapters. Page size takes a separate path: resizeEvent calls applyLayout, which acts when the
 * layout flags change. Chapters are kept in chapters_ under text keys, and the same keys choose
 * the content built for them.
 */
#include "app/Usage/FocusDeskView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/FocusRing.h"
#include "app/Shell/LocalizedFormats.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScreenHeader.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Usage/UnifiedUsageHistoryView.h"
#include "app/Usage/UsageAllowanceView.h"
#include "app/Usage/UsageLocalHistory.h"

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Usage/UsageProjectIdentity.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <chrono>

namespace Ferrowind {

using ContextCore::UsageRange;
using ContextCore::UsageService;

namespace {

// Folding starts above this count: 12 projects are listed in full with no button, while 13 show
// the first 12 and a button for the rest.
constexpr std::size_t foldedProjects = 12;

QLabel* text(const QString& value, const QFont& font, const QColor& color, bool wraps = false)
{
    QLabel* label = makeText(value, font, color);
    label->setWordWrap(wraps);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QFont figures(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    // The system face's digits are of equal width already.
    return textFont(style, weight);
}

// A one-line name that shortens to its room, the whole name in its tooltip.
QLabel* oneLine(const QString& value, const QFont& font, const QColor& color)
{
    QLabel* label = text(value, font, color);
    setPlainToolTip(label, ShownText::shown(value));
    label->setMinimumWidth(0);
    // With an ignored width hint the label can shrink below its text instead of holding the row
    // wide. deskRow also looks for this policy to decide which item may stretch.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// A button whose whole row is the hit area; what it shows are its child widgets.
class RowButton : public QAbstractButton {
public:
    // Tab reaches the button but a click does not move the focus to it, so the focus ring appears
    // for keyboard users.
    RowButton()
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Lets mouse events pass through the child to the button, since otherwise a press on an icon
    // or a title would not count as a click on the row. It does not place the child; the caller
    // still adds it to a layout.
    void addPiece(QWidget* piece) { piece->setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    // QAbstractButton leaves painting to its subclass. The child widgets draw themselves, so the
    // focus ring is the one thing painted here.
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        paintFocusRing(painter, QRectF(rect()), 6);
    }
};

QString dollars(double amount)
{
    return QStringLiteral("Est. ") + LocalizedFormats::dollars(amount);
}

QWidget* figureColumn(const QList<QLabel*>& lines)
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (QLabel* line : lines) {
        // Replaces the top-left alignment that text() gave the label, so that figures line up at
        // their right edge from row to row.
        line->setAlignment(Qt::AlignRight | Qt::AlignTop);
        column->addWidget(line, 0, Qt::AlignRight);
    }
    return holder;
}

QWidget* nameColumn(const QString& name, const QString& detail, bool detailHelp)
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel* title = oneLine(name, textFont(TextStyle::subheadline, QFont::Medium), Qt::white);
    title->setObjectName(QStringLiteral("name"));
    column->addWidget(title);
    QLabel* second = oneLine(detail, textFont(TextStyle::caption2), FerrowindTheme::muted());
    second->setObjectName(QStringLiteral("detail"));
    // oneLine has set a tooltip already; it is taken away again for details that need no longer
    // form, such as a session's time.
    if (!detailHelp)
        second->setToolTip({});
    column->addWidget(second);
    // The holder needs the ignored policy as well as its labels, because deskRow checks the item
    // it is given and not the item's children.
    holder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return holder;
}

// Lays out one row from left to right, where a null item stands for a stretch. For names, null,
// figures the names and the gap have equal stretch factors, while the figures keep their own width
// at the right edge.
QWidget* deskRow(const QString& name, const QList<QWidget*>& items)
{
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(8);
    for (QWidget* item : items) {
        if (!item)
            layout->addStretch(1);
        else
            layout->addWidget(
                item, item->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored ? 1 : 0, Qt::AlignVCenter);
    }
    return row;
}

QLabel* emptyLine(const QString& sentence)
{
    QLabel* line = text(sentence, textFont(TextStyle::caption), FerrowindTheme::muted(), true);
    line->setObjectName(QStringLiteral("emptyLine"));
    return line;
}

QString projectName(const std::optional<std::string>& project)
{
    // A missing project is a normal case, not an error, and gets a name of its own.
    return project ? displayName(ContextCore::UsageProjectIdentity::name(*project)) : QStringLiteral("Unattributed");
}

// The text has the shape of an internet date-time: a "T" between date and time, and seconds.
bool isInternetDateTime(std::string_view text)
{
    // The length is tested first, which keeps the indexed reads within the text. A form such as
    // 2024-05-01T10:20:30Z has exactly 20 characters and passes; a bare date of 10 does not.
    // Digits are not checked here, which is left to the parser.
    return text.size() >= 20 && text[4] == '-' && text[7] == '-' && (text[10] == 'T' || text[10] == 't')
        && text[13] == ':' && text[16] == ':';
}

} // namespace

// The flags overlap rather than exclude one another. A page 640 wide and 800 high gives true,
// false, false, since it lies between the limits 600 and 680; a page 1000 wide but 650 high also
// gets the first flag, through its height alone.
FocusDeskView::Layout FocusDeskView::Layout::of(QSize size)
{
    return {size.width() < 860 || size.height() < 700, size.width() < 600, size.width() >= 680};
}

FocusDeskView::MenuWidths FocusDeskView::MenuWidths::of(Layout layout)
{
    // Narrow is tested before compact, so its widths win when both flags are set. With the row's
    // two gaps of 8, the narrow menus need 916 points side by side, the compact ones 494 and the
    // regular ones 568.
    if (layout.narrow)
        return {300, 300, 300};
    if (layout.compact)
        return {164, 182, 132};
    return {186, 216, 150};
}

// Thresholds are tested from the largest down on the exact integer, and the floating-point copy
// serves for the division. So 1500 becomes 1.5K and 1,234,567 becomes 1.2M. Counts below 1000 are
// written in full by the locale, while the shortened forms use a decimal point in every locale.
QString FocusDeskView::formatTokens(std::uint64_t count, const QLocale& locale)
{
    const auto n = static_cast<double>(count);
    if (count >= 1'000'000'000)
        return QString::fromStdString(fmt::format("{:.1f}B", n / 1e9));
    if (count >= 1'000'000)
        return QString::fromStdString(fmt::format("{:.1f}M", n / 1e6));
    if (count >= 1000)
        return QString::fromStdString(fmt::format("{:.1f}K", n / 1000));
    return locale.toString(static_cast<qulonglong>(count));
}

// Text that does not have the expected shape, or that the parser rejects, is returned unchanged,
// so the user sees the recorded value instead of an empty field.
QString FocusDeskView::shortTime(const QString& text, const QLocale& locale)
{
    const std::string utf8 = text.toStdString();
    if (!isInternetDateTime(utf8))
        return text;
    const auto instant = ContextCore::parseISO8601(utf8);
    if (!instant)
        return text;
    // QDateTime counts in milliseconds, so finer fractions of a second are dropped before the
    // change to local time.
    const auto milliseconds
        = std::chrono::duration_cast<std::chrono::milliseconds>(instant->time_since_epoch()).count();
    return LocalizedFormats::abbreviatedDateTime(QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime(), locale);
}

// Adds the parts to the column in the order they appear on the page. Signals are connected after
// the widgets exist, and the last two calls need the toggle, the menus and the chapters to be in
// place.
FocusDeskView::FocusDeskView(FerrowindModel* model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("usageDesk"));
    QScrollArea* scroll = nullptr;
    column_ = ScreenScaffold::scrollingColumn(this, 30, &scroll);
    // The column never grows past 1220 points and stays at the leading edge.
    scroll->widget()->setMaximumWidth(1220);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    rebuildHeader();
    // These flags come from the size known before the first resize; applyLayout passes corrected
    // ones on when the page gets its real size.
    const Layout initial = layout();
    allowance_ = new UsageAllowanceView(model_, initial.narrow, initial.sideBySide);
    column_->addWidget(allowance_);
    history_ = new UnifiedUsageHistoryView(model_);
    column_->addWidget(history_);

    auto* toggle = new RowButton;
    toggle->setObjectName(QStringLiteral("diagnosticsToggle"));
    toggle->setMinimumHeight(40);
    auto* toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(9);
    auto* chartIcon = new SymbolView(QStringLiteral("chart.bar.xaxis"), FerrowindTheme::muted(), 12);
    // The icon is made transparent to the mouse here and placed in the row by the next call; both
    // are needed.
    toggle->addPiece(chartIcon);
    toggleRow->addWidget(chartIcon, 0, Qt::AlignVCenter);
    QLabel* toggleText = text(QStringLiteral("show usage diagnostics"), textFont(TextStyle::caption, QFont::DemiBold),
        FerrowindTheme::muted());
    toggleText->setObjectName(QStringLiteral("title"));
    toggle->addPiece(toggleText);
    toggleRow->addWidget(toggleText, 0, Qt::AlignVCenter);
    toggleRow->addStretch(1);
    auto* chevron = new SymbolView(QStringLiteral("chevron.down"), FerrowindTheme::muted(), 12);
    chevron->setObjectName(QStringLiteral("chevron"));
    toggle->addPiece(chevron);
    toggleRow->addWidget(chevron, 0, Qt::AlignVCenter);
    toggle->setAccessibleName(QStringLiteral("Show usage diagnostics"));
    connect(toggle, &QAbstractButton::clicked, this, [this] { setShowDiagnostics(!showDiagnostics_); });
    diagnosticsToggle_ = toggle;
    column_->addWidget(toggle);

    menus_ = new Panel(12);
    menus_->setObjectName(QStringLiteral("deskMenus"));
    auto* menusHolder = new QWidget;
    // The menus get a layout of their own inside the panel, so rebuildMenus can empty and refill
    // it without disturbing the panel.
    menusHost_ = new QVBoxLayout(menusHolder);
    menusHost_->setContentsMargins(0, 0, 0, 0);
    static_cast<Panel*>(menus_)->contentLayout()->addWidget(menusHolder);
    column_->addWidget(menus_);
    // The order of these calls is the order on the page. The keys are repeated in
    // refreshDiagnostics, so a new chapter needs a subtitle and a content branch there.
    addChapter(
        QStringLiteral("summary"), QStringLiteral("Selected-service summary"), QStringLiteral("chart.bar.xaxis"));
    addChapter(QStringLiteral("models"), QStringLiteral("Model mix"), QStringLiteral("cpu"));
    addChapter(QStringLiteral("projects"), QStringLiteral("Projects in session history"), QStringLiteral("folder"));
    addChapter(
        QStringLiteral("sessions"), QStringLiteral("Recent local sessions"), QStringLiteral("clock.arrow.circlepath"));
    addChapter(QStringLiteral("sources"), QStringLiteral("Sources, freshness & limits"), QStringLiteral("info.circle"));
    column_->addStretch(1);

    const UsageModel& usage = model_->usage();
    // The loop works because these signals share one signature. They lead to scheduleRefresh
    // rather than to a direct redraw, since one choice by the user can raise several of them.
    for (auto signal : {&UsageModel::usageReportChanged, &UsageModel::usageErrorChanged,
             &UsageModel::isUsageLoadingChanged, &UsageModel::usageServiceChanged, &UsageModel::usageRangeChanged,
             &UsageModel::usageModelChanged, &UsageModel::usageScaleChanged, &UsageModel::usageMetricChanged})
        connect(&usage, signal, this, &FocusDeskView::scheduleRefresh);
    connect(&model_->allowance(), &AllowanceModel::quotaReceiptsChanged, this, &FocusDeskView::scheduleRefresh);
    connect(&model_->telemetry(), &TelemetryModel::telemetryChanged, this, &FocusDeskView::scheduleRefresh);

    applyLayout();
    // The menus and chapters were built without being hidden, so this call puts them, the toggle's
    // wording and its chevron into the closed state together.
    setShowDiagnostics(false);
}

// The header takes its compact setting when it is constructed, so a change of layout needs a new
// one. The first call appends it to the empty column; later calls put the new header in the old
// one's place, which keeps it at the top.
void FocusDeskView::rebuildHeader()
{
    const Layout current = layout();
    auto* header = new ScreenHeader({}, QStringLiteral("usage"),
        QStringLiteral("What's left on your Codex, Claude and Grok accounts, and what your agents used locally. "
                       "Recorded runs are in Run telemetry."),
        ContextDoodleTopic::telemetry, !current.compact, current.compact);
    header->setObjectName(QStringLiteral("deskHeader"));
    if (header_) {
        column_->replaceWidget(header_, header);
        // deleteLater waits for the event loop, so the old header is hidden at once to keep it
        // from showing beside the new one.
        header_->hide();
        header_->deleteLater();
    } else {
        column_->addWidget(header);
    }
    header_ = header;
}

// Creates a chapter in its folded state, with an empty subtitle and an empty content column. Both
// are filled by refreshDiagnostics, the content not until the chapter is expanded.
void FocusDeskView::addChapter(const QString& key, const QString& title, const QString& icon)
{
    Chapter chapter;
    auto* panel = new Panel(14);
    panel->setObjectName(QStringLiteral("chapter:") + key);
    auto* stackHolder = new QWidget;
    auto* stack = new QVBoxLayout(stackHolder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    auto* header = new RowButton;
    header->setObjectName(QStringLiteral("chapterHeader"));
    header->setAccessibleName(title);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* symbol = new SymbolView(icon, FerrowindTheme::mint(), 16);
    symbol->setFrameWidth(20);
    header->addPiece(symbol);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* titles = new QWidget;
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(3);
    QLabel* titleLabel = text(title, textFont(TextStyle::subheadline, QFont::DemiBold), Qt::white);
    titleLabel->setObjectName(QStringLiteral("chapterTitle"));
    titleColumn->addWidget(titleLabel);
    // Kept in the chapter record because refreshDiagnostics rewrites this line at each refresh.
    chapter.detail = text({}, textFont(TextStyle::caption2), FerrowindTheme::muted());
    chapter.detail->setObjectName(QStringLiteral("chapterDetail"));
    titleColumn->addWidget(chapter.detail);
    header->addPiece(titles);
    row->addWidget(titles, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* chevron = new SymbolView(QStringLiteral("chevron.down"), FerrowindTheme::mint(), 12);
    chevron->setObjectName(QStringLiteral("chevron"));
    header->addPiece(chevron);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    ShellAccessibility::setExpanded(header, false);
    // The key is captured by value and the state is looked up at the time of the click, so the
    // header needs no copy of its own that could fall out of step.
    connect(header, &QAbstractButton::clicked, this, [this, key] { setChapterExpanded(key, !isChapterExpanded(key)); });
    stack->addWidget(header);

    auto* contentHolder = new QWidget;
    contentHolder->setObjectName(QStringLiteral("chapterContent"));
    chapter.content = new QVBoxLayout(contentHolder);
    chapter.content->setContentsMargins(0, 0, 0, 0);
    chapter.content->setSpacing(14);
    contentHolder->hide();
    stack->addWidget(contentHolder);

    panel->contentLayout()->addWidget(stackHolder);
    chapter.panel = panel;
    chapter.header = header;
    chapter.chevron = chevron;
    // Stored once the pointers are filled in, because the map receives a copy of the record.
    chapters_[key] = chapter;
    column_->addWidget(panel);
}

// Hiding keeps the chapters' expanded flags, so reopening the diagnostics brings back the same
// open chapters with fresh content.
void FocusDeskView::setShowDiagnostics(bool show)
{
    showDiagnostics_ = show;
    // The label and the chevron are found by the object names given in the constructor, so the
    // names have to match in both places.
    diagnosticsToggle_->findChild<QLabel*>(QStringLiteral("title"))
        ->setText(show ? QStringLiteral("hide usage diagnostics") : QStringLiteral("show usage diagnostics"));
    diagnosticsToggle_->findChild<SymbolView*>(QStringLiteral("chevron"))
        ->setSymbol(show ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    diagnosticsToggle_->setAccessibleName(
        show ? QStringLiteral("Hide usage diagnostics") : QStringLiteral("Show usage diagnostics"));
    menus_->setVisible(show);
    for (auto& [key, chapter] : chapters_)
        chapter.panel->setVisible(show);
    // When opening, this builds what was skipped while hidden. When closing, it clears a pending
    // refresh and returns without drawing.
    refreshDiagnostics();
}

// An unknown key counts as folded. It is looked up with find rather than the index operator, which
// would add an empty chapter.
bool FocusDeskView::isChapterExpanded(const QString& key) const
{
    const auto found = chapters_.find(key);
    return found != chapters_.end() && found->second.expanded;
}

void FocusDeskView::setChapterExpanded(const QString& key, bool expanded)
{
    // An unknown key is ignored, so no state is created for a chapter without widgets.
    const auto found = chapters_.find(key);
    if (found == chapters_.end())
        return;
    Chapter& chapter = found->second;
    chapter.expanded = expanded;
    ShellAccessibility::setExpanded(chapter.header, expanded);
    // The cast relies on addChapter, which stores a SymbolView as the chevron.
    static_cast<SymbolView*>(chapter.chevron)
        ->setSymbol(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    refreshDiagnostics();
}

void FocusDeskView::setShowAllProjects(bool show)
{
    showAllProjects_ = show;
    refreshDiagnostics();
}

void FocusDeskView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    pageSize_ = event->size();
    applyLayout();
}

// Called at each resize, but it does its work when the flags differ from the applied ones. Going
// from 1000 to 900 points wide at a height of 800 changes no flag, so the menus and the header are
// left alone.
void FocusDeskView::applyLayout()
{
    const Layout current = layout();
    if (applied_ == current)
        return;
    // False on the first run, when no layout has been applied, so the header the constructor has
    // just built is not built again.
    const bool compactChanged = applied_ && applied_->compact != current.compact;
    applied_ = current;
    column_->setSpacing(current.compact ? 22 : 30);
    const int padding = current.compact ? 18 : 28;
    column_->setContentsMargins(padding, padding, padding, padding);
    if (compactChanged)
        rebuildHeader();
    allowance_->setLayoutFlags(current.narrow, current.sideBySide);
    rebuildMenus();
}

// Rebuilds the three menus for the current layout and the model names now observed. While the
// diagnostics are hidden nothing is built; opening them comes through refreshDiagnostics, which
// calls this again.
void FocusDeskView::rebuildMenus()
{
    if (!showDiagnostics_)
        return;
    UsageModel& usage = model_->usage();
    const MenuWidths widths = MenuWidths::of(layout());
    ScreenScaffold::removeWidgetsLater(menusHost_);
    const std::vector<std::string> names = usage.usageModels();

    // Called once for each arrangement, because a widget can sit in one layout at a time. Both
    // sets read from and write to the same UsageModel, so it does not matter which set the user
    // operates. The callbacks refer to that model and not to locals of this function, so they
    // still work after it returns.
    const auto makeMenus = [&]() -> QList<QWidget*> {
        QList<ContextChoice<UsageService>> services;
        for (UsageService service :
            {UsageService::codex, UsageService::claude, UsageService::grok, UsageService::devin, UsageService::cursor})
            services.append({service, fromUtf8(ContextCore::menuTitle(service))});
        auto* service = new ContextChoiceMenu<UsageService>(QStringLiteral("Service"),
            {[&usage] { return usage.usageService(); }, [&usage](const UsageService& v) { usage.setUsageService(v); }},
            services, widths.service);
        service->setObjectName(QStringLiteral("serviceMenu"));
        // The first entry carries no value, which means no model filter. The others keep the
        // recorded name as their value and use the display form as the label, so filtering does
        // not depend on how a name is shown.
        QList<ContextChoice<std::optional<QString>>> models {{std::nullopt, QStringLiteral("All observed")}};
        for (const std::string& name : names)
            models.append({fromUtf8(name), displayName(name)});
        auto* modelMenu = new ContextChoiceMenu<std::optional<QString>>(QStringLiteral("Model"),
            {[&usage] { return usage.usageModel(); },
                [&usage](const std::optional<QString>& v) { usage.setUsageModel(v); }},
            models, widths.model);
        modelMenu->setObjectName(QStringLiteral("modelMenu"));
        // Without observed models the sole entry is the unfiltered one, so there is nothing to
        // choose.
        modelMenu->setEnabled(!names.empty());
        auto* range = new ContextChoiceMenu<UsageRange>(QStringLiteral("Range"),
            {[&usage] { return usage.usageRange(); }, [&usage](const UsageRange& v) { usage.setUsageRange(v); }},
            {{UsageRange::week, QStringLiteral("7 days")}, {UsageRange::month, QStringLiteral("30 days")},
                {UsageRange::quarter, QStringLiteral("90 days")}, {UsageRange::all, QStringLiteral("All history")}},
            widths.range);
        range->setObjectName(QStringLiteral("rangeMenu"));
        return {service, modelMenu, range};
    };
    auto* container = new FirstFitContainer;
    container->setObjectName(QStringLiteral("deskMenuArrangements"));
    auto* inRow = new QWidget;
    auto* row = new QHBoxLayout(inRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget* menu : makeMenus())
        row->addWidget(menu, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // The row goes in before the column because the order counts in a first-fit choice: the
    // stacked menus are the fallback for a page too small for the row.
    container->addArrangement(inRow);
    auto* inColumn = new QWidget;
    auto* column = new QVBoxLayout(inColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (QWidget* menu : makeMenus())
        column->addWidget(menu, 0, Qt::AlignLeft);
    container->addArrangement(inColumn);
    menusHost_->addWidget(container);
}

void FocusDeskView::scheduleRefresh()
{
    // One model change often signals several fields (a service clears the chosen model): the
    // projection is built once, when they have all arrived.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    // Queued with this view as its context, so the call runs after the current signals have been
    // handled and is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct refresh, such as one from opening a chapter, may have run in the meantime
            // and cleared the flag; the queued call then has nothing left to do.
            if (refreshPending_)
                refreshDiagnostics();
        },
        Qt::QueuedConnection);
}

// Redraws the menus, the subtitles and the open chapters from one reading of the model.
void FocusDeskView::refreshDiagnostics()
{
    // Cleared before the early return, so a signal that arrives while the diagnostics are hidden
    // does not block later scheduling.
    refreshPending_ = false;
    if (!showDiagnostics_)
        return;
    rebuildMenus();
    const UsageModel& usage = model_->usage();
    // One projection per drawing, shared by every chapter.
    const auto d = usage.usageDashboard();

    // Subtitles are set for folded chapters too, since they stay visible in the header. The index
    // operator would insert an empty record for an unknown key, so these keys have to be ones
    // passed to addChapter.
    chapters_[QStringLiteral("summary")].detail->setText(
        QStringLiteral("Local history · ") + fromUtf8(ContextCore::menuTitle(usage.usageService())));
    chapters_[QStringLiteral("models")].detail->setText(d && !d->models.empty()
            ? QString::number(d->models.size()) + QStringLiteral(" observed · local history")
            : QStringLiteral("No observed model data"));
    chapters_[QStringLiteral("projects")].detail->setText(d && !d->projects.empty()
            ? QString::number(d->projects.size()) + QStringLiteral(" attributed or unattributed projects")
            : QStringLiteral("No session-level attribution"));
    // Three cases: without a dashboard the counts are both zero, with a dashboard but no sessions
    // a sentence says so, and otherwise the listed rows are set against the total, as in Latest 20
    // of 57.
    chapters_[QStringLiteral("sessions")].detail->setText(!d
            ? QStringLiteral("Latest ") + QString::number(0) + QStringLiteral(" of ") + QString::number(0)
            : d->sessionCount == 0 ? QStringLiteral("No indexed session detail")
                                   : QStringLiteral("Latest ") + QString::number(d->recentSessions.size())
                + QStringLiteral(" of ") + QString::number(d->sessionCount));
    chapters_[QStringLiteral("sources")].detail->setText(QStringLiteral("What these numbers can—and cannot—say"));

    for (auto& [key, chapter] : chapters_) {
        // The old content goes in both cases; a folded chapter then stays empty, so the cost of a
        // refresh depends on what is open.
        ScreenScaffold::removeWidgetsLater(chapter.content);
        QWidget* holder = chapter.content->parentWidget();
        holder->setVisible(chapter.expanded);
        if (!chapter.expanded)
            continue;
        QVBoxLayout* content = chapter.content;
        if (key == QStringLiteral("summary")) {
            content->addWidget(UsageLocalHistory::panel(*model_, d ? d->slice : std::nullopt));
        } else if (key == QStringLiteral("sources")) {
            content->addWidget(UsageLocalHistory::sourceDetails(*model_));
        } else if (key == QStringLiteral("models")) {
            if (!d || d->models.empty()) {
                content->addWidget(
                    emptyLine(QStringLiteral("No model breakdown is available for this service and range.")));
                continue;
            }
            for (const auto& m : d->models) {
                QLabel* name = oneLine(displayName(m.name), textFont(TextStyle::subheadline, QFont::Medium), Qt::white);
                name->setObjectName(QStringLiteral("name"));
                // Overrides the ignored policy from oneLine. Otherwise deskRow would let the name
                // stretch, and the badge would be pushed away from the end of the name.
                name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
                QLabel* badge = nullptr;
                // A missing price outranks a fallback: an unpriced model reads UNPRICED whatever
                // its fallback flag says, a priced one with the flag reads FALLBACK, and a priced
                // one without it gets no badge.
                if (!m.priced || m.fallback) {
                    badge = text(m.priced ? QStringLiteral("FALLBACK") : QStringLiteral("UNPRICED"),
                        systemFont(9, QFont::Bold), FerrowindTheme::amber());
                    badge->setObjectName(QStringLiteral("badge"));
                }
                QLabel* tokens = text(formatTokens(m.generatedTokens), figures(TextStyle::caption), Qt::white);
                // An unpriced model shows words instead of an amount, so that a zero is not read
                // as free use.
                QLabel* cost = m.priced
                    ? text(dollars(m.costUSD), figures(TextStyle::caption), FerrowindTheme::muted())
                    : text(QStringLiteral("Cost incomplete"), figures(TextStyle::caption), FerrowindTheme::amber());
                cost->setObjectName(QStringLiteral("cost"));
                QList<QWidget*> items {name};
                if (badge)
                    items.append(badge);
                // The null entry becomes the stretch that separates the name and badge from the
                // figures.
                items.append(nullptr);
                items.append(figureColumn({tokens, cost}));
                content->addWidget(deskRow(QStringLiteral("model:") + fromUtf8(m.name), items));
            }
        } else if (key == QStringLiteral("projects")) {
            if (!d || d->projects.empty()) {
                content->addWidget(
                    emptyLine(QStringLiteral("No project attribution is available for this selection.")));
                continue;
            }
            content->addWidget(
                text(QStringLiteral("Projects are attributed from sessions, not daily totals; the two "
                                    "views may not reconcile. Costs are estimates and can be incomplete."),
                    textFont(TextStyle::caption), FerrowindTheme::amber(), true));
            // With 30 projects this gives 12 while folded and 30 when all are shown; with 5 it
            // gives 5 either way, which keeps the loop within the list.
            const std::size_t shown
                = showAllProjects_ ? d->projects.size() : std::min(d->projects.size(), foldedProjects);
            for (std::size_t i = 0; i < shown; ++i) {
                const auto& p = d->projects[i];
                const QString detail = displayName(ContextCore::UsageProjectIdentity::detail(p.path));
                // The last argument keeps the tooltip, since a long detail may be cut off in the
                // row.
                QWidget* names = nameColumn(projectName(p.path), detail, true);
                QLabel* first = text(
                    QString::number(p.sessions) + QStringLiteral(" sessions · ") + formatTokens(p.generatedTokens),
                    figures(TextStyle::caption), FerrowindTheme::muted());
                QLabel* second = text(dollars(p.costUSD), figures(TextStyle::caption), FerrowindTheme::muted());
                content->addWidget(deskRow(
                    QStringLiteral("project:") + fromUtf8(p.id()), {names, nullptr, figureColumn({first, second})}));
            }
            if (d->projects.size() > foldedProjects) {
                auto* more = new FerrowindButton(showAllProjects_ ? QStringLiteral("Show fewer projects")
                                                                  : QStringLiteral("Show all ")
                            + QString::number(d->projects.size()) + QStringLiteral(" projects"));
                more->setObjectName(QStringLiteral("moreProjects"));
                // The slot rebuilds the chapter that contains this button, so it is queued to run
                // after the button has finished handling its click.
                connect(
                    more, &QAbstractButton::clicked, this, [this] { setShowAllProjects(!showAllProjects_); },
                    Qt::QueuedConnection);
                content->addWidget(more, 0, Qt::AlignLeft);
            }
        } else if (key == QStringLiteral("sessions")) {
            if (!d || d->recentSessions.empty()) {
                // An empty list has a different cause for Devin, whose source has no session rows
                // at all, so it gets its own sentence.
                content->addWidget(emptyLine(usage.usageService() == UsageService::devin
                        ? QStringLiteral("Devin supplies window counts, not individual session rows in this source.")
                        : QStringLiteral("No indexed sessions are available for this selection.")));
                continue;
            }
            for (const auto& s : d->recentSessions) {
                // A session without a recorded time keeps its row and says so. The final false
                // removes the tooltip, as the time is short enough to read in place.
                QWidget* names = nameColumn(projectName(s.project),
                    s.lastActivity ? shortTime(fromUtf8(*s.lastActivity)) : QStringLiteral("Time unavailable"), false);
                QLabel* first
                    = text(formatTokens(s.generatedTokens), figures(TextStyle::caption), FerrowindTheme::muted());
                QLabel* second = text(dollars(s.costUSD), figures(TextStyle::caption), FerrowindTheme::muted());
                content->addWidget(deskRow(
                    QStringLiteral("session:") + fromUtf8(s.id), {names, nullptr, figureColumn({first, second})}));
            }
        }
    }
}

} // namespace Ferrowind

#include "moc_FocusDeskView.cpp"
