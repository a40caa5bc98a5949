/*
 * Builds the session-time screen over a shared model and keeps it current: a header, filter menus
 * with a read button, and below them either a report or an empty panel. Menu choices go to the
 * model, and its change signals come back here to rebuild or refresh the affected part. A timer
 * loop starts reads by itself once a read has been recorded in the settings, and sleeps again
 * after each. While widgets are disabled or replaced the screen itself holds the keyboard focus,
 * then hands it back to the read button. The host layouts must exist before the controls and
 * content are built.
 */
#include "app/SessionTime/SessionTimeView.h"

#include "app/Core/FerrowindModel.h"
#include "app/SessionTime/SessionTimeAnswer.h"
#include "app/SessionTime/SessionTimeClockSections.h"
#include "app/SessionTime/SessionTimePeriodSections.h"
#include "app/SessionTime/SessionTimeSignalSections.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/DateStyle.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SessionTimeVisibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include "QuillonUI/Components/QNDisplay.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include <time.h>

namespace Ferrowind {

using ContextCore::SessionTimeScale;

namespace {

// Milliseconds on a clock that keeps counting while the computer sleeps.
std::int64_t bootClockMs()
{
    // Starts zeroed, so a failed clock call would read as 0 rather than as garbage.
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    // The seconds are widened to 64 bits before the multiplication. 12 s and 345,678,901 ns give
    // 12,345 ms, the rest being cut off.
    return std::int64_t {now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// The sleep wakes at least this often to look at the boot clock: a plain timer stands still while
// the computer sleeps.
constexpr std::int64_t longestTickMs = 5000;

// Zone ID first, menu title second. The ID is what the navigation model stores when an entry is
// chosen, so it has to be one the time zone database knows, while the title can be reworded
// freely.
const std::array<std::pair<const char*, const char*>, 5> fixedZones {{
    {"Asia/Kolkata", "IST (India)"},
    {"Asia/Dubai", "GST (Dubai)"},
    {"Europe/London", "London"},
    {"America/New_York", "New York"},
    {"UTC", "UTC"},
}};

// Installs the layout on the host, which must not have one yet. Widgets added later become the
// host's children, which is why callers can create them without a parent.
QHBoxLayout* row(QWidget* host, int spacing)
{
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A report without live time still shows if it holds at least one prompt. With neither, the screen
// falls back to the empty panel even though a report exists.
bool showsReport(const std::optional<ContextCore::SessionTimeReport>& report)
{
    return report && (report->liveSeconds() > 0 || report->prompts >= 1);
}

// What to say instead of blaming the filters when they are already at their widest and no file
// gave a session because every one read was scripted or from another client; none otherwise.
std::optional<QString> leftOutCaption(const SessionTimeModel& part)
{
    const auto& snapshot = part.sessionTimeSnapshot();
    // Any narrower choice could itself explain an empty result, so the filters must be ruled out
    // before the scan is named as the reason.
    const bool widest = part.sessionTimeAgent() == SessionTimeAgentChoice::all && part.sessionTimeWorkspace().isEmpty()
        && part.sessionTimeRange() == SessionTimeRange::all;
    if (!snapshot || !widest || !snapshot->timelines.empty())
        return std::nullopt;
    std::int64_t read = 0;
    std::int64_t notRead = 0;
    std::int64_t leftOut = 0;
    for (const auto& row : snapshot->coverage) {
        // Skipped files are part of the file count, so they are taken off to get the files read.
        // Two entries with 30 files, 2 skipped, 28 left out and 10 files, 1 skipped, 9 left out
        // give 37 read, 3 not read and 37 left out.
        read += row.files - row.skippedFiles;
        notRead += row.skippedFiles;
        leftOut += row.leftOutFiles;
    }
    // With nothing left out, the empty result has another cause and the caller's general wording
    // applies.
    if (leftOut == 0)
        return std::nullopt;
    QString caption = QString::number(read) + QStringLiteral(" files read, ") + QString::number(leftOut)
        + QStringLiteral(" left out as scripted or not from the terminal");
    if (notRead > 0)
        caption += QStringLiteral(", ") + QString::number(notRead) + QStringLiteral(" files not read");
    return caption + QLatin1Char('.');
}

// One arrangement of a pair of panels. Its ideal width is fixed: a panel needs the room of its bar
// rows (title, a bar of useful length, value) and its padding. Asking the wrapped captions inside
// for their ideal widths would lay their text out at guessed widths on every report.
class PairArrangement : public QWidget {
public:
    explicit PairArrangement(int idealWidth)
        : idealWidth_(idealWidth)
    {
    }
    // Only the width expresses a wish. The height stays 0 because it depends on how the captions
    // wrap.
    QSize sizeHint() const override { return {idealWidth_, 0}; }
    // Lets the arrangement shrink below its ideal width instead of forcing the window wider.
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int idealWidth_;
};

// Adds up to 426: two paddings of 18, then 190, 120 and 60 with gaps of 10 between them. It has to
// follow if the panels' padding or bar rows change. A side-by-side pair asks for 2 * 426 + 14 =
// 866.
constexpr int panelIdealWidth = 2 * 18 + 190 + 10 + 120 + 10 + 60;

// Two panels side by side, tops aligned, or stacked when that does not fit.
QWidget* pair(QWidget* (*first)(const ContextCore::SessionTimeReport&),
    QWidget* (*second)(const ContextCore::SessionTimeReport&), const ContextCore::SessionTimeReport& report,
    const QString& name)
{
    // Takes builders rather than finished panels because a widget can have only one parent. Each
    // builder runs twice, once per arrangement, so object names inside the panels occur twice
    // under this container.
    auto* container = new FirstFitContainer;
    container->setObjectName(name);
    auto* wide = new PairArrangement(2 * panelIdealWidth + 14);
    QHBoxLayout* across = row(wide, 14);
    across->addWidget(first(report), 1, Qt::AlignTop);
    across->addWidget(second(report), 1, Qt::AlignTop);
    container->addArrangement(wide);
    auto* narrow = new PairArrangement(panelIdealWidth);
    auto* down = new QVBoxLayout(narrow);
    down->setContentsMargins(0, 0, 0, 0);
    down->setSpacing(14);
    down->addWidget(first(report));
    down->addWidget(second(report));
    container->addArrangement(narrow);
    return container;
}

} // namespace

// Sets up the fixed frame, connects to the model and builds the first controls and content from
// its current state. No read starts here; that waits for the first show event.
SessionTimeView::SessionTimeView(FerrowindModel* model, std::chrono::milliseconds interval, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , interval_(interval)
    , jobs_(BackgroundJobs::inside(model->jobs()))
{
    setObjectName(QStringLiteral("sessionTime"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(14);

    // The probe sits in the screen's tree with no size, so it is in whatever window shows the screen.
    visibility_ = new SessionTimeVisibility;
    new SessionTimeWindowReader(visibility_, this);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(4);
    auto* title = new QuillonUI::QNDisplay(QStringLiteral("session time · every local session"), std::nullopt, 13);
    title->setAccessibleName(QStringLiteral("Session time, every local session"));
    headerColumn->addWidget(title);
    QLabel* lede = makeText(QStringLiteral("Where Claude and Codex session time went: model work, local runs, CI, "
                                           "subagents, and waiting on you."),
        textFont(TextStyle::caption), FerrowindTheme::muted(), header);
    lede->setWordWrap(true);
    headerColumn->addWidget(lede);
    column_->addWidget(header);

    auto* controlsHost = new QWidget(this);
    controlsHost_ = new QVBoxLayout(controlsHost);
    controlsHost_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(controlsHost);

    auto* contentHost = new QWidget(this);
    contentHost_ = new QVBoxLayout(contentHost);
    contentHost_->setContentsMargins(0, 0, 0, 0);
    contentHost_->setSpacing(14);
    column_->addWidget(contentHost);

    SessionTimeModel& part = model_->sessionTime();
    // The menus are rebuilt only if the folder list differs, since a rebuild replaces them and
    // disturbs the focus. The content is rebuilt for each new report.
    connect(&part, &SessionTimeModel::sessionTimeReportChanged, this, [this] {
        if (workspaceKeys() != shownKeys_)
            rebuildControls();
        rebuildContent();
    });
    // The first snapshot turns "Read sessions" into "Refresh", and the content depends on it too,
    // through the coverage lines and the empty panel's wording.
    connect(&part, &SessionTimeModel::sessionTimeSnapshotChanged, this, [this] {
        refreshReadButtons();
        rebuildContent();
    });
    connect(&part, &SessionTimeModel::isSessionTimeLoadingChanged, this, [this] {
        // A report on screen stays as it is while a scan runs; only the empty panel follows.
        refreshReadButtons();
        refreshEmptyPanel();
    });
    // Progress arrives as two separate signals with the same effect. The report is left alone, so
    // a running count does not rebuild it.
    for (auto signal :
        {&SessionTimeModel::sessionTimeFilesReadChanged, &SessionTimeModel::sessionTimeFilesTotalChanged})
        connect(&part, signal, this, [this] {
            refreshReadButtons();
            refreshEmptyPanel();
        });
    // A folder chosen elsewhere stays offered even when the report no longer lists it.
    connect(&part, &SessionTimeModel::sessionTimeWorkspaceChanged, this, &SessionTimeView::rebuildControls);
    // The empty panel names the files left out only while the filters are at their widest.
    for (auto signal : {&SessionTimeModel::sessionTimeAgentChanged, &SessionTimeModel::sessionTimeWorkspaceChanged,
             &SessionTimeModel::sessionTimeRangeChanged})
        connect(&part, signal, this, &SessionTimeView::refreshEmptyPanel);

    // Fires once per start. The next wait is set by sleep or tick, which lets a read of any length
    // sit between two waits.
    sleepTimer_.setSingleShot(true);
    connect(&sleepTimer_, &QTimer::timeout, this, &SessionTimeView::tick);

    // The connections above report changes only, so the initial state has to be drawn explicitly.
    // The controls come first, as in later rebuilds.
    rebuildControls();
    rebuildContent();
}

SessionTimeView::~SessionTimeView() = default;

// Reads a flag kept in the application's settings, so it outlasts the process. Until read has
// stored it, the loop starts no reads of its own.
bool SessionTimeView::hasRead() const
{
    return QSettings().value(QString::fromLatin1(readKey), false).toBool();
}

QString SessionTimeView::progressText(std::int64_t read, std::int64_t total)
{
    // Before the total is known there is nothing to count against. With 3 of 120 the text is
    // "Reading 3 of 120 files…".
    if (total < 1)
        return QStringLiteral("Reading sessions…");
    return QStringLiteral("Reading ") + QString::number(read) + QStringLiteral(" of ") + QString::number(total)
        + QStringLiteral(" files…");
}

double SessionTimeView::progressFraction(std::int64_t read, std::int64_t total)
{
    // Returns 0 for an unknown total instead of dividing by it; 30 of 120 gives 0.25.
    return total < 1 ? 0 : double(read) / double(total);
}

QString SessionTimeView::progressText() const
{
    const SessionTimeModel& part = model_->sessionTime();
    return progressText(part.sessionTimeFilesRead(), part.sessionTimeFilesTotal());
}

double SessionTimeView::progressFraction() const
{
    const SessionTimeModel& part = model_->sessionTime();
    return progressFraction(part.sessionTimeFilesRead(), part.sessionTimeFilesTotal());
}

QList<ContextChoice<QString>> SessionTimeView::workspaceChoices(const QStringList& keys, const QString& current)
{
    // The empty key stands for all folders and always comes first. A current folder missing from
    // the keys goes right after it, so the menu can still show the active choice.
    QList<ContextChoice<QString>> choices {{QString(), QStringLiteral("All folders")}};
    // Keys come from the folders transcripts name: shown with control characters made visible.
    if (!current.isEmpty() && !keys.contains(current))
        choices.append({current, displayName(current)});
    for (const QString& key : keys)
        choices.append({key, displayName(key)});
    return choices;
}

QList<ContextChoice<QString>> SessionTimeView::zoneChoices(
    const QString& systemZoneID, const QString& systemAbbreviation)
{
    // Without an abbreviation the ID stands in, so the brackets are never left empty for a known
    // zone.
    const QString name = systemAbbreviation.isEmpty() ? systemZoneID : systemAbbreviation;
    QList<ContextChoice<QString>> choices {{QString(), QStringLiteral("System (") + name + QLatin1Char(')')}};
    for (const auto& [id, label] : fixedZones)
        if (QString::fromLatin1(id) != systemZoneID)
            choices.append({QString::fromLatin1(id), QString::fromUtf8(label)});
    return choices;
}

QList<ContextChoice<QString>> SessionTimeView::zoneChoices()
{
    const QString id = DateStyle::systemZoneID();
    const QTimeZone zone(id.toUtf8());
    // Asks for the abbreviation at the present moment, because zones with daylight saving change
    // theirs during the year. An invalid zone gives an empty text, which the overload replaces
    // with the ID.
    const QString abbreviation = zone.isValid() ? zone.abbreviation(QDateTime::currentDateTimeUtc()) : QString();
    return zoneChoices(id, abbreviation);
}

// Follows the same fallback as the first menu entry, so the short title on the control and the
// text in the open menu name the zone alike.
QString SessionTimeView::systemZoneName()
{
    const QString id = DateStyle::systemZoneID();
    const QTimeZone zone(id.toUtf8());
    const QString abbreviation = zone.isValid() ? zone.abbreviation(QDateTime::currentDateTimeUtc()) : QString();
    return abbreviation.isEmpty() ? id : abbreviation;
}

// Takes the keys in the report's order up to the limit, and an empty list without a report. The
// result doubles as the comparison value that decides whether the menus need rebuilding.
QStringList SessionTimeView::workspaceKeys() const
{
    QStringList keys;
    if (const auto& report = model_->sessionTime().sessionTimeReport())
        for (const auto& workspace : report->workspaces) {
            if (keys.size() == workspaceLimit)
                break;
            keys.append(QString::fromStdString(workspace.key));
        }
    return keys;
}

FerrowindButton* SessionTimeView::readButton() const
{
    if (!controls_)
        return nullptr;
    // readButtons_ is filled in the order the arrangements are added, wide then narrow, so the
    // container's index selects the visible button. The lower bound of 0 covers a container that
    // reports a negative index, and value() returns an empty entry if the list is too short.
    const int shown = std::max(0, controls_->currentIndex());
    return readButtons_.value(shown);
}

void SessionTimeView::read()
{
    // Stored before the read begins, so asking for a read is enough to allow automatic ones later,
    // whatever its outcome.
    QSettings().setValue(QString::fromLatin1(readKey), true);
    model_->sessionTime().refreshSessionTime();
}

void SessionTimeView::holdFocusFrom(QWidget* leaving)
{
    // Qt hands the focus of a widget being disabled or hidden to the next one in the chain, and the
    // page's scroll area scrolls that one into view: the page would jump away from what the user
    // reads. The screen itself holds the focus instead, which scrolls nothing.
    QWidget* focused = QApplication::focusWidget();
    // Acts only if the focus is on the leaving widget or inside it. Focus elsewhere belongs to the
    // user and stays put.
    if (!leaving || !focused || (focused != leaving && !leaving->isAncestorOf(focused)))
        return;
    for (const auto& button : readButtons_)
        if (button && button == focused)
            focusOnReadButton_ = true;
    setFocus(Qt::OtherFocusReason);
}

// Replaces the whole set of controls, both arrangements at once. It runs at construction, when the
// folder list changes and when another folder is chosen.
void SessionTimeView::rebuildControls()
{
    shownKeys_ = workspaceKeys();
    if (controls_) {
        // Must come before readButtons_ is cleared, because holdFocusFrom recognises a focused
        // read button by looking for it in that list.
        holdFocusFrom(controls_);
        controls_->hide();
        // Deleted later, not at once: the folder menu inside may be the one whose choice led to
        // this call and still be running its handler.
        controls_->deleteLater();
    }
    readButtons_.clear();
    controls_ = new FirstFitContainer;
    controls_->setObjectName(QStringLiteral("sessionTimeControls"));
    // Each call appends its own read button, so this order must match the container's indexes that
    // readButton uses.
    controls_->addArrangement(makeControls(true));
    controls_->addArrangement(makeControls(false));
    controlsHost_->addWidget(controls_);
    // New buttons start with a default title and enabled, so they take on the loading state here.
    // If a read button had the focus before the rebuild and no scan runs, its successor gets it
    // back.
    refreshReadButtons();
}

// Builds one full set of menus and a button, laid out on one line or two. Both sets work on the
// same model, and the refresh signals keep the hidden set in step with the visible one. The menus
// hold references to the model's parts, so the model has to outlive them.
QWidget* SessionTimeView::makeControls(bool wide)
{
    SessionTimeModel& part = model_->sessionTime();
    NavigationModel& navigation = model_->navigation();

    auto* agent = new ContextChoiceMenu<SessionTimeAgentChoice>(QStringLiteral("Agent"),
        {[&part] { return part.sessionTimeAgent(); },
            [&part](const SessionTimeAgentChoice& value) { part.setSessionTimeAgent(value); }},
        {{SessionTimeAgentChoice::all, QStringLiteral("All agents")},
            {SessionTimeAgentChoice::claude, QStringLiteral("Claude")},
            {SessionTimeAgentChoice::codex, QStringLiteral("Codex")}},
        150);
    agent->setObjectName(QStringLiteral("agentMenu"));
    agent->refreshWhen(&part, &SessionTimeModel::sessionTimeAgentChanged);

    // Has no refresh signal, unlike the other menus: a change of folder rebuilds the controls,
    // which creates this menu again with a fresh list.
    auto* folder = new ContextChoiceMenu<QString>(QStringLiteral("Folder"),
        {[&part] { return part.sessionTimeWorkspace(); },
            [&part](const QString& value) { part.setSessionTimeWorkspace(value); }},
        workspaceChoices(shownKeys_, part.sessionTimeWorkspace()), 210);
    folder->setObjectName(QStringLiteral("workspaceMenu"));

    QList<ContextChoice<SessionTimeRange>> ranges;
    for (SessionTimeRange range :
        {SessionTimeRange::week, SessionTimeRange::month, SessionTimeRange::quarter, SessionTimeRange::all})
        ranges.append({range, QString::fromUtf8(SessionTimeChoices::menuTitle(range))});
    auto* range = new ContextChoiceMenu<SessionTimeRange>(QStringLiteral("Range"),
        {[&part] { return part.sessionTimeRange(); },
            [&part](const SessionTimeRange& value) { part.setSessionTimeRange(value); }},
        ranges, 160);
    range->setObjectName(QStringLiteral("rangeMenu"));
    range->refreshWhen(&part, &SessionTimeModel::sessionTimeRangeChanged);

    auto* scale = new ContextChoiceMenu<SessionTimeScale>(QStringLiteral("By"),
        {[&part] { return part.sessionTimeScale(); },
            [&part](const SessionTimeScale& value) { part.setSessionTimeScale(value); }},
        {{SessionTimeScale::day, QStringLiteral("Day")}, {SessionTimeScale::week, QStringLiteral("Week")}}, 110);
    scale->setObjectName(QStringLiteral("scaleMenu"));
    scale->refreshWhen(&part, &SessionTimeModel::sessionTimeScaleChanged);

    const QList<ContextChoice<QString>> zones = zoneChoices();
    auto* zone = new ContextChoiceMenu<QString>(QStringLiteral("Time zone"),
        {[&navigation] { return navigation.sessionTimeZoneID(); },
            [&navigation](const QString& value) { navigation.setSessionTimeZoneID(value); }},
        zones, 170);
    zone->setObjectName(QStringLiteral("zoneMenu"));
    // The system entry ("System (GMT)") is too long for the control: cut at its end it would read
    // "System (…" and hide the zone, so the control shows the zone's own short name instead.
    QStringList compact;
    for (const auto& choice : zones)
        compact.append(choice.title);
    // The system entry is the first one zoneChoices adds, so the list is not empty and only its
    // front title needs replacing. The compact titles must stay parallel to the choices.
    compact.front() = systemZoneName();
    zone->setCompactTitles(compact);
    zone->refreshWhen(&navigation, &NavigationModel::sessionTimeZoneIDChanged);

    auto* button = new FerrowindButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Read sessions"));
    button->setObjectName(QStringLiteral("readButton"));
    connect(button, &QAbstractButton::clicked, this, &SessionTimeView::read);
    // Registering the button here is what lets refreshReadButtons update it in both arrangements.
    readButtons_.append(button);

    auto* arrangement = new QWidget;
    if (wide) {
        QHBoxLayout* line = row(arrangement, 10);
        for (QWidget* menu : std::initializer_list<QWidget*> {agent, folder, range, scale, zone})
            line->addWidget(menu, 0, Qt::AlignVCenter);
        // The row's spacing already keeps the button at least 8 points away.
        line->addStretch(1);
        line->addWidget(button, 0, Qt::AlignVCenter);
        return arrangement;
    }
    auto* lines = new QVBoxLayout(arrangement);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    auto* first = new QWidget(arrangement);
    QHBoxLayout* firstLine = row(first, 10);
    firstLine->addWidget(agent, 0, Qt::AlignVCenter);
    firstLine->addWidget(folder, 0, Qt::AlignVCenter);
    firstLine->addStretch(1);
    lines->addWidget(first);
    auto* second = new QWidget(arrangement);
    QHBoxLayout* secondLine = row(second, 10);
    // In the narrow form the button shares the second line with the menus, and the stretch behind
    // it keeps the items to the left.
    for (QWidget* item : std::initializer_list<QWidget*> {range, scale, zone, button})
        secondLine->addWidget(item, 0, Qt::AlignVCenter);
    secondLine->addStretch(1);
    lines->addWidget(second);
    return arrangement;
}

void SessionTimeView::refreshReadButtons()
{
    const SessionTimeModel& part = model_->sessionTime();
    const bool loading = part.isSessionTimeLoading();
    // Loading takes precedence over the snapshot, so a refresh shows its progress too, and not
    // just the first read.
    const QString title = loading     ? progressText()
        : !part.sessionTimeSnapshot() ? QStringLiteral("Read sessions")
                                      : QStringLiteral("Refresh");
    for (const auto& button : readButtons_) {
        if (!button)
            continue;
        button->setText(title);
        // The focus has to move before the button is disabled; afterwards Qt would already have
        // passed it on.
        if (loading)
            holdFocusFrom(button);
        button->setEnabled(!loading);
    }
    // The keyboard goes back to the read button once it can be pressed again, unless the user has
    // moved it elsewhere meanwhile.
    if (!loading && focusOnReadButton_) {
        // Cleared even if the focus is not handed back, so a later scan cannot pull the keyboard
        // away from where the user has since gone.
        focusOnReadButton_ = false;
        if (hasFocus() && readButton())
            readButton()->setFocus(Qt::OtherFocusReason);
    }
}

// Throws the current content away and builds a report or an empty panel from the model's state.
// The only thing carried over from the old widgets is whether the notes were open.
void SessionTimeView::rebuildContent()
{
    // Must be read before the old widgets go. With the empty panel on screen report_ is null and
    // the last known state is kept, so the notes reopen as they were when a report returns.
    if (report_ && notesDisclosure_)
        notesExpanded_ = notesDisclosure_->isExpanded();
    holdFocusFrom(contentHost_->parentWidget());
    ScreenScaffold::removeWidgetsLater(contentHost_);
    // Both pointers are cleared because the old widgets are on their way out. At most one is set
    // again below, which is how refreshEmptyPanel knows whether it has anything to do.
    report_ = nullptr;
    emptyPanel_ = nullptr;
    if (showsReport(model_->sessionTime().sessionTimeReport()))
        contentHost_->addWidget(makeReport());
    else
        contentHost_->addWidget(makeEmptyPanel());
}

// Creates the widgets with empty texts and leaves the wording to refreshEmptyPanel, so the first
// display and later updates follow the same rules.
QWidget* SessionTimeView::makeEmptyPanel()
{
    auto* panel = new Panel(18);
    panel->setObjectName(QStringLiteral("sessionTimeEmpty"));
    QVBoxLayout* column = panel->contentLayout();
    column->setSpacing(10);
    column->setAlignment(Qt::AlignTop);
    emptyHeadline_ = makeText({}, textFont(TextStyle::headline), FerrowindTheme::palette().foreground);
    emptyHeadline_->setObjectName(QStringLiteral("emptyHeadline"));
    column->addWidget(emptyHeadline_);
    emptyCaption_ = makeText({}, textFont(TextStyle::caption), FerrowindTheme::muted());
    emptyCaption_->setObjectName(QStringLiteral("emptyCaption"));
    emptyCaption_->setWordWrap(true);
    column->addWidget(emptyCaption_);
    // The bar sits in a row of its own, so its narrow cap does not narrow the texts above it.
    auto* barRow = new QWidget;
    QHBoxLayout* barLine = row(barRow, 0);
    progressBar_ = new QProgressBar(barRow);
    progressBar_->setObjectName(QStringLiteral("readProgress"));
    // Thousandths give the bar finer steps than percent, and refreshEmptyPanel scales to the same
    // 1000.
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    progressBar_->setMaximumWidth(320);
    progressBar_->setFixedHeight(6);
    barLine->addWidget(progressBar_, 1);
    barLine->addStretch(0);
    column->addWidget(barRow);
    // Must be set before the refresh below, which returns at once while this is null and would
    // leave the texts empty.
    emptyPanel_ = panel;
    refreshEmptyPanel();
    return panel;
}

void SessionTimeView::refreshEmptyPanel()
{
    if (!emptyPanel_)
        return;
    const SessionTimeModel& part = model_->sessionTime();
    const bool loading = part.isSessionTimeLoading();
    const bool hasSnapshot = part.sessionTimeSnapshot() != nullptr;
    const auto leftOut = leftOutCaption(part);
    // The first matching case wins: a running scan, then no read yet, then sessions left out by
    // the scan, and last the filters.
    emptyHeadline_->setText(loading ? progressText()
            : !hasSnapshot          ? QStringLiteral("Session time has not been read yet")
            : leftOut               ? QStringLiteral("No interactive sessions found")
                                    : QStringLiteral("No sessions match these filters"));
    emptyCaption_->setText(leftOut ? *leftOut
            : hasSnapshot          ? QStringLiteral("Try a longer range, another folder, or all agents.")
                          : QStringLiteral("Reads local transcripts under ~/.claude/projects and ~/.codex/sessions. "
                                           "The first read can take a minute; later reads use a cache."));
    progressBar_->setVisible(loading);
    // 37 files of 120 give 0.3083, shown as 308 of 1000. The value is set even while the bar is
    // hidden.
    progressBar_->setValue(static_cast<int>(std::lround(progressFraction() * 1000)));
}

// Needs a report in the model; rebuildContent checks that before calling. The snapshot may still
// be null, which the notes accept.
QWidget* SessionTimeView::makeReport()
{
    const SessionTimeModel& part = model_->sessionTime();
    QWidget* sections = content(*part.sessionTimeReport(), part.sessionTimeSnapshot().get(), QDir::homePath());
    // Found by the object name that content gives it, so the two names have to stay the same. The
    // pointer is used straight away without a null check.
    notesDisclosure_ = sections->findChild<Disclosure*>(QStringLiteral("notesDisclosure"));
    notesDisclosure_->setExpanded(notesExpanded_);
    report_ = sections;
    return sections;
}

// Assembles the sections from its arguments alone and touches no member, so the same input gives
// the same page whatever the state of the screen.
QWidget* SessionTimeView::content(
    const ContextCore::SessionTimeReport& report, const ContextCore::SessionTimeSnapshot* snapshot, const QString& home)
{
    auto* sections = new QWidget;
    sections->setObjectName(QStringLiteral("sessionTimeReport"));
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(SessionTimeAnswer::answer(report));
    column->addWidget(SessionTimeAnswer::tiles(report));
    // Worked out once and passed to both the chart and the table, so a period carries the same
    // title in each.
    const QStringList titles = SessionTimePeriodSections::periodTitles(report);
    column->addWidget(SessionTimePeriodSections::periodChart(report, titles));
    column->addWidget(SessionTimePeriodSections::periodTable(report, titles));
    column->addWidget(pair(&SessionTimeClockSections::sharedClock, &SessionTimeClockSections::parallel, report,
        QStringLiteral("clockPair")));
    column->addWidget(pair(&SessionTimeClockSections::blockingDetail, &SessionTimeSignalSections::signalsPanel, report,
        QStringLiteral("blockingPair")));
    column->addWidget(SessionTimeSignalSections::foldersPanel(report, home));
    // The notes are built along with the rest even while folded away; makeReport then restores
    // whether they are open.
    auto* disclosure = new Disclosure(QStringLiteral("Sources, coverage and limits"));
    disclosure->setObjectName(QStringLiteral("notesDisclosure"));
    disclosure->setContent(SessionTimeSignalSections::notes(report, snapshot));
    column->addWidget(disclosure);
    return sections;
}

void SessionTimeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A screen can be shown many times, but the loop must start once, or every return to it would
    // add another chain of sleeps and reads. The loop goes on while the screen is hidden.
    if (!loopStarted_) {
        loopStarted_ = true;
        startLoop();
    }
}

void SessionTimeView::startLoop()
{
    // The first read of a newly shown screen does not ask whether the window is on view.
    if (hasRead() && !model_->sessionTime().sessionTimeSnapshot()) {
        readAutomatically();
        return;
    }
    sleep();
}

void SessionTimeView::sleep()
{
    // The boot clock's time is the true start of the wait; the timer only decides when to look at
    // it. An interval shorter than the longest tick is waited in one go.
    sleepStartedMs_ = bootClockMs();
    sleepTimer_.start(static_cast<int>(std::min<std::int64_t>(interval_.count(), longestTickMs)));
}

void SessionTimeView::tick()
{
    // Measures elapsed time instead of counting ticks. An interval of 12 s is waited as 5, 5 and 2
    // s, and if the computer slept through the end, the first tick after waking finds nothing
    // remaining.
    const std::int64_t remaining = interval_.count() - (bootClockMs() - sleepStartedMs_);
    if (remaining > 0) {
        sleepTimer_.start(static_cast<int>(std::min(remaining, longestTickMs)));
        return;
    }
    // If a read is not allowed now, a whole new interval begins. Bringing the window back on view
    // therefore does not trigger a read by itself; the next expiry does.
    if (hasRead() && visibility_->allowsAutomaticRead())
        readAutomatically();
    else
        sleep();
}

// The next sleep is started from the finish callback, so the interval runs from the end of one
// automatic read to the start of the next, however long the read takes.
void SessionTimeView::readAutomatically()
{
    ++automaticReads_;
    // Each read is awaited before the next sleep, so this screen's reads never overlap.
    jobs_.whenFinished(model_->sessionTime().refreshSessionTime(), [this] { sleep(); });
}

} // namespace Ferrowind

#include "moc_SessionTimeView.cpp"
