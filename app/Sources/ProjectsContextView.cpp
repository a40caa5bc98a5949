/*
 * Shows the projects screen: controls above a paged list of project rows. The view state holds
 * what was chosen, the model holds the projects, and refresh rebuilds the controls' display and
 * the visible rows from the two. User actions change the state first and then refresh; model
 * signals do the same, with the page put in range before the rows are made. Since rows are
 * replaced at each refresh, anything that must survive, such as the open project and its open
 * location, is kept in the state or carried over by hand.
 */
#include "app/Sources/ProjectsContextView.h"

#include "ContextCore/Discovery/AIContextProjectCatalog.h"
#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/ContextDocumentPreviewSheet.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FocusRing.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/ListScreenScaffold.h"
#include "app/Shell/ReflowRow.h"
#include "app/Shell/RefreshBannerSlot.h"
#include "app/Shell/ScreenHeader.h"
#include "app/Shell/SearchField.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Sources/ChosenProjectFolder.h"
#include "app/Sources/ProjectDetail.h"
#include "app/Sources/ProjectRow.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AIContextFolderRanking;
using ContextCore::AIContextItem;
using ContextCore::AIContextProject;

namespace {

// The square direction button beside the sort menu: an arrow on a raised, outlined rounded square.
class DirectionButton : public QAbstractButton {
public:
    explicit DirectionButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
    }

    // Sets the arrow, tooltip and accessible name together, so that what is seen and what is
    // announced agree. The symbol is also published as a property, readable from outside this
    // local class.
    void setAscending(bool ascending)
    {
        symbol_ = ascending ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down");
        setToolTip(ascending ? QStringLiteral("Ascending") : QStringLiteral("Descending"));
        setAccessibleName(ascending ? QStringLiteral("Sort ascending") : QStringLiteral("Sort descending"));
        setProperty("symbol", symbol_);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Moves the edge half a pixel inward, so that the 1-wide outline is centred on pixels and
        // isn't cut off at the widget's border.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, FerrowindTheme::raised());
        painter.setPen(QPen(FerrowindTheme::line(), 1));
        painter.drawPath(shape);
        const int size = 14;
        // Rendered for the screen's pixel ratio, which keeps the arrow sharp on high-density
        // displays; the position below stays in logical units: (30 - 14) / 2 = 8.
        const QPixmap arrow
            = SymbolIcon::pixmap(symbol_, FerrowindTheme::palette().foreground, size, devicePixelRatioF());
        painter.drawPixmap(QPoint((width() - size) / 2, (height() - size) / 2), arrow);
        if (hasFocus())
            paintFocusRing(painter, QRectF(rect()), 8);
    }

private:
    QString symbol_ = QStringLiteral("arrow.down");
};

} // namespace

