/*
 * Draws one agent's indexed usage and its local activity files, and starts the background scan
 * that finds those files. Data takes one path: content() gathers the usage model's report, the
 * last scan result and the view's own flags, and rebuild() replaces the whole body with widgets
 * made from that value. The first scan waits until the view is shown; after that a change of agent
 * or a refresh starts a new one. State that must outlive a redraw, such as filesOpen_ and
 * expanded_, lives in members, because the widgets in the body do not survive one.
 */
#include "app/Usage/AgentRecordedActivityView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FileManagerReveal.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/Usage/ActivityAnswersContent.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AgentActivityFiles;
using ContextCore::AgentRuntime;

namespace {

// Null while the model holds no report. The pointer borrows from the model, so content() passes it
// to make() within the same call.
const ContextCore::LocalUsageReport* usageReport(const FerrowindModel& model)
{
    const auto& report = model.usage().usageReport();
    return report ? &*report : nullptr;
}

// The unified usage history narrowed to this agent alone.
void showHistoryOf(FerrowindModel& model, const QString& agentKey)
{
    model.usage().setUsageHistoryAgents({agentKey.toStdString()});
}

QColor primaryText()
{
    return FerrowindTheme::palette().foreground;
}

// The label has no parent yet; the layout that receives it gives it one.
QLabel* wrappedText(const QString& text, TextStyle style, const QColor& color,
    std::optional<QFont::Weight> weight = std::nullopt, FontDesign design = FontDesign::standard)
{
    auto* label = makeText(text, textFont(style, weight, design), color);
    label->setWordWrap(true);
    return label;
}

// A small text button in the caption style.
FerrowindButton* captionButton(const QString& title, const QString& spoken)
{
    auto* button = new FerrowindButton(title);
    button->setFont(textFont(TextStyle::caption));
    button->setAccessibleName(spoken);
    return button;
}

SelectableLabel* monospacedPath(const QString& text)
{
    auto* label = new SelectableLabel(text);
    label->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    setTextColor(label, primaryText());
    return label;
}

} // namespace

