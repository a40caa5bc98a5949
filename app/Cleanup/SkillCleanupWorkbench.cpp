/*
 * Builds the cleanup screen: a header, a scope panel for picking a working folder, and a body with
 * the scan's progress, errors and recommendations. The state object holds the folder, filters,
 * page and plan; the widgets pass clicks to it and are redrawn when it signals a change. The
 * header and scope are built once and updated in place, while the body is rebuilt whole each time.
 * Controls in the body that change the state therefore often wait for the event loop, so that they
 * are not replaced during their own signal.
 */
#include "app/Cleanup/SkillCleanupWorkbench.h"

#include "app/Cleanup/CleanupTexts.h"
#include "app/Cleanup/SkillCleanupApplySheet.h"
#include "app/Cleanup/SkillCleanupDecisionSheet.h"
#include "app/Core/FerrowindModel.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/ContextPagination.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FlowLayout.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SearchField.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/PathDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace Ferrowind {

using namespace ContextCore;

namespace {

// A default-made palette is the application's, so the colour is read anew for each widget built.
// Widgets that already exist keep the colour they were given.
QColor textColor()
{
    return QPalette().color(QPalette::WindowText);
}

QLabel* wrapped(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr)
{
    auto* label = makeText(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

QString homeAbbreviated(const std::string& path)
{
    return displayName(PathDisplay::abbreviatingHome(path, currentHomeFolder().string()));
}

// The dialog returns an empty string when it is cancelled, which becomes nullopt here so callers
// can leave the current folder alone.
std::optional<QString> systemFolderPanel(QWidget* parent)
{
    const QString chosen
        = QFileDialog::getExistingDirectory(parent, QObject::tr("Choose the folder where you run your agent"));
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

// The kit's card keeps its content at its preferred width; wrapped text here takes the full width.
Panel* fullWidthPanel(double padding)
{
    auto* panel = new Panel(padding);
    panel->contentLayout()->setAlignment(Qt::Alignment {});
    return panel;
}

// Lays the widgets out in a row that can wrap. They may be created without a parent, as most
// buttons here are: adding them to the host's layout makes the host their owner.
QWidget* flowOf(const std::vector<QWidget*>& widgets, QWidget* parent = nullptr)
{
    auto* host = new QWidget(parent);
    auto* flow = new FlowLayout(host);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        flow->addWidget(widget);
    return host;
}

} // namespace

SkillCleanupWorkbench::SkillCleanupWorkbench(FerrowindModel& model, QWidget* parent)
    : SkillCleanupWorkbench(model, Options {}, parent)
{
}

// options_ has to be initialised before state_, which takes its manager and deadline from it. A
// manager passed in the options is shared with the caller; otherwise one is made on the default
// storage.
SkillCleanupWorkbench::SkillCleanupWorkbench(FerrowindModel& model, Options options, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , options_(std::move(options))
    , state_(model,
          options_.manager ? options_.manager
                           : std::make_shared<SkillLibraryManager>(SkillLibraryManager::defaultStorage()),
          options_.deadline)
{
    // Filling in the default here lets the "Choose folder…" handler call the function without a
    // check.
    if (!options_.chooseFolder)
        options_.chooseFolder = systemFolderPanel;
    QVBoxLayout* column = ScreenScaffold::scrollingColumn(this, 20);
    column->setContentsMargins(24, 24, 24, 24);
    if (options_.modePicker)
        column->addWidget(options_.modePicker());
    column->addWidget(makeHeader());
    auto* scope = fullWidthPanel(16);
    scope->contentLayout()->addWidget(makeScope());
    column->addWidget(scope);
    // The body has a widget of its own so it can be emptied without touching the search field,
    // which keeps its text and focus while a scan reports.
    body_ = new QWidget;
    bodyColumn_ = new QVBoxLayout(body_);
    bodyColumn_->setContentsMargins(0, 0, 0, 0);
    bodyColumn_->setSpacing(20);
    column->addWidget(body_);
    column->addStretch(1);

    // Ticks once a second for the elapsed line. rebuildBody() starts it for a busy body and stops
    // it otherwise.
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &SkillCleanupWorkbench::refreshElapsed);
    connect(&state_, &CleanupWorkbenchState::changed, this, [this] {
        refreshScope();
        rebuildBody();
    });
    // Project discovery affects both parts: the refresh button is disabled while it runs, and the
    // body may show a hint about it.
    connect(&model_.context(), &ContextModel::isLoadingChanged, this, [this] {
        refreshScope();
        rebuildBody();
    });
    // A changed project list alters only the search matches, so the body is left standing. The
    // quick targets catch up when their menu opens.
    connect(&model_.context(), &ContextModel::projectsChanged, this, &SkillCleanupWorkbench::refreshMatches);
    // Both calls need the widgets made above: refreshScope() writes to the header's refresh button
    // and the scope's labels, and rebuildBody() fills bodyColumn_.
    refreshScope();
    rebuildBody();
}

SkillCleanupWorkbench::~SkillCleanupWorkbench()
{
    // Leaving the screen stops its scan; nothing of it applies later.
    state_.disappear();
}

SkillCleanupDecisionSheet* SkillCleanupWorkbench::decisionSheet() const
{
    return decision_;
}

SkillCleanupApplySheet* SkillCleanupWorkbench::applySheet() const
{
    return apply_;
}

// Show events come each time the screen returns to view, but the state is told just once per
// widget, so coming back does not repeat the first appearance.
void SkillCleanupWorkbench::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!appeared_) {
        appeared_ = true;
        state_.appear();
    }
}

QWidget* SkillCleanupWorkbench::makeHeader()
{
    auto* header = new QWidget;
    auto* lines = new QVBoxLayout(header);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);
    QFont eyebrow = textFont(TextStyle::caption, QFont::Bold);
    eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    lines->addWidget(makeText(tr("SKILLS"), eyebrow, FerrowindTheme::mint(), header));
    lines->addWidget(wrapped(tr("Keep the skills you need"), systemFont(34, QFont::DemiBold), textColor(), header));
    lines->addWidget(wrapped(tr("Choose where you work. Review what changes. Keep control of every source."),
        textFont(TextStyle::body), FerrowindTheme::muted(), header));
    auto* browse = new FerrowindButton(tr("Browse all skills"));
    connect(
        browse, &QAbstractButton::clicked, this, [this] { model_.navigation().setSkillsMode(SkillsMode::library); });
    // Qt reads an ampersand in button text as the mark of a shortcut letter, so this label goes
    // through menuText() first.
    history_ = new FerrowindButton(menuText(tr("History & restore")));
    // Without a history function in the options there is nothing to open, so the button stays
    // visible but disabled.
    history_->setEnabled(static_cast<bool>(options_.history));
    connect(history_, &QAbstractButton::clicked, this, [this] {
        if (options_.history)
            options_.history(this, state_.manager(), [this] { state_.reloadAfterChange(); });
    });
    refresh_ = new FerrowindButton(tr("Refresh plan"));
    connect(refresh_, &QAbstractButton::clicked, this, [this] { state_.refreshPlan(); });
    lines->addWidget(flowOf({browse, history_, refresh_}, header));
    return header;
}