ProjectsContextView::ProjectsContextView(FerrowindModel* model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , jobs_(BackgroundJobs::inside(model->jobs()))
{
    setObjectName(QStringLiteral("projectsContext"));
    // The scaffold gets callbacks instead of values: it reads the page from the state and turns
    // pages through setPage. The controls built by addControls must exist before the refresh at
    // the end of this constructor, which dereferences them.
    scaffold_ = new ListScreenScaffold(this,
        {.header
            = new ScreenHeader(QStringLiteral("Project context"), QStringLiteral("Instructions and skills by project"),
                QStringLiteral("These files were discovered for each project. Availability does not mean they were "
                               "loaded into a live prompt."),
                ContextDoodleTopic::projects, false, false),
            .addControls = [this](QVBoxLayout* column) { buildControls(column); },
            .listName = QStringLiteral("project-results"),
            .page = {[this] { return static_cast<std::int64_t>(state_.page()); },
                [this](const std::int64_t& page) { setPage(static_cast<int>(page)); }},
            .pageSize = ProjectsContextState::pageSize,
            .pageNoun = QStringLiteral("projects")});

    // A change of the projects takes its own path because it can move the page. A new report or
    // loading flag changes just what the rows and the notice say, and a started load just the
    // banner.
    connect(&model_->context(), &ContextModel::projectsChanged, this, &ProjectsContextView::projectsChanged);
    connect(&model_->context(), &ContextModel::discoveryReportChanged, this, &ProjectsContextView::refresh);
    connect(&model_->context(), &ContextModel::isLoadingChanged, this, &ProjectsContextView::refresh);
    connect(&model_->context(), &ContextModel::loadStartedChanged, this, &ProjectsContextView::refreshBanner);
    // Signals tell of later changes only, so what the model already holds is reported here once.
    // That also records the first project count, against which the next change is compared.
    const auto rows = state_.rows(model_->context().projects());
    state_.projectsChanged(static_cast<int>(model_->context().projects().size()), static_cast<int>(rows.size()));
    refresh();
}

void ProjectsContextView::buildControls(QVBoxLayout* column)
{
    auto* actions = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(12);
    choose_ = new FerrowindButton(QStringLiteral("folder.badge.plus"), QStringLiteral("choose folder…"), {}, actions);
    choose_->setObjectName(QStringLiteral("chooseFolder"));
    choose_->setAccessibleName(QStringLiteral("Choose folder…"));
    connect(choose_, &QAbstractButton::clicked, this, &ProjectsContextView::chooseFolder);
    actionRow->addWidget(choose_);
    clear_ = new FerrowindButton(QStringLiteral("Clear search"), {}, actions);
    clear_->setObjectName(QStringLiteral("clearSearch"));
    clear_->setAccessibleName(QStringLiteral("Clear search"));
    // Clearing the field emits textChanged, so the state and the list follow by the same path as
    // typing.
    connect(clear_, &QAbstractButton::clicked, this, [this] { search_->clear(); });
    actionRow->addWidget(clear_);
    actionRow->addStretch(1);
    column->addWidget(actions);

    // The field and the rest of the row have no parent yet; both are handed to the ReflowRow at
    // the end.
    search_ = new SearchField(QStringLiteral("Search projects, files, or paths"), 240, 380);
    search_->setObjectName(QStringLiteral("projectSearch"));
    // setSearch returns false for a value it already holds, which spares a rebuild of the rows.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (state_.setSearch(text))
            refresh();
    });

    auto* rest = new QWidget;
    auto* restRow = new QHBoxLayout(rest);
    restRow->setContentsMargins(0, 0, 0, 0);
    restRow->setSpacing(0);
    auto* filters = new QWidget(rest);
    auto* filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(8);
    // Each agent name serves as both the value and the title, so the state's provider string can
    // be compared directly with provider names.
    QList<ContextChoice<QString>> agents;
    for (const QString& choice : ProjectsContextState::agentChoices())
        agents.push_back({choice, choice});
    // The binding reads and writes through the view, so the menu keeps no copy of the choice, and
    // a pick ends in refresh like any other change.
    auto* agentMenu = new ContextChoiceMenu<QString>(QStringLiteral("Agent"),
        Binding<QString> {[this] { return state_.provider(); }, [this](const QString& value) { setProvider(value); }},
        agents, 145, filters);
    agentMenu->setObjectName(QStringLiteral("Agent"));
    // The two menus are different template types; wrapping them in plain callbacks lets refresh go
    // through one list. It is needed because adopt changes the provider without the menu being
    // touched.
    menuRefreshers_.push_back([agentMenu] { agentMenu->refresh(); });
    filterRow->addWidget(agentMenu, 0, Qt::AlignVCenter);
    QList<ContextChoice<ProjectSort>> sorts;
    for (ProjectSort sort : allProjectSorts)
        sorts.push_back({sort, toString(sort)});
    auto* sortMenu = new ContextChoiceMenu<ProjectSort>(QStringLiteral("Sort"),
        Binding<ProjectSort> {[this] { return state_.sort(); }, [this](const ProjectSort& value) { setSort(value); }},
        sorts, 145, filters);
    sortMenu->setObjectName(QStringLiteral("Sort"));
    menuRefreshers_.push_back([sortMenu] { sortMenu->refresh(); });
    filterRow->addWidget(sortMenu, 0, Qt::AlignVCenter);
    auto* direction = new DirectionButton(filters);
    direction->setObjectName(QStringLiteral("direction"));
    // refresh casts this pointer back to DirectionButton without a check, so it must never hold
    // another kind of button.
    direction_ = direction;
    connect(direction_, &QAbstractButton::clicked, this, &ProjectsContextView::toggleAscending);
    filterRow->addWidget(direction_, 0, Qt::AlignVCenter);
    restRow->addWidget(filters, 0, Qt::AlignVCenter);
    // A flexible space of at least 8 points with the row's 10 points on either side; a layout
    // leaves out its spacing next to a spacer, so the row spells the whole gap out.
    restRow->addSpacerItem(new QSpacerItem(10 + 8 + 10, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Starts empty; refresh fills in the count.
    count_ = makeText({}, textFont(TextStyle::caption), FerrowindTheme::muted(), rest);
    count_->setObjectName(QStringLiteral("projectCount"));
    restRow->addWidget(count_, 0, Qt::AlignVCenter);
    column->addWidget(new ReflowRow(search_, rest, {.wide = 10, .narrow = 8}));
}

// Blocks until the dialog closes, while events go on being handled. Cancelling gives nullopt.
std::optional<QString> ProjectsContextView::chooseWithOpenPanel(QWidget* parent)
{
    QFileDialog panel(parent, QStringLiteral("Choose a project folder to discover its instructions and skills."));
    // Project folders live under the home folder, not where the application happened to start.
    panel.setDirectory(QDir::homePath());
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Inspect folder"));
    panel.setWindowModality(Qt::ApplicationModal);
    // The second test guards the call to front() below, which needs at least one entry.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return panel.selectedFiles().front();
}

void ProjectsContextView::chooseFolder()
{
    // With no chooser set, the result is the same as a cancelled dialog. An empty path counts as
    // cancelled too.
    const std::optional<QString> chosen = chooser_ ? chooser_(window()) : std::nullopt;
    if (!chosen || chosen->isEmpty())
        return;
    adopt(ChosenProjectFolder::from(chosen->toStdString()));
}

// Filters the list down to the chosen folder, has the model search it, and unfolds its project
// once the search has finished. The steps depend on their order: the filter is in place before the
// refresh starts, and the selection waits until its end.
void ProjectsContextView::adopt(const ChosenProjectFolder& folder)
{
    const QString resolved = QString::fromStdString(folder.resolvedPath);
    // An agent filter left in place could hide the chosen folder's project.
    setProvider(ProjectsContextState::allAgentsChoice());
    // Goes through textChanged into state_.search(), which the completion below compares with this
    // same text.
    search_->setText(resolved);
    // Choosing the same folder again leaves the text unchanged and sends no signal, so the page
    // has to be set back here as well.
    setPage(0);
    QStringList roots;
    for (const auto& root : folder.roots)
        roots.push_back(QString::fromStdString(root.string()));
    // Must come before the refresh below, so that the new roots are known when it starts.
    model_->navigation().addExtraRoots(roots);

    jobs_.whenFinished(model_->refresh(), [this, resolved] {
        // The user may have searched for something else meanwhile: then nothing is selected.
        if (state_.search() != resolved)
            return;
        // Selecting any earlier wouldn't last: when the new folder changes the number of projects,
        // projectsChanged clears the selection. The resolved path is used as the project id; if no
        // project has that id, no row unfolds.
        state_.select(resolved.toStdString());
        refresh();
    });
}

QList<ProjectRow*> ProjectsContextView::rows() const
{
    QList<ProjectRow*> rows;
    // qobject_cast gives null for a widget of another type, which is then left out.
    for (QWidget* widget : scaffold_->rows())
        if (auto* row = qobject_cast<ProjectRow*>(widget))
            rows.push_back(row);
    return rows;
}

void ProjectsContextView::setProvider(const QString& value)
{
    if (state_.setProvider(value))
        refresh();
}

void ProjectsContextView::setSort(ProjectSort value)
{
    if (state_.setSort(value))
        refresh();
}

void ProjectsContextView::toggleAscending()
{
    // Flipping a bool always changes it, so the refresh needs no check of the result.
    state_.setAscending(!state_.ascending());
    refresh();
}

void ProjectsContextView::setPage(int page)
{
    // An unchanged page neither rebuilds the rows nor moves the scroll position. After a change
    // the new rows must be in place before the list is scrolled to.
    if (!state_.setPage(page))
        return;
    refresh();
    scaffold_->scrollToList();
}

void ProjectsContextView::toggleProject(const std::string& projectID)
{
    // A row's toggle callback passes a reference to the id it holds itself, and that id is read
    // again below, after refresh has cleared the row. Clearing must therefore not destroy the
    // clicked row at once.
    state_.toggle(projectID);
    refresh();
    // Folding the row above moves this one up, possibly out of view: keep its header in sight.
    for (ProjectRow* row : rows())
        if (row->project().id == projectID)
            scaffold_->keepInView(row->header());
}

void ProjectsContextView::preview(const AIContextItem& item)
{
    previewItem_ = item;
    // The sheet may be null, so the connection is made only when there is one. With this view as
    // its context, the connection ends with the view if that goes first.
    auto* sheet = ContextDocumentPreviewSheet::present(model_->jobs(), item, window());
    if (sheet)
        connect(sheet, &QObject::destroyed, this, [this] { previewItem_.reset(); });
}

void ProjectsContextView::projectsChanged()
{
    // The filtered rows are needed before the refresh, because the last valid page depends on how
    // many projects pass the filter and not on how many there are.
    const auto rows = state_.rows(model_->context().projects());
    const int before = state_.page();
    state_.projectsChanged(static_cast<int>(model_->context().projects().size()), static_cast<int>(rows.size()));
    refresh();
    // Compares the page itself, which covers both a return to the first page and a step back to
    // the last one. If it stayed, the user's scroll position is left alone.
    if (state_.page() != before)
        scaffold_->scrollToList();
}

ContextPagination* ProjectsContextView::pagination() const
{
    return scaffold_->pagination();
}

RefreshContinuityBanner* ProjectsContextView::banner() const
{
    return scaffold_->banner();
}

void ProjectsContextView::refreshBanner()
{
    scaffold_->bannerSlot()->update(*model_);
}

ContentUnavailableView* ProjectsContextView::emptyNotice() const
{
    return scaffold_->emptyNotice();
}

void ProjectsContextView::showEmptyNotice(bool shown)
{
    if (!shown) {
        scaffold_->clearEmptyNotice();
        return;
    }
    // An empty list during a load means "not found yet", so the wording differs. A change of the
    // loading flag triggers refresh, which swaps the text when the load ends.
    const bool loading = model_->context().isLoading();
    scaffold_->showEmptyNotice(
        loading ? QStringLiteral("Finding project context…") : QStringLiteral("No matching project context"),
        QStringLiteral("folder.badge.questionmark"),
        loading ? QStringLiteral("Previous results will stay visible during later refreshes.")
                : QStringLiteral("Choose a folder above or change the search and agent filter. Folders without "
                                 "project-owned context files do not appear in this list."));
}

void ProjectsContextView::refresh()
{
    // visibleRows returns a view into this vector, so it has to stay alive and unchanged until the
    // loop over the rows is done.
    const std::vector<AIContextProject> matching = state_.rows(model_->context().projects());
    clear_->setVisible(!state_.search().isEmpty());
    for (const auto& refresher : menuRefreshers_)
        refresher();
    static_cast<DirectionButton*>(direction_)->setAscending(state_.ascending());
    count_->setText(ProjectsContextState::countCaption(static_cast<std::int64_t>(matching.size())));
    refreshBanner();

    // The unfolded project keeps its unfolded location while it stays unfolded.
    std::optional<std::pair<std::string, std::optional<std::string>>> openLocation;
    // Read before clearRows takes the rows away. A row has a detail only when its project is the
    // selected one.
    for (ProjectRow* row : rows())
        if (row->detail())
            openLocation.emplace(row->project().id, row->detail()->expandedLocation());

    scaffold_->clearRows();
    const auto& report = model_->context().discoveryReport();
    // Gives the reference below something lasting to refer to while there is no report; rows then
    // still appear, built from an empty ranking list.
    static const std::vector<AIContextFolderRanking> noRankings;
    const std::vector<AIContextFolderRanking>& rankings = report ? report->folderRankings : noRankings;
    for (const AIContextProject& project : state_.visibleRows(matching)) {
        // The callback outlives the local vector that project refers into, so it captures a copy
        // of the id.
        const std::string id = project.id;
        auto* row = new ProjectRow(
            project, ContextCore::AIContextProjectCatalog::agentLoads(project.path, rankings),
            state_.selectedProjectID() == id, [this, id] { toggleProject(id); },
            [this](const AIContextItem& item) { preview(item); }, scaffold_->list());
        scaffold_->addRow(row);
        // Restores the open location only for the same project; after a switch to another project,
        // its detail starts with its locations folded.
        if (row->detail() && openLocation && openLocation->first == id)
            row->detail()->setExpandedLocation(openLocation->second);
    }

    // Called in both cases, so that a notice from an earlier refresh goes away as soon as there
    // are matches.
    showEmptyNotice(matching.empty());
    // The pagination needs the number of all matches, not of the rows on this page: 25 matches
    // make three pages, though at most 12 rows exist at a time.
    scaffold_->setTotal(static_cast<std::int64_t>(matching.size()));
}

} // namespace Ferrowind

#include "moc_ProjectsContextView.cpp"