// No scan starts here: construction draws the current state, and showEvent starts the first scan,
// so a view that stays hidden costs no disk walk. Scanner, revealer and link opener are
// replaceable functions, which lets a caller run the view without the real disk, file manager or
// browser.
AgentRecordedActivityView::AgentRecordedActivityView(
    FerrowindModel* model, AgentRuntime runtime, QWidget* parent, Scanner scanner)
    : QWidget(parent)
    , model_(model)
    , runtime_(runtime)
    , scanner_(std::move(scanner))
    , revealer_([](const QString& path) { FileManagerReveal::reveal(path); })
    , linkOpener_([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , jobs_(BackgroundJobs::inside(model->jobs()))
{
    setObjectName(QStringLiteral("recordedActivity"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new Panel(18, this);
    body_ = panel->contentLayout();
    // The card keeps its content at its ideal width; this stack takes the card's full width, so its
    // texts wrap at it.
    body_->setAlignment(Qt::Alignment());
    body_->setSpacing(12);
    outer->addWidget(panel);
    // content() reads both the report and the loading flag, so a change in either one redraws. The
    // loop needs the two signals to have the same signature.
    for (auto signal : {&UsageModel::usageReportChanged, &UsageModel::isUsageLoadingChanged})
        connect(&model_->usage(), signal, this, &AgentRecordedActivityView::rebuild);
    rebuild();
}

AgentRecordedActivityView::Scanner AgentRecordedActivityView::defaultScanner()
{
    // The limit of 12000 entries bounds the walk, and the stop token lets a replaced scan end
    // early.
    return [](AgentRuntime runtime, const std::filesystem::path& home, std::stop_token stop) {
        return AgentActivityFiles::scan(runtime, home, entryLimit, std::move(stop));
    };
}

void AgentRecordedActivityView::setRuntime(AgentRuntime runtime)
{
    // Choosing the current agent again must not restart its scan or fold the file list, both of
    // which startScan does.
    if (runtime == runtime_)
        return;
    runtime_ = runtime;
    // Before the first show a redraw is enough, since showEvent will scan for whichever agent is
    // set by then. The startScan branch needs no rebuild of its own, because the job's flag
    // callback redraws.
    if (started_)
        startScan();
    else
        rebuild();
}

void AgentRecordedActivityView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the view becomes visible again, so started_ limits this to
    // the first one. Later scans come from setRuntime and refreshHistory.
    if (!started_) {
        started_ = true;
        startScan();
    }
}

void AgentRecordedActivityView::startScan()
{
    // The scan this one replaces stops at its next entry; its result, if any, is dropped.
    expanded_ = false;
    BackgroundJobs::Job<AgentActivityFiles> job;
    // The work runs off the main thread, so it holds copies of the scanner, the agent and the home
    // path and does not touch the view. A later setRuntime therefore cannot change a job already
    // under way.
    job.work = [scanner = scanner_, runtime = runtime_, home = std::filesystem::path(QDir::homePath().toStdString())](
                   std::stop_token stop) { return scanner(runtime, home, std::move(stop)); };
    // This stores the result and nothing more; the redraw comes from the flag callback below.
    job.apply = [this](AgentActivityFiles& result) { snapshot_ = std::move(result); };
    // Scans that share this sequence replace one another. Without it a slow scan of the previous
    // agent could finish last and overwrite the current agent's files.
    job.sequence = &scans_;
    job.flags = {{"scan", [this](bool running) {
                      scanning_ = running;
                      rebuild();
                  }}};
    jobs_.run(std::move(job));
}

// The input points into the model's report and into snapshot_, so it is built and used up in one
// call on the main thread rather than kept.
RecordedActivityContent AgentRecordedActivityView::content() const
{
    RecordedActivityContent::Input input;
    input.report = usageReport(*model_);
    input.usageLoading = model_->usage().isUsageLoading();
    input.runtime = runtime_;
    // Null until a first scan has delivered. After a change of agent this can still be the
    // previous agent's result, so the current runtime is passed beside it.
    input.snapshot = snapshot_ ? &*snapshot_ : nullptr;
    input.scanning = scanning_;
    input.expanded = expanded_;
    input.home = QDir::homePath();
    return RecordedActivityContent::make(input);
}

void AgentRecordedActivityView::refreshHistory()
{
    // Counts the refreshes asked for here; a change of agent does not raise it.
    ++revision_;
    // The file scan and the usage report are refreshed independently, and each redraws the view
    // when it reports a change.
    startScan();
    model_->refreshUsage(true);
}

void AgentRecordedActivityView::toggleExpanded()
{
    // The unfolded state lasts until the next scan, since startScan sets it back to false.
    expanded_ = !expanded_;
    rebuild();
}

void AgentRecordedActivityView::inspectFolder(const QString& project)
{
    // The folder and both pending filters are set before show(), so they are in place by the time
    // the skills section opens.
    model_->workingFolder().setSkillWorkingFolder(project);
    model_->navigation().setPendingSkillAllFolders(false);
    model_->navigation().setPendingSkillRuntime(runtime_);
    model_->navigation().show(AppSection::skills);
}

void AgentRecordedActivityView::openUsageHistory()
{
    // The filter is narrowed first, so the overview section already has it when it is shown.
    showHistoryOf(*model_, ActivityAnswersContent::agentKey(runtime_));
    model_->navigation().show(AppSection::overview);
}

void AgentRecordedActivityView::reveal(const QString& path)
{
    revealer_(path);
}

void AgentRecordedActivityView::openCursorDashboard()
{
    linkOpener_(cursorDashboard);
}

// Replaces the whole body. This can run inside the click of a button that is itself being
// replaced, as with refreshHistory and toggleExpanded, so the old widgets have to outlive the call
// and are removed later rather than deleted on the spot.
void AgentRecordedActivityView::rebuild()
{
    ScreenScaffold::removeWidgetsLater(body_);
    // One value feeds the header, the usage part and the file part, so they cannot disagree within
    // a drawing.
    const auto shown = content();
    body_->addWidget(header(shown));
    // Appends to body_ itself, while header() and files() return a widget, so the order of these
    // three calls is the order on screen.
    addIndexedUsage(shown);
    body_->addWidget(files(shown));

    auto* history = captionButton(
        QStringLiteral("open this agent’s usage history"), QStringLiteral("Open this agent’s usage history"));
    history->setObjectName(QStringLiteral("openUsageHistory"));
    connect(history, &QAbstractButton::clicked, this, &AgentRecordedActivityView::openUsageHistory);
    body_->addWidget(history, 0, Qt::AlignLeading);

    if (shown.showsCursorDashboard) {
        auto* link = makeText(QStringLiteral("Open Cursor usage dashboard"), textFont(TextStyle::caption),
            FerrowindTheme::palette().brand);
        link->setObjectName(QStringLiteral("cursorDashboard"));
        // The label's first text is plain; it is replaced by an anchor, which needs the rich text
        // format to be read as a link. The colour is written into the markup so that it matches
        // the brand colour instead of the palette's link colour.
        link->setTextFormat(Qt::RichText);
        link->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
                          .arg(cursorDashboard.toString(), FerrowindTheme::palette().brand.name(),
                              QStringLiteral("Open Cursor usage dashboard")));
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        link->setCursor(Qt::PointingHandCursor);
        // The click goes through openCursorDashboard, so an opener set with setLinkOpener receives
        // it too.
        connect(link, &QLabel::linkActivated, this, [this] { openCursorDashboard(); });
        // The label's text is now markup, so the spoken name is given separately as plain words.
        link->setAccessibleName(QStringLiteral("Open Cursor usage dashboard"));
        ShellAccessibility::setLink(link, cursorDashboard.toString());
        body_->addWidget(link, 0, Qt::AlignLeading);
        body_->addWidget(wrappedText(QStringLiteral("Cursor transcript files provide local activity evidence. Billing "
                                                    "and usage analytics remain in Cursor's dashboard; file counts are "
                                                    "not usage totals."),
            TextStyle::caption2, FerrowindTheme::muted()));
    }
}

QWidget* AgentRecordedActivityView::header(const RecordedActivityContent& shown)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = makeText(shown.title, textFont(TextStyle::headline), primaryText(), row);
    title->setObjectName(QStringLiteral("recordedActivityTitle"));
    layout->addWidget(title, 0, Qt::AlignVCenter);
    // The stretch takes the spare width and holds the button at the trailing edge.
    layout->addStretch(1);
    auto* refresh = new FerrowindButton(shown.refreshTitle, {}, row);
    refresh->setObjectName(QStringLiteral("refreshHistory"));
    refresh->setEnabled(shown.refreshEnabled);
    connect(refresh, &QAbstractButton::clicked, this, &AgentRecordedActivityView::refreshHistory);
    layout->addWidget(refresh, 0, Qt::AlignVCenter);
    return row;
}

// Handles one of three shapes: a session count with a row per session, daily lines followed by a
// note, or the note alone. The summary line of the first and last shape carries the same object
// name, so a lookup finds it in both.
void AgentRecordedActivityView::addIndexedUsage(const RecordedActivityContent& shown)
{
    switch (shown.indexed) {
    case RecordedActivityContent::Indexed::sessions: {
        auto* count = wrappedText(shown.sessionCount, TextStyle::caption, FerrowindTheme::muted());
        count->setObjectName(QStringLiteral("indexedSummary"));
        body_->addWidget(count);
        for (const auto& session : shown.sessions) {
            auto* entry = new QWidget;
            entry->setObjectName(QStringLiteral("sessionRow"));
            auto* column = new QVBoxLayout(entry);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(3);
            auto* project = new SelectableLabel(session.project);
            project->setFont(textFont(TextStyle::callout));
            setTextColor(project, primaryText());
            column->addWidget(project);
            column->addWidget(wrappedText(session.detail, TextStyle::caption, FerrowindTheme::muted()));
            // A session without a folder to inspect gets no button.
            if (session.inspectFolder) {
                auto* inspect = captionButton(
                    QStringLiteral("inspect this folder’s skills"), QStringLiteral("Inspect this folder’s skills"));
                inspect->setObjectName(QStringLiteral("inspectFolder"));
                // The folder is copied into the lambda, because the content it comes from is a
                // local of rebuild() and is gone when the click arrives.
                connect(inspect, &QAbstractButton::clicked, this,
                    [this, folder = *session.inspectFolder] { inspectFolder(folder); });
                column->addWidget(inspect, 0, Qt::AlignLeading);
            }
            body_->addWidget(entry);
        }
        break;
    }
    case RecordedActivityContent::Indexed::devinDays:
        for (const auto& day : shown.devinDays) {
            auto* line = wrappedText(day, TextStyle::callout, primaryText());
            line->setObjectName(QStringLiteral("devinDay"));
            body_->addWidget(line);
        }
        body_->addWidget(wrappedText(shown.indexedNote, TextStyle::caption, FerrowindTheme::muted()));
        break;
    case RecordedActivityContent::Indexed::nothing: {
        auto* line = wrappedText(shown.indexedNote, TextStyle::caption, FerrowindTheme::muted());
        line->setObjectName(QStringLiteral("indexedSummary"));
        body_->addWidget(line);
        break;
    }
    }
}

// Returns a waiting row with a busy indicator until the content says that files can be shown, and
// a foldable group after that. The widget is returned without a parent and passes to the body's
// layout.
QWidget* AgentRecordedActivityView::files(const RecordedActivityContent& shown)
{
    if (!shown.showsFiles) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("findingFiles"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new BusyIndicator(14, row), 0, Qt::AlignVCenter);
        layout->addWidget(makeText(QStringLiteral("Finding local activity files…"), textFont(TextStyle::caption),
                              FerrowindTheme::muted(), row),
            0, Qt::AlignVCenter);
        layout->addStretch(1);
        return row;
    }

    auto* group = new Disclosure(shown.filesTitle);
    group->setObjectName(QStringLiteral("activityFiles"));
    group->header()->setFont(textFont(TextStyle::caption));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(8);
    // Amber marks a scan that covered part of the folder, so that a short list is not taken for a
    // full one.
    auto* status = wrappedText(shown.status, TextStyle::caption,
        shown.statusPartial ? FerrowindTheme::amber() : FerrowindTheme::muted(), QFont::DemiBold);
    status->setObjectName(QStringLiteral("scanStatus"));
    column->addWidget(status);
    auto* root = monospacedPath(shown.root);
    root->setObjectName(QStringLiteral("scanRoot"));
    column->addWidget(root);
    // The 200 in this sentence is plain text and does not follow entryLimit, which is the bound
    // handed to the scanner.
    column->addWidget(wrappedText(QStringLiteral("File dates show writes, not task completion, token use or successful "
                                                 "runs. No transcript bodies are read. Up to 200 newest files from "
                                                 "this bounded scan."),
        TextStyle::caption2, FerrowindTheme::muted()));
    for (const auto& file : shown.files) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("fileRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(monospacedPath(file.shownPath));
        texts->addWidget(makeText(file.updated, textFont(TextStyle::caption2), FerrowindTheme::muted()));
        rowLayout->addLayout(texts, 1);
        auto* reveal = captionButton(QStringLiteral("reveal"), QStringLiteral("Reveal"));
        reveal->setObjectName(QStringLiteral("reveal"));
        // The button variable hides the method of the same name, so the call needs this->. The
        // lambda copies the real path; the shortened or otherwise prepared shownPath is for
        // display.
        connect(reveal, &QAbstractButton::clicked, this, [this, path = file.path] { this->reveal(path); });
        rowLayout->addWidget(reveal, 0, Qt::AlignTop);
        column->addWidget(row);
    }
    // The content decides whether the list can be folded at all and supplies the wording for the
    // current state, so the toggle keeps no state of its own.
    if (shown.showAllTitle) {
        auto* toggle = captionButton(*shown.showAllTitle, *shown.showAllTitle);
        toggle->setObjectName(QStringLiteral("showAllFiles"));
        connect(toggle, &QAbstractButton::clicked, this, &AgentRecordedActivityView::toggleExpanded);
        column->addWidget(toggle, 0, Qt::AlignLeading);
    }
    group->setContent(content);
    // A rebuilt group knows nothing of the old one, so the open state is restored from filesOpen_.
    // This happens before the connection is made, so restoring does not count as a user's change.
    group->setExpanded(filesOpen_);
    connect(group, &Disclosure::expandedChanged, this, [this](bool open) { filesOpen_ = open; });
    return group;
}

} // namespace Ferrowind

#include "moc_AgentRecordedActivityView.cpp"