QWidget* SkillCleanupWorkbench::makeScope()
{
    auto* scope = new QWidget;
    auto* lines = new QVBoxLayout(scope);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);
    scopeTitle_ = makeText({}, textFont(TextStyle::headline), textColor(), scope);
    lines->addWidget(scopeTitle_);
    folderLine_ = new SelectableLabel({}, scope);
    folderLine_->setFont(textFont(TextStyle::callout, std::nullopt, FontDesign::monospaced));
    lines->addWidget(folderLine_);
    search_ = new SearchField(tr("Search a project or paste a folder path"), 240, 16777215, scope);
    connect(search_, &QLineEdit::textChanged, this, &SkillCleanupWorkbench::refreshMatches);
    // Return and "Use this folder" take the same path. The text is cleared only if the state
    // accepts it, so a path that was refused stays in the field to be edited.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (state_.openTypedFolder(search_->text()))
            search_->clear();
    });
    lines->addWidget(search_);
    // The matches sit in a host of their own, which refreshMatches() can empty and hide without
    // disturbing the lines around it.
    matches_ = new QWidget(scope);
    auto* matchLines = new QVBoxLayout(matches_);
    matchLines->setContentsMargins(0, 0, 0, 0);
    matchLines->setSpacing(6);
    lines->addWidget(matches_);
    useFolder_ = new FerrowindButton(tr("Use this folder"), {}, scope);
    connect(useFolder_, &QAbstractButton::clicked, this, [this] {
        if (state_.openTypedFolder(search_->text()))
            search_->clear();
    });
    lines->addWidget(useFolder_, 0, Qt::AlignLeft);

    chooseFolder_ = new FerrowindButton(tr("Choose folder…"));
    connect(chooseFolder_, &QAbstractButton::clicked, this, [this] {
        // A cancelled dialog gives nullopt and changes nothing. Otherwise the search is cleared
        // too, which also removes its match buttons.
        if (const auto chosen = options_.chooseFolder(this)) {
            search_->clear();
            state_.chooseFolder(chosen->toStdString());
        }
    });
    quickTargets_ = new FerrowindButton(tr("Quick targets"));
    quickMenu_ = new QMenu(quickTargets_);
    // Refilled on each opening, so the menu reflects the projects known at that moment instead of
    // following every change to them.
    connect(quickMenu_, &QMenu::aboutToShow, this, &SkillCleanupWorkbench::fillQuickTargets);
    quickTargets_->setMenu(quickMenu_);
    wholeLibrary_ = new FerrowindButton(tr("Whole library"));
    connect(wholeLibrary_, &QAbstractButton::clicked, this, [this] { state_.chooseWholeLibrary(); });
    lines->addWidget(flowOf({chooseFolder_, quickTargets_, wholeLibrary_}, scope));
    footnote_ = wrapped({}, textFont(TextStyle::caption), FerrowindTheme::muted(), scope);
    lines->addWidget(footnote_);
    // Gives the menu its entries before it is first opened.
    fillQuickTargets();
    return scope;
}

