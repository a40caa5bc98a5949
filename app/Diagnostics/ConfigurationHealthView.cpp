/*
 * Shows one agent's configuration health report: a summary with a badge, the issues as rows, a
 * foldable list of checked files and the state of a later verification. A changed report rebuilds
 * the whole content, while changes to the verification state in the model replace just the
 * verification row. Issue rows are added in batches as the user scrolls, and the file list is
 * built when first opened, so large reports stay quick to show. Copying issues stores them in the
 * model as the baseline, and the verify button checks against it.
 */
#include "app/Diagnostics/ConfigurationHealthView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Diagnostics/DiagnosticsWidgets.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Ferrowind {

using DiagnosticsWidgets::wrappedText;
using Issue = ContextCore::ConfigurationHealthIssue;
using Status = ContextCore::ConfigurationFileCheck::Status;

namespace {

// Asks for the next batch of rows the first time it is painted, that is once it scrolls into view.
class BatchSentinel : public QWidget {
public:
    BatchSentinel(std::function<void()> reached, QWidget* parent)
        : QWidget(parent)
        , reached_(std::move(reached))
    {
        // One pixel is enough; a widget without height would get no paint event, and the next
        // batch would not be asked for.
        setFixedHeight(1);
    }

protected:
    // The exchange leaves reached_ empty, so repeated paints before the timer fires do not ask
    // again. The sentinel is the timer's context object, so the call is dropped if the sentinel is
    // destroyed first.
    void paintEvent(QPaintEvent*) override
    {
        if (!reached_)
            return;
        // Not while painting: the rows it adds change the layout being painted.
        QTimer::singleShot(0, this, std::exchange(reached_, {}));
    }

private:
    std::function<void()> reached_;
};

QString runtimeName(ContextCore::AgentRuntime runtime)
{
    return fromUtf8(ContextCore::toString(runtime));
}

// One unverified file is enough to keep the badge from CHECKED and the color from mint.
bool anyUnverified(const ContextCore::ConfigurationHealthReport& report)
{
    return std::ranges::any_of(report.files,
        [](const ContextCore::ConfigurationFileCheck& file) { return file.status == Status::unverified; });
}

QString location(const Issue& issue)
{
    return displayPath(issue.path) + QStringLiteral(":%1").arg(issue.line);
}

// The least width in pixels the issue text should keep beside the buttons; below it the row moves
// the buttons underneath.
constexpr int minimumTextWidth = 260;

} // namespace

// Lays out a grid with the icon in column 0, the text in the stretching column 1, and the buttons
// in column 2 or under the text.
ConfigurationIssueRow::ConfigurationIssueRow(const Issue& issue, QWidget* parent)
    : QWidget(parent)
{
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 8, 0, 8);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(6);
    // Any severity other than error gets the warning icon and color.
    const bool error = issue.severity == ContextCore::ConfigurationIssueSeverity::error;
    auto* icon
        = new SymbolView(error ? QStringLiteral("xmark.octagon.fill") : QStringLiteral("exclamationmark.triangle.fill"),
            error ? FerrowindTheme::coral() : FerrowindTheme::amber(), 14, this);
    icon->setFixedWidth(18);
    grid_->addWidget(icon, 0, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto* text = new QWidget(this);
    auto* column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(wrappedText(displayName(issue.title), textFont(TextStyle::subheadline, QFont::DemiBold),
        FerrowindTheme::palette().foreground, text));
    column->addWidget(wrappedText(QStringLiteral("Impact: ") + displayName(issue.detail), textFont(TextStyle::caption),
        FerrowindTheme::muted(), text));
    auto* where = new SelectableLabel(location(issue), text);
    where->setFont(textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced));
    setTextColor(where, FerrowindTheme::blue());
    where->setObjectName(QStringLiteral("issueLocation"));
    column->addWidget(where);
    column->addWidget(wrappedText(QStringLiteral("Next step: ") + displayName(issue.remediation),
        textFont(TextStyle::caption2), FerrowindTheme::muted(), text));
    grid_->addWidget(text, 0, 1);
    grid_->setColumnStretch(1, 1);

    actions_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(actions_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    copyFix_ = DiagnosticsWidgets::smallButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy fix"), actions_);
    reveal_ = DiagnosticsWidgets::smallButton(
        QStringLiteral("arrow.up.forward.square"), QStringLiteral("Reveal"), actions_);
    buttons->addWidget(copyFix_);
    buttons->addWidget(reveal_);
    actions_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The buttons enter the grid here for the first time; the removal in place() then finds
    // nothing to remove.
    place(false);
}