// Runs at construction and again whenever the menu is about to show, so it clears the old actions
// first to avoid listing a project twice.
void SkillCleanupWorkbench::fillQuickTargets()
{
    quickMenu_->clear();
    for (const AIContextProject& project : state_.quickTargets()) {
        // The action can be triggered long after this loop ends, so it keeps a copy of the path
        // instead of a reference to the project.
        const std::string path = project.path;
        quickMenu_->addAction(
            menuText(displayName(project.name) + QStringLiteral(" · ") + homeAbbreviated(path)), this, [this, path] {
                search_->clear();
                state_.chooseFolder(path);
            });
    }
    // This entry is a hint, not a command, and is disabled for that reason. The test is on the
    // model's projects, not on the targets listed above.
    if (model_.context().projects().empty())
        quickMenu_->addAction(tr("Choose a folder to get started"))->setEnabled(false);
}

// Updates the scope panel in place from the folder alone: no folder means the whole library, which
// hides the folder line and the button that would lead back there.
void SkillCleanupWorkbench::refreshScope()
{
    const auto& folder = state_.folder();
    scopeTitle_->setText(folder ? tr("Working folder") : tr("Where are you working?"));
    folderLine_->setVisible(folder.has_value());
    folderLine_->setFullText(folder ? homeAbbreviated(*folder) : QString());
    wholeLibrary_->setVisible(folder.has_value());
    footnote_->setText(folder
            ? tr("Includes global and inherited skills. Other projects and plugin caches are excluded.")
            : tr("Showing cleanup across your local library. Select a folder to see what each agent "
                 "can discover there."));
    refresh_->setEnabled(!state_.busy() && !model_.context().isLoading());
    refreshMatches();
}

// Runs on every edit of the search text as well as on model changes. Hiding the host when the
// trimmed text is empty means a field of blanks shows no matches.
void SkillCleanupWorkbench::refreshMatches()
{
    ScreenScaffold::removeWidgetsLater(matches_->layout());
    const QString text = search_->text();
    for (const AIContextProject& project : state_.projectMatches(text)) {
        auto* button
            = new FerrowindButton(displayName(project.name) + QLatin1Char('\n') + homeAbbreviated(project.path));
        setPlainToolTip(button, ShownText::outside(project.path));
        const std::string path = project.path;
        connect(button, &QAbstractButton::clicked, this, [this, path] {
            // Clearing the search runs refreshMatches() at once, which removes this very button
            // while its click is still being handled. The captured path is read after that, so the
            // removal has to be a deferred one.
            search_->clear();
            state_.chooseFolder(path);
        });
        matches_->layout()->addWidget(button);
    }
    matches_->setVisible(!text.trimmed().isEmpty());
    // The button is offered for text that begins like a path: "/srv/app" and "~/app" show it,
    // "app" does not. The untrimmed text is tested, so a leading blank hides it.
    useFolder_->setVisible(text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('~')));
}

// Called by the timer and once directly when a busy body is built. The label is missing until the
// first such body exists, hence the check.
void SkillCleanupWorkbench::refreshElapsed()
{
    if (elapsed_)
        elapsed_->setText(fromUtf8(CleanupTexts::elapsedLine(state_.elapsedSeconds())));
}

// Draws the body from the state in a fixed order: progress, error, coverage warning, agent
// comparison, plan, inventory. The first two do not end the method, so an earlier plan can stay
// readable below a running scan or a failed one. Anything that must survive a rebuild has to be
// kept in the state, since the widgets do not.
void SkillCleanupWorkbench::rebuildBody()
{
    ScreenScaffold::removeWidgetsLater(bodyColumn_);
    const auto& assessment = state_.assessment();
    if (state_.busy()) {
        auto* status = new QWidget;
        auto* lines = new QVBoxLayout(status);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(8);
        auto* row = new QHBoxLayout;
        row->addWidget(new BusyIndicator(16, status));
        row->addWidget(makeText(
            tr("Checking sources and preparing recommendations…"), textFont(TextStyle::body), textColor(), status));
        auto* cancel = new FerrowindButton(tr("Cancel scan"), {}, status);
        connect(cancel, &QAbstractButton::clicked, this,
            [this] { state_.stopScan(fromUtf8(CleanupTexts::cancelledMessage)); });
        row->addWidget(cancel);
        row->addStretch(1);
        lines->addLayout(row);
        elapsed_ = wrapped({}, textFont(TextStyle::caption), FerrowindTheme::muted(), status);
        lines->addWidget(elapsed_);
        // Fills the line straight away; the timer's first tick comes a second later.
        refreshElapsed();
        ticker_.start();
        bodyColumn_->addWidget(status);
    } else {
        ticker_.stop();
        if (!assessment && model_.context().isLoading())
            bodyColumn_->addWidget(wrapped(tr("Discovering projects… You can choose a folder now."),
                textFont(TextStyle::body), FerrowindTheme::muted()));
    }
    // An error is shown with its retry button above whatever plan the state still has.
    if (const auto& error = state_.error()) {
        auto* message = new SelectableLabel(*error);
        setTextColor(message, FerrowindTheme::coral());
        bodyColumn_->addWidget(message);
        auto* retry = new FerrowindButton(tr("Retry scan"));
        connect(retry, &QAbstractButton::clicked, this, [this] { state_.assess(); });
        bodyColumn_->addWidget(retry, 0, Qt::AlignLeft);
    }
    // Everything below needs an assessment. The prompt to start a scan is left out while one is
    // running, where the progress row already says enough.
    if (!assessment) {
        if (!state_.busy())
            bodyColumn_->addWidget(wrapped(tr("Scan the library or choose a folder to prepare a cleanup plan."),
                textFont(TextStyle::body), FerrowindTheme::muted()));
        return;
    }
    // Read once and used for both the warning here and the notes at the end, so the two describe
    // the same coverage.
    const auto coverage = state_.coverageInEffect();
    if (CleanupTexts::isPartial(coverage))
        bodyColumn_->addWidget(wrapped(tr("Partial discovery · totals may be incomplete. Review coverage before "
                                          "treating this as a full inventory."),
            textFont(TextStyle::caption), FerrowindTheme::amber()));
    if (const auto& context = state_.context()) {
        auto* compare = new Disclosure(tr("Compare agents in this folder"));
        auto* panel = fullWidthPanel(16);
        panel->contentLayout()->addWidget(makeFolderSummary(*context));
        compare->setContent(panel);
        // The open or closed state is restored from the state object because this widget is new on
        // each rebuild. Setting it before the connection keeps the restore from being reported
        // back as a user's choice.
        compare->setExpanded(state_.showContext());
        connect(
            compare, &Disclosure::expandedChanged, this, [this](bool expanded) { state_.setShowContext(expanded); });
        bodyColumn_->addWidget(compare);
    }
    bodyColumn_->addWidget(makePlanHeader());
    // This is the full list for the current filters. Its size decides whether the empty message
    // appears and feeds the pagination, while the rows below come from the current page alone.
    const auto listed = state_.recommendations();
    if (listed.empty()) {
        auto* empty = fullWidthPanel(18);
        empty->contentLayout()->addWidget(
            wrapped(fromUtf8(CleanupTexts::emptyListMessage(state_.showKept(), state_.category())),
                textFont(TextStyle::body), FerrowindTheme::muted()));
        bodyColumn_->addWidget(empty);
    }
    for (const SkillCleanupRecommendation& recommendation : state_.pageRecommendations())
        bodyColumn_->addWidget(makeRow(recommendation));
    bodyColumn_->addWidget(new ContextPagination({[this] { return static_cast<std::int64_t>(state_.page()); },
                                                     [this](const std::int64_t& page) {
                                                         // The pagination control is rebuilt with the body; change the
                                                         // page after its click ends.
                                                         QTimer::singleShot(0, this,
                                                             [this, page] { state_.setPage(static_cast<int>(page)); });
                                                     }},
        static_cast<std::int64_t>(listed.size()), CleanupTexts::pageSize, tr("recommendations")));

    auto* inventory = new Disclosure(tr("Inventory counts and scan coverage"));
    auto* inventoryContent = new QWidget;
    auto* inventoryLines = new QVBoxLayout(inventoryContent);
    inventoryLines->setContentsMargins(0, 0, 0, 0);
    inventoryLines->setSpacing(8);
    // The totals and notes describe the whole assessment, so they do not change with the chosen
    // category or page.
    inventoryLines->addWidget(makeTotals(*assessment));
    for (const std::string& line : CleanupTexts::coverageNotes(*assessment, coverage)) {
        auto* label = new SelectableLabel(fromUtf8(line));
        label->setFont(textFont(TextStyle::callout));
        setTextColor(label, FerrowindTheme::muted());
        inventoryLines->addWidget(label);
    }
    inventory->setContent(inventoryContent);
    bodyColumn_->addWidget(inventory);
}