// Moves the existing button group between two grid cells, so the buttons and their click
// connections survive. It must be taken out of the old cell first, or the layout would hold it
// twice.
void ConfigurationIssueRow::place(bool stacked)
{
    stacked_ = stacked;
    grid_->removeWidget(actions_);
    if (stacked) {
        // Gives back the width reserved for the buttons; otherwise the text would stay narrow
        // although column 2 is empty.
        grid_->setColumnMinimumWidth(2, 0);
        grid_->addWidget(actions_, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    } else {
        grid_->setColumnMinimumWidth(2, actions_->sizeHint().width() + 4);
        grid_->addWidget(actions_, 0, 2, Qt::AlignRight | Qt::AlignTop);
    }
}

void ConfigurationIssueRow::resizeEvent(QResizeEvent* event)
{
    // Adds up icon, least text width, gaps and buttons. With buttons 150 wide the limit is 18 +
    // 260 + 12 + 150 = 440: a row 439 wide stacks, one 440 wide does not.
    const bool stacked = width() < 18 + minimumTextWidth + 12 + actions_->sizeHint().width();
    // Acts just on a change of arrangement, since place() alters the layout and would otherwise do
    // so on every step of a resize.
    if (stacked != stacked_)
        place(stacked);
    QWidget::resizeEvent(event);
}

// The model must not be null, as its signals are connected here. The three signals concern the
// verification alone, so they leave the issue rows and their loaded batches untouched.
ConfigurationHealthView::ConfigurationHealthView(FerrowindModel* model, ContextCore::ConfigurationHealthReport report,
    ContextCore::AgentRuntime runtime, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , report_(std::move(report))
    , runtime_(runtime)
{
    setObjectName(QStringLiteral("configurationHealth"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    const auto& health = model_->configurationHealth();
    connect(&health, &ConfigurationHealthModel::configurationIssueBaselineChanged, this,
        &ConfigurationHealthView::rebuildVerification);
    connect(&health, &ConfigurationHealthModel::configurationIssueVerificationChanged, this,
        &ConfigurationHealthView::rebuildVerification);
    connect(&health, &ConfigurationHealthModel::isVerifyingConfigurationIssuesChanged, this,
        &ConfigurationHealthView::rebuildVerification);
    rebuild();
}

void ConfigurationHealthView::setReport(
    ContextCore::ConfigurationHealthReport report, ContextCore::AgentRuntime runtime)
{
    // An equal report keeps the widgets as they are. A rebuild would drop the batches loaded so
    // far and start again from the first.
    if (report == report_ && runtime == runtime_)
        return;
    report_ = std::move(report);
    runtime_ = runtime;
    rebuild();
}

// The check for scanned files comes first, so a report without issues reads as "no problems" just
// when something was scanned. One issue gives "1 setup problem to resolve", three give "3 setup
// problems to resolve".
QString ConfigurationHealthView::heading(const ContextCore::ConfigurationHealthReport& report)
{
    if (report.scannedFiles.empty())
        return QStringLiteral("Setup has not been verified");
    if (report.issues.empty())
        return QStringLiteral("No supported setup problems found");
    return QStringLiteral("%1 setup %2 to resolve")
        .arg(report.issues.size())
        .arg(report.issues.size() == 1 ? QStringLiteral("problem") : QStringLiteral("problems"));
}

// The word "file" agrees with the count, so one file ends in "1 configuration file checked" and
// none in "0 configuration files checked".
QString ConfigurationHealthView::caption(
    const ContextCore::ConfigurationHealthReport& report, ContextCore::AgentRuntime runtime)
{
    const auto files = report.scannedFiles.size();
    return QStringLiteral("%1 configuration · %2 errors · %3 warnings · %4 configuration %5 checked")
        .arg(runtimeName(runtime))
        .arg(report.errorCount())
        .arg(report.warningCount())
        .arg(files)
        .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

// Issues outrank the rest, so a report with two issues and an unverified file shows "2 FILE
// ISSUES", not "PARTIAL". Without issues, "CHECKED" needs at least one scanned file and no
// unverified one.
QString ConfigurationHealthView::badgeText(const ContextCore::ConfigurationHealthReport& report)
{
    if (!report.issues.empty())
        return QStringLiteral("%1 FILE ISSUES").arg(report.issues.size());
    if (!report.scannedFiles.empty())
        return anyUnverified(report) ? QStringLiteral("PARTIAL") : QStringLiteral("CHECKED");
    return QStringLiteral("UNVERIFIED");
}

// The order sets the precedence: an error wins over anything else. Mint is left for a report with
// scanned files, no unverified file, no error and no warning.
QColor ConfigurationHealthView::statusColor(const ContextCore::ConfigurationHealthReport& report)
{
    if (report.errorCount() >= 1)
        return FerrowindTheme::coral();
    if (report.scannedFiles.empty() || anyUnverified(report) || report.warningCount() >= 1)
        return FerrowindTheme::amber();
    return FerrowindTheme::mint();
}

QString ConfigurationHealthView::copyAllTitle(std::size_t count)
{
    return QStringLiteral("Copy all %1 %2")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("issue") : QStringLiteral("issues"));
}

// The model holds one verification for the whole baseline, which may come from another agent's
// report. If none of its issues belongs to the given runtime, the three lists are empty and the
// row shows zeros.
ContextCore::ConfigurationIssueVerification ConfigurationHealthView::forRuntime(
    const ContextCore::ConfigurationIssueVerification& verification, ContextCore::AgentRuntime runtime)
{
    auto keep = [runtime](const std::vector<Issue>& issues) {
        std::vector<Issue> kept;
        for (const Issue& issue : issues)
            if (issue.runtime == runtime)
                kept.push_back(issue);
        return kept;
    };
    // The braces fill the members by position, so this order must follow their declaration;
    // swapping two would compile and report issues under the wrong state.
    return {keep(verification.stillDetected), keep(verification.cleared), keep(verification.unverified)};
}

QString ConfigurationHealthView::copiedText()
{
    return QStringLiteral("Agent handoff copied. Rescan after changes; missing config files remain unverified.");
}

// Copies and records every issue of the report, including those whose rows are not loaded yet. If
// the clipboard copy fails, the previous baseline and verification stay.
void ConfigurationHealthView::copyAll()
{
    if (!DiagnosticsWidgets::copyPlainText(fromUtf8(ContextCore::IssueBriefFormatter::configuration(report_.issues))))
        return;
    // The verification goes first, so the row never shows old counts beside the new baseline.
    model_->configurationHealth().setConfigurationIssueVerification(std::nullopt);
    model_->configurationHealth().setConfigurationIssueBaseline(
        ContextCore::ConfigurationIssueBaseline {report_.issues});
}

// The baseline is replaced, not extended: after copying one fix, the next verification concerns
// this issue alone, even if all issues had been copied before.
void ConfigurationHealthView::copyFix(const Issue& issue)
{
    if (!DiagnosticsWidgets::copyPlainText(fromUtf8(ContextCore::IssueBriefFormatter::configuration({issue}))))
        return;
    model_->configurationHealth().setConfigurationIssueVerification(std::nullopt);
    // The inner braces make a list of one issue, the outer ones the baseline around it.
    model_->configurationHealth().setConfigurationIssueBaseline(ContextCore::ConfigurationIssueBaseline {{issue}});
}

void ConfigurationHealthView::reveal(const Issue& issue)
{
    FileManagerReveal::reveal(fromUtf8(issue.path), revealBackend_);
}

// Throws away the content and builds it anew from report_ and runtime_, then adds the verification
// row. Only the open or folded state of the file list is carried over.
void ConfigurationHealthView::rebuild()
{
    // Must be read before the old content goes, because the disclosure is a child of it.
    if (checked_)
        checkedExpanded_ = checked_->isExpanded();
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    // These lists and pointers refer to children of the old content, which is about to be deleted.
    // Clearing rows_ also matters for appendRows, which takes its size as the index of the next
    // issue.
    rows_.clear();
    fileStatuses_.clear();
    filePaths_.clear();
    copyAll_ = nullptr;
    noIssues_ = nullptr;
    verificationRow_ = nullptr;
    verificationText_ = nullptr;
    verify_ = nullptr;
    sentinel_ = nullptr;

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QColor text = FerrowindTheme::palette().foreground;

    heading_ = wrappedText(heading(report_), textFont(TextStyle::headline), text, content_);
    heading_->setObjectName(QStringLiteral("configurationHeading"));
    column->addWidget(heading_);
    caption_ = wrappedText(caption(report_, runtime_), textFont(TextStyle::caption), FerrowindTheme::muted(), content_);
    column->addWidget(caption_);

    auto* badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(10);
    badge_ = new CapsuleBadge(badgeText(report_), statusColor(report_), content_);
    badgeRow->addWidget(badge_, 0, Qt::AlignVCenter);
    if (!report_.issues.empty()) {
        copyAll_ = DiagnosticsWidgets::smallButton(
            QStringLiteral("doc.on.doc"), copyAllTitle(report_.issues.size()), content_);
        copyAll_->setObjectName(QStringLiteral("copyAllIssues"));
        connect(copyAll_, &QAbstractButton::clicked, this, &ConfigurationHealthView::copyAll);
        badgeRow->addWidget(copyAll_, 0, Qt::AlignVCenter);
    }
    badgeRow->addStretch(1);
    column->addLayout(badgeRow);

    column->addWidget(wrappedText(
        QStringLiteral("Checks local configuration structure, declared MCP launchers, Claude @imports, skill "
                       "descriptions and links, and memory file sizes. Credentials, remote connectivity, managed "
                       "settings and launch-time overrides are not tested."),
        textFont(TextStyle::caption), FerrowindTheme::muted(), content_));

    // This host keeps the place of the verification row in the column, so rebuildVerification can
    // replace the row later without touching what is above or below.
    auto* verificationHost = new QWidget(content_);
    verificationHost_ = new QVBoxLayout(verificationHost);
    verificationHost_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(verificationHost);

    // appendRows needs rowsLayout_, so it is called just on this branch, after the layout is made.
    // The other two branches tell "scanned and nothing found" from "nothing scanned".
    if (!report_.issues.empty()) {
        auto* rows = new QWidget(content_);
        rowsLayout_ = new QVBoxLayout(rows);
        rowsLayout_->setContentsMargins(0, 0, 0, 0);
        rowsLayout_->setSpacing(0);
        column->addWidget(rows);
        appendRows();
    } else if (!report_.scannedFiles.empty()) {
        noIssues_ = DiagnosticsWidgets::iconLabel(QStringLiteral("checkmark.seal.fill"),
            QStringLiteral("No structural configuration problems detected."),
            textFont(TextStyle::caption, QFont::DemiBold), FerrowindTheme::mint(), content_);
        column->addWidget(noIssues_);
    } else {
        noIssues_ = DiagnosticsWidgets::iconLabel(QStringLiteral("questionmark.folder"),
            QStringLiteral("No readable supported agent configuration was found."), textFont(TextStyle::caption),
            FerrowindTheme::muted(), content_);
        column->addWidget(noIssues_);
    }

    checked_ = new Disclosure(QStringLiteral("What was checked"), content_);
    // Built when first opened: a report can check thousands of files and starts folded.
    auto fill = [this, disclosure = checked_](bool expanded) {
        // The check for existing content keeps a second opening from building the list again and
        // from adding the same labels to filePaths_ and fileStatuses_ twice.
        if (expanded && !disclosure->content())
            disclosure->setContent(checkedContent());
    };
    connect(checked_, &Disclosure::expandedChanged, this, fill);
    // Fills the list before opening it, so a disclosure that was open before the rebuild has its
    // content at once. The signal from setExpanded then finds the content present and does
    // nothing.
    fill(checkedExpanded_);
    checked_->setExpanded(checkedExpanded_);
    column->addWidget(checked_);
    column->addStretch(1);
    column_->addWidget(content_);
    content_->show();
    // Comes last because it needs the new verificationHost_ and a cleared verificationRow_.
    rebuildVerification();
}

// Adds the next batch, starting after the rows already present. With 120 issues and a batch of,
// say, 50, three calls add 0 to 49, 50 to 99 and 100 to 119, and the last one leaves no sentinel.
void ConfigurationHealthView::appendRows()
{
    // The sentinel is taken out first, so the new rows follow the old ones directly and a new
    // sentinel ends up below them. It is deleted later because this call can come from its own
    // timer.
    if (sentinel_) {
        rowsLayout_->removeWidget(sentinel_);
        sentinel_->deleteLater();
        sentinel_ = nullptr;
    }
    auto* rowsWidget = rowsLayout_->parentWidget();
    const auto start = static_cast<std::size_t>(rows_.size());
    const auto end = std::min(report_.issues.size(), start + rowBatch);
    for (std::size_t i = start; i < end; ++i) {
        const Issue& issue = report_.issues[i];
        rowsLayout_->addWidget(dividerLine(Qt::Horizontal, rowsWidget));
        auto* row = new ConfigurationIssueRow(issue, rowsWidget);
        // Both lambdas copy the issue, so a click does not depend on report_, which setReport may
        // replace.
        connect(row->copyFixButton(), &QAbstractButton::clicked, this, [this, issue] { copyFix(issue); });
        connect(row->revealButton(), &QAbstractButton::clicked, this, [this, issue] { reveal(issue); });
        rowsLayout_->addWidget(row);
        rows_.append(row);
    }
    if (end < report_.issues.size()) {
        // Remembers which content the sentinel belongs to. A timer set before a rebuild may still
        // fire for the old content; the comparison then fails and no rows are added to the new one
        // twice.
        QPointer<QWidget> content = content_;
        sentinel_ = new BatchSentinel(
            [this, content] {
                if (content == content_)
                    appendRows();
            },
            rowsWidget);
        rowsLayout_->addWidget(sentinel_);
    }
}

// Returns a widget without a parent, which the caller hands to the disclosure. Paths and statuses
// are appended in pairs, so equal indexes in filePaths_ and fileStatuses_ mean the same file; both
// lists stay empty until the disclosure is first opened.
QWidget* ConfigurationHealthView::checkedContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    const QFont smallest = textFont(TextStyle::caption2);
    for (const auto& file : report_.files) {
        auto* path = new SelectableLabel(displayPath(file.path), content);
        path->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
        setTextColor(path, FerrowindTheme::muted());
        column->addWidget(path);
        filePaths_.append(path);
        auto* status = wrappedText(
            fromUtf8(ContextCore::toString(file.status)) + QStringLiteral(" · ") + displayName(file.detail), smallest,
            file.status == Status::unverified ? FerrowindTheme::amber() : FerrowindTheme::muted(), content);
        column->addWidget(status);
        fileStatuses_.append(status);
    }
    column->addWidget(DiagnosticsWidgets::iconLabel(QStringLiteral("info.circle"),
        QStringLiteral("Checks user files, the selected folder and discovered project folders. Inherited, custom-home "
                       "and managed settings may add other sources. Missing optional files are not errors."),
        smallest, FerrowindTheme::muted(), content));
    column->addWidget(DiagnosticsWidgets::iconLabel(QStringLiteral("lock.shield"),
        QStringLiteral("Read-only check: credential, header, environment, and MCP argument values are ignored."),
        smallest, FerrowindTheme::muted(), content));
    return content;
}

// Shows nothing without a baseline. With a baseline but no verification it shows the sentence
// about the copied handoff, and with both it shows the counts and one line per issue.
void ConfigurationHealthView::rebuildVerification()
{
    if (verificationRow_) {
        verificationRow_->hide();
        // Deleted later rather than at once, because a click on the verify button inside this row
        // can change the model and lead here while the click is still being handled.
        verificationRow_->deleteLater();
    }
    verificationRow_ = nullptr;
    verificationText_ = nullptr;
    verify_ = nullptr;
    const auto& health = model_->configurationHealth();
    if (!health.configurationIssueBaseline())
        return;

    verificationRow_ = new QWidget(verificationHost_->parentWidget());
    verificationRow_->setObjectName(QStringLiteral("verificationRow"));
    auto* column = new QVBoxLayout(verificationRow_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const auto& verification = health.configurationIssueVerification();
    // Filtered to the shown agent, so the counts can be smaller than those of the whole
    // verification.
    const auto filtered = verification ? std::optional(forRuntime(*verification, runtime_)) : std::nullopt;
    const QString text = filtered ? QStringLiteral("%1 detector-cleared · %2 still detected · %3 unverified")
                                        .arg(filtered->cleared.size())
                                        .arg(filtered->stillDetected.size())
                                        .arg(filtered->unverified.size())
                                  : copiedText();
    verificationText_ = wrappedText(text, textFont(TextStyle::caption), FerrowindTheme::muted(), verificationRow_);
    row->addWidget(verificationText_, 1);
    const bool verifying = health.isVerifyingConfigurationIssues();
    verify_ = DiagnosticsWidgets::smallButton(QStringLiteral("arrow.clockwise"),
        verifying ? QStringLiteral("Checking…") : QStringLiteral("Verify after changes"), verificationRow_);
    verify_->setObjectName(QStringLiteral("verifyAfterChanges"));
    verify_->setEnabled(!verifying);
    connect(verify_, &QAbstractButton::clicked, this, [this] {
        // Asks the model again at the time of the click, since the button's enabled state dates
        // from the last rebuild of the row.
        if (!model_->configurationHealth().isVerifyingConfigurationIssues())
            model_->verifyConfigurationIssues();
    });
    row->addWidget(verify_, 0, Qt::AlignVCenter);
    column->addLayout(row);

    if (filtered) {
        // Captures by reference, which holds because the lambda is used just within this function.
        auto addLines = [&](const std::vector<Issue>& issues, const QString& label, const QColor& color) {
            for (const Issue& issue : issues) {
                auto* line = new QHBoxLayout;
                line->setSpacing(8);
                QLabel* status = makeText(label, textFont(TextStyle::caption2, QFont::Bold), color, verificationRow_);
                // The same width for each status makes the titles start at the same place.
                status->setFixedWidth(110);
                status->setObjectName(QStringLiteral("verificationStatus"));
                line->addWidget(status);
                QLabel* title = wrappedText(displayName(issue.title), textFont(TextStyle::caption),
                    FerrowindTheme::palette().foreground, verificationRow_);
                title->setObjectName(QStringLiteral("verificationTitle"));
                line->addWidget(title, 1);
                // Naming runtime_ is right for each line because forRuntime kept just the issues
                // of that runtime.
                line->addWidget(makeText(runtimeName(runtime_) + QStringLiteral(" · line %1").arg(issue.line),
                    textFont(TextStyle::caption2), FerrowindTheme::muted(), verificationRow_));
                column->addLayout(line);
            }
        };
        // The groups follow the order of the counts in the sentence above them.
        addLines(filtered->cleared, QStringLiteral("CLEARED"), FerrowindTheme::mint());
        addLines(filtered->stillDetected, QStringLiteral("STILL DETECTED"), FerrowindTheme::amber());
        addLines(filtered->unverified, QStringLiteral("UNVERIFIED"), FerrowindTheme::muted());
    }
    verificationHost_->addWidget(verificationRow_);
    verificationRow_->show();
}

// Pairs status and title by index, which works because addLines creates one of each per issue. The
// list is empty without a row and also before a verification, when the row holds just the copied
// sentence.
QList<QPair<QString, QString>> ConfigurationHealthView::verificationLines() const
{
    QList<QPair<QString, QString>> lines;
    if (!verificationRow_)
        return lines;
    // Searches the current row and not its host, where a replaced row may still wait for deletion.
    const auto statuses = verificationRow_->findChildren<QLabel*>(QStringLiteral("verificationStatus"));
    const auto titles = verificationRow_->findChildren<QLabel*>(QStringLiteral("verificationTitle"));
    for (qsizetype i = 0; i < statuses.size() && i < titles.size(); ++i)
        lines.append({statuses[i]->text(), titles[i]->text()});
    return lines;
}

} // namespace Ferrowind

#include "moc_ConfigurationHealthView.cpp"