QWidget* SkillCleanupWorkbench::makePlanHeader()
{
    auto* header = new QWidget;
    auto* lines = new QVBoxLayout(header);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);
    lines->addWidget(
        makeText(tr("Proposed cleanup"), textFont(TextStyle::title2, QFont::DemiBold), textColor(), header));
    auto* review = new QComboBox;
    review->setObjectName(QStringLiteral("cleanupReview"));
    // Each entry shows its category's count, as in "Title (3)", and carries the enum value as
    // data. The handler reads that value back, so it depends on neither the entry order nor the
    // text.
    for (const SkillCleanupCategory category : allCases<SkillCleanupCategory>()) {
        review->addItem(
            QStringLiteral("%1 (%2)").arg(fromUtf8(CleanupTexts::categoryTitle(category))).arg(state_.count(category)),
            static_cast<int>(category));
        // The entry just added is the last one, so its index is the count minus one. Without this
        // the box would stay on its first entry after each rebuild.
        if (category == state_.category())
            review->setCurrentIndex(review->count() - 1);
    }
    // The activated signal comes from a user's choice and not from setCurrentIndex() above, so
    // building the box does not change the filter. The change itself is put off until the signal
    // has ended, because it can rebuild the body that holds this box.
    connect(review, &QComboBox::activated, this, [this, review](int index) {
        const auto category = static_cast<SkillCleanupCategory>(review->itemData(index).toInt());
        QTimer::singleShot(0, this, [this, category] { state_.setCategory(category); });
    });
    auto* reviewRow = new QWidget;
    auto* reviewLine = new QHBoxLayout(reviewRow);
    reviewLine->setContentsMargins(0, 0, 0, 0);
    reviewLine->addWidget(makeText(tr("Review"), textFont(TextStyle::body), textColor(), reviewRow));
    reviewLine->addWidget(review);
    auto* kept = new QCheckBox(tr("Kept decisions"));
    // Set before the connection, so showing the stored value does not count as a toggle.
    kept->setChecked(state_.showKept());
    connect(kept, &QCheckBox::toggled, this,
        [this](bool on) { QTimer::singleShot(0, this, [this, on] { state_.setShowKept(on); }); });
    const std::size_t ready = state_.ready().size();
    auto* batch = new FerrowindButton(tr("Preview %1 verified changes").arg(ready));
    batch->setObjectName(QStringLiteral("cleanupVerifiedBatch"));
    // With nothing ready the label reads "Preview 0 verified changes" and the button is disabled,
    // as it also is during a scan.
    batch->setEnabled(ready > 0 && !state_.busy());
    connect(batch, &QAbstractButton::clicked, this, &SkillCleanupWorkbench::openVerifiedBatch);
    lines->addWidget(flowOf({reviewRow, kept, batch}, header));
    return header;
}

// Builds the card for one recommendation. The click handlers hold their own copies of it, so they
// do not depend on the list the card was drawn from.
QWidget* SkillCleanupWorkbench::makeRow(const SkillCleanupRecommendation& recommendation)
{
    auto* card = fullWidthPanel(16);
    QVBoxLayout* lines = card->contentLayout();
    lines->setSpacing(10);
    // Texts that hold outside names: a name of any length breaks where it must and never widens
    // the card.
    lines->addWidget(
        LineLimitedLabel::make(displayName(recommendation.title), textFont(TextStyle::headline), textColor(), 3));
    lines->addWidget(LineLimitedLabel::make(
        displayName(recommendation.reason), textFont(TextStyle::callout), FerrowindTheme::muted(), 8));
    lines->addWidget(wrapped(
        fromUtf8(CleanupTexts::sourcesLine(recommendation)), textFont(TextStyle::caption), FerrowindTheme::mint()));
    // The source line appears only for a recommendation that names one; its id is shown as a path.
    if (recommendation.canonicalID) {
        auto* source = new SelectableLabel(tr("Keep source: ") + homeAbbreviated(*recommendation.canonicalID));
        source->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
        lines->addWidget(source);
    }
    lines->addWidget(wrapped(tr("Invocation: ") + fromUtf8(CleanupTexts::invocationSummary(recommendation)),
        textFont(TextStyle::caption), FerrowindTheme::muted()));
    auto* primary = new FerrowindButton(fromUtf8(CleanupTexts::actionLabel(recommendation.action)));
    // Opens the sheet directly, without waiting for the event loop as "Reopen decision" does,
    // because opening it does not change the plan behind this card.
    connect(primary, &QAbstractButton::clicked, this, [this, recommendation] { openDecision(recommendation); });
    std::vector<QWidget*> buttons {primary};
    // Reopening makes sense for a kept decision only, so the button appears just while the kept
    // list is shown.
    if (state_.showKept()) {
        auto* reopen = new FerrowindButton(tr("Reopen decision"));
        connect(reopen, &QAbstractButton::clicked, this, [this, recommendation] {
            QTimer::singleShot(0, this, [this, recommendation] { state_.reopen(recommendation); });
        });
        buttons.push_back(reopen);
    }
    lines->addWidget(flowOf(buttons));
    return card;
}

// Gives each agent one row that unfolds: the label and counts stay in its title and the details go
// inside. Lines that the text helper flags are drawn in amber, the others muted.
QWidget* SkillCleanupWorkbench::makeFolderSummary(const SkillFolderContext& context)
{
    auto* summary = new QWidget;
    auto* lines = new QVBoxLayout(summary);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);
    lines->addWidget(makeText(
        tr("What each agent can discover here"), textFont(TextStyle::title3, QFont::DemiBold), textColor(), summary));
    lines->addWidget(makeText(fromUtf8(CleanupTexts::folderStatus(context.coverage)), textFont(TextStyle::caption),
        FerrowindTheme::amber(), summary));
    for (const SkillFolderAgent& agent : context.agents) {
        auto* row = new Disclosure(
            fromUtf8(CleanupTexts::agentLabel(agent) + "   " + CleanupTexts::agentCounts(agent)), summary);
        auto* content = new QWidget(row);
        auto* contentLines = new QVBoxLayout(content);
        contentLines->setContentsMargins(0, 0, 0, 0);
        contentLines->setSpacing(6);
        for (const CleanupTexts::SummaryLine& line : CleanupTexts::agentLines(agent))
            contentLines->addWidget(wrapped(fromUtf8(line.text), textFont(TextStyle::caption),
                line.amber ? FerrowindTheme::amber() : FerrowindTheme::muted(), content));
        row->setContent(content);
        lines->addWidget(row);
    }
    lines->addWidget(wrapped(tr("Plugin activation is not included. Different definitions with one name remain visible "
                                "as additional sources."),
        textFont(TextStyle::caption), FerrowindTheme::amber(), summary));
    return summary;
}

// Turns the figures into small value-over-label columns. The local names come from the assessment
// passed in, while the record and ready counts come from the state, so the two must belong to the
// same plan.
QWidget* SkillCleanupWorkbench::makeTotals(const SkillCleanupAssessment& assessment)
{
    const auto figures = CleanupTexts::totals(
        assessment.localNames(), state_.localRecordCount(), static_cast<std::int64_t>(state_.ready().size()));
    std::vector<QWidget*> widgets;
    for (std::size_t index = 0; index < figures.size(); ++index) {
        auto* figure = new QWidget;
        auto* lines = new QVBoxLayout(figure);
        lines->setContentsMargins(0, 0, 24, 0);
        // Position alone picks the lead figure: whatever the text helper puts first gets the large
        // mint number. Reordering its result changes which total stands out.
        const bool first = index == 0;
        lines->addWidget(makeText(fromUtf8(figures[index].value),
            first ? systemFont(32, QFont::DemiBold) : textFont(TextStyle::title2, QFont::DemiBold),
            first ? FerrowindTheme::mint() : textColor(), figure));
        lines->addWidget(
            makeText(fromUtf8(figures[index].label), textFont(first ? TextStyle::callout : TextStyle::caption),
                first ? textColor() : FerrowindTheme::muted(), figure));
        widgets.push_back(figure);
    }
    return flowOf(widgets);
}

// Allows one decision sheet at a time and ignores the request while another is open. The sheet
// receives two ways back: keeping the recommendation, and reloading after a change was applied.
void SkillCleanupWorkbench::openDecision(const SkillCleanupRecommendation& recommendation)
{
    if (decision_)
        return;
    auto* sheet = new SkillCleanupDecisionSheet(
        state_.model().jobs(), recommendation, state_.manager(),
        [this, recommendation] {
            // The decision is recorded before the sheet closes. The sheet pointer is then checked
            // again, since it may have been cleared by that time.
            state_.keep(recommendation);
            if (decision_)
                decision_->close();
        },
        [this] { state_.reloadAfterChange(); }, this);
    // Stored before the sheet is presented, so decisionSheet() and the keep action can already
    // find it.
    decision_ = sheet;
    sheet->present();
}

// Repeats the button's own conditions because they were last checked when the body was built. The
// batch is also taken from the state at this moment, not from the count in the label.
void SkillCleanupWorkbench::openVerifiedBatch()
{
    if (apply_ || state_.ready().empty() || state_.busy())
        return;
    auto* sheet = new SkillCleanupApplySheet(
        state_.model().jobs(), state_.verifiedBatch(), state_.manager(), [this] { state_.reloadAfterChange(); }, this);
    apply_ = sheet;
    sheet->present();
}

} // namespace Ferrowind

#include "moc_SkillCleanupWorkbench.cpp"
