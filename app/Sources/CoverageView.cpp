/*
 * Shows the diagnostics page: heading, status row with the add button, refresh banner and one
 * replaceable section. The constructor builds the lasting widgets and connects each model signal
 * to a refresh of the parts it affects. rebuildSection swaps the section for the coverage
 * disclosure, a busy row or a hint, depending on the catalog and the loading state. Adding or
 * removing a folder changes the navigation model and then asks the main model to refresh; the view
 * itself is redrawn through the signals. The disclosure's open state is kept in the view, so it
 * outlasts each rebuilt section.
 */
#include "app/Sources/CoverageView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/Badges.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LocalizedText.h"
#include "app/Shell/RefreshBannerSlot.h"
#include "app/Shell/RefreshContinuityBanner.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Sources/CoverageSummary.h"

#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNSectionHeader.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::EvidenceQuality;

namespace {

// A leading label: a symbol beside a text, in one colour.
QWidget* symbolLabel(const QString& symbol, QLabel* text, const QColor& color, QWidget* parent = nullptr)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(symbol, color, pixelSize(TextStyle::caption) + 2, row), 0, Qt::AlignVCenter);
    // Callers pass a label without a parent, so this is where the row takes ownership of it.
    text->setParent(row);
    layout->addWidget(text, 1, Qt::AlignVCenter);
    return row;
}

QWidget* panelTitle(const QString& title, const QString& spoken)
{
    // The visible title is lower case, so the spoken one is set apart for screen readers. The
    // widget has no parent until the caller adds it to a layout.
    auto* display = new QuillonUI::QNDisplay(title, std::nullopt, 13);
    display->setAccessibleName(spoken);
    return display;
}

QLabel* pathText(const QString& path, Qt::TextElideMode elide)
{
    auto* label = new SelectableLabel(displayName(path));
    label->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    setTextColor(label, FerrowindTheme::muted());
    label->setElideMode(elide);
    // An eliding label must be allowed to become narrower than its text. With the width hint
    // ignored, a long path is shortened to the room left instead of widening the panel.
    if (elide != Qt::ElideNone)
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

CoverageView::CoverageView(FerrowindModel* model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("coverage"));
    QVBoxLayout* column = ScreenScaffold::scrollingColumn(this, 20);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(6);
    auto* title = new QuillonUI::QNSectionHeader(
        std::nullopt, QStringLiteral("diagnostics"), std::nullopt, std::nullopt, Qt::AlignLeading, 27, header);
    title->setAccessibleName(QStringLiteral("Diagnostics"));
    headerColumn->addWidget(title);
    auto* lede = makeText(QStringLiteral("Find broken agent setup, see its impact, and copy a fix to your agent."),
        textFont(TextStyle::body), FerrowindTheme::muted(), header);
    lede->setWordWrap(true);
    headerColumn->addWidget(lede);
    column->addWidget(header);

    auto* statusRow = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    // This symbol and the empty status text below are only starting values; the refresh at the end
    // of the constructor sets both.
    statusSymbol_ = new SymbolView(
        QStringLiteral("questionmark.circle"), FerrowindTheme::muted(), pixelSize(TextStyle::caption) + 2, statusRow);
    statusLayout->addWidget(statusSymbol_, 0, Qt::AlignVCenter);
    status_ = makeText({}, textFont(TextStyle::caption), FerrowindTheme::muted(), statusRow);
    status_->setObjectName(QStringLiteral("discoveryStatus"));
    statusLayout->addWidget(status_, 0, Qt::AlignVCenter);
    statusLayout->addStretch(1);
    add_ = new FerrowindButton(QStringLiteral("folder.badge.plus"), QStringLiteral("add folder…"), {}, statusRow);
    add_->setObjectName(QStringLiteral("addFolder"));
    add_->setAccessibleName(QStringLiteral("Add folder…"));
    connect(add_, &QAbstractButton::clicked, this, &CoverageView::addFolders);
    statusLayout->addWidget(add_, 0, Qt::AlignVCenter);
    column->addWidget(statusRow);

    bannerSlot_ = new RefreshBannerSlot(this);
    column->addWidget(bannerSlot_);

    // The per-agent diagnostics view takes this place; until then it stays empty and takes no room.
    auto* agentDiagnostics = new QWidget(this);
    agentDiagnostics->setObjectName(QStringLiteral("agentDiagnostics"));
    // agentDiagnosticsHost hands out this layout while its widget stays hidden, so code that adds
    // a view here must also show the parent widget.
    agentDiagnostics_ = new QVBoxLayout(agentDiagnostics);
    agentDiagnostics_->setContentsMargins(0, 0, 0, 0);
    agentDiagnostics->hide();
    column->addWidget(agentDiagnostics);

    // The section gets a host of its own so that a replacement lands in the same place, above the
    // final stretch.
    auto* sectionHost = new QWidget(this);
    sectionHost_ = new QVBoxLayout(sectionHost);
    sectionHost_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sectionHost);
    column->addStretch(1);

    // Loading and report changes run the full refresh, since loading alone decides the status
    // colour, the symbol and which section is shown. The other signals update one part each:
    // catalog, projects and added folders appear only in the section. Passing this as the receiver
    // ends the connections when the view is destroyed.
    connect(&model_->context(), &ContextModel::isLoadingChanged, this, &CoverageView::refresh);
    connect(&model_->context(), &ContextModel::discoveryReportChanged, this, &CoverageView::refresh);
    connect(&model_->context(), &ContextModel::discoveryStatusChanged, this, &CoverageView::refreshStatus);
    connect(&model_->context(), &ContextModel::loadStartedChanged, this, &CoverageView::refreshBanner);
    connect(&model_->context(), &ContextModel::catalogChanged, this, &CoverageView::rebuildSection);
    connect(&model_->context(), &ContextModel::projectsChanged, this, &CoverageView::rebuildSection);
    connect(&model_->navigation(), &NavigationModel::extraRootsChanged, this, &CoverageView::rebuildSection);
    // This has to come last, because the refresh methods use the status widgets, the banner slot
    // and the section host without null checks.
    refresh();
}

void CoverageView::refresh()
{
    refreshStatus();
    refreshBanner();
    rebuildSection();
}

void CoverageView::refreshStatus()
{
    const bool loading = model_->context().isLoading();
    const QColor color = loading ? FerrowindTheme::blue() : FerrowindTheme::muted();
    status_->setText(model_->context().discoveryStatus());
    setTextColor(status_, color);
    // While loading, the symbol is the arrows in blue; afterwards it is muted, with a check mark
    // if a report exists and a question mark if not.
    statusSymbol_->setSymbol(CoverageSummary::statusSymbol(loading, model_->context().discoveryReport().has_value()));
    statusSymbol_->setColor(color);
}

RefreshContinuityBanner* CoverageView::banner() const
{
    return bannerSlot_->banner();
}

void CoverageView::refreshBanner()
{
    bannerSlot_->update(*model_);
}

void CoverageView::rebuildSection()
{
    if (section_) {
        // A remove button inside may be what was clicked.
        section_->hide();
        // Deletion waits for the event loop, so a click handler still running inside the old
        // section can return first. Hiding it beforehand keeps the old and new sections from
        // showing together.
        section_->deleteLater();
        section_ = nullptr;
        // When a catalog was shown, this pointed to the same widget as section_, so it is cleared
        // too; in the other two states it stays null.
        disclosure_ = nullptr;
    }
    // The catalog is tested before the loading flag, so a rescan keeps the earlier coverage on
    // screen. The busy row appears only when there is no catalog yet.
    if (model_->context().catalog()) {
        disclosure_ = new Disclosure(QStringLiteral("Scan coverage and evidence"));
        disclosure_->setContent(coverageContent());
        // coverageExpanded_ outlives the disclosure, so a section the user opened is open again
        // after a rebuild. The state is restored before the connection below is made, and the
        // lambda then records later changes.
        disclosure_->setExpanded(coverageExpanded_);
        connect(
            disclosure_, &Disclosure::expandedChanged, this, [this](bool expanded) { coverageExpanded_ = expanded; });
        section_ = disclosure_;
    } else if (model_->context().isLoading()) {
        section_ = new QWidget;
        auto* row = new QHBoxLayout(section_);
        row->setContentsMargins(40, 40, 40, 40);
        row->setSpacing(10);
        row->addStretch(1);
        row->addWidget(new BusyIndicator(20, section_));
        row->addWidget(makeText(QStringLiteral("Scanning bounded local roots…"), textFont(TextStyle::body),
            FerrowindTheme::muted(), section_));
        row->addStretch(1);
    } else {
        section_ = makeText(QStringLiteral("Use Recheck setup to scan supported local configuration."),
            textFont(TextStyle::caption), FerrowindTheme::muted());
    }
    section_->setObjectName(QStringLiteral("coverageSection"));
    // Whichever branch ran made a widget without a parent; adding it to the layout passes it to
    // the host, which then owns it.
    sectionHost_->addWidget(section_);
}

QWidget* CoverageView::coverageContent()
{
    // The catalog is read without a check here and in the panels called below, so this may run
    // only after rebuildSection has found one.
    const auto& catalog = *model_->context().catalog();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(20);

    auto* facts = new QWidget(content);
    facts->setObjectName(QStringLiteral("facts"));
    auto* grid = new QGridLayout(facts);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    const auto tiles = CoverageSummary::facts(catalog.physicalSkillCount(), catalog.exposureCount(), catalog.coverage,
        static_cast<std::int64_t>(model_->context().projects().size()));
    // Division gives the row and the remainder the column: index 5, "Unreadable", goes to row 1,
    // column 1.
    for (int index = 0; index < static_cast<int>(tiles.size()); ++index) {
        QWidget* tile
            = fact(tiles[static_cast<std::size_t>(index)].value, tiles[static_cast<std::size_t>(index)].label);
        tile->setMinimumWidth(120);
        grid->addWidget(tile, index / 4, index % 4);
    }
    // Equal stretch shares spare width evenly, so a long value does not claim it all for its own
    // column.
    for (int columnIndex = 0; columnIndex < 4; ++columnIndex)
        grid->setColumnStretch(columnIndex, 1);
    column->addWidget(facts);
    column->addWidget(scannedRoots());
    column->addWidget(addedFolders());
    column->addWidget(coverageNotes());
    column->addWidget(evidenceBoundaries());
    return content;
}

QWidget* CoverageView::fact(const QString& value, const QString& label)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* valueText
        = makeText(value, textFont(TextStyle::title3, QFont::Bold), FerrowindTheme::palette().foreground, content);
    valueText->setObjectName(QStringLiteral("factValue"));
    column->addWidget(valueText);
    auto* labelText = makeText(label, textFont(TextStyle::caption), FerrowindTheme::muted(), content);
    labelText->setObjectName(QStringLiteral("factLabel"));
    column->addWidget(labelText);
    QWidget* tile = ScreenScaffold::panel(content, 12);
    tile->setObjectName(QStringLiteral("fact"));
    return tile;
}

QWidget* CoverageView::scannedRoots()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(panelTitle(QStringLiteral("scanned roots"), QStringLiteral("Scanned roots")));
    // These paths are not shortened, unlike the added folders, whose rows also have to fit a
    // button.
    for (const std::string& root : model_->context().catalog()->coverage.roots)
        column->addWidget(symbolLabel(
            QStringLiteral("folder"), pathText(fromUtf8(root), Qt::ElideNone), FerrowindTheme::muted(), content));
    QWidget* panel = ScreenScaffold::panel(content, 18);
    panel->setObjectName(QStringLiteral("scannedRoots"));
    return panel;
}

QWidget* CoverageView::addedFolders()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(panelTitle(QStringLiteral("added folders"), QStringLiteral("Added folders")));
    titles->addWidget(makeText(QStringLiteral("Persisted locally and included in future bounded discovery runs."),
        textFont(TextStyle::caption), FerrowindTheme::muted(), content));
    header->addLayout(titles);
    header->addStretch(1);
    // One copy serves both the "None" text and the rows, so the two cannot disagree.
    const QStringList roots = model_->navigation().extraRoots();
    if (roots.isEmpty()) {
        auto* none = makeText(QStringLiteral("None"), textFont(TextStyle::caption), FerrowindTheme::muted(), content);
        none->setObjectName(QStringLiteral("noAddedFolders"));
        header->addWidget(none, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    for (const QString& root : roots) {
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("addedFolder"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(symbolLabel(QStringLiteral("folder.badge.plus"), pathText(root, Qt::ElideMiddle),
                            FerrowindTheme::muted(), row),
            1);
        auto* remove = new FerrowindButton(QStringLiteral("remove"), {}, row);
        remove->setObjectName(QStringLiteral("remove"));
        remove->setAccessibleName(QStringLiteral("Remove"));
        // The path is captured by value because the click comes long after this loop has ended and
        // its list is gone. The handler can lead to a rebuild that replaces this very row, which
        // is why rebuildSection deletes late.
        connect(remove, &QAbstractButton::clicked, this, [this, root] { removeFolder(root); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
    QWidget* panel = ScreenScaffold::panel(content, 18);
    panel->setObjectName(QStringLiteral("addedFolders"));
    return panel;
}

QWidget* CoverageView::coverageNotes()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(panelTitle(QStringLiteral("coverage notes"), QStringLiteral("Coverage notes")));
    const QStringList lines = CoverageSummary::noteLines(model_->context().catalog()->coverage);
    // An empty list still gets a row, so the panel is never blank. That row carries the same
    // object name as real notes, so a count by name sees one.
    if (lines.isEmpty()) {
        auto* clean = makeText(
            QStringLiteral("No discovery limits were reported."), textFont(TextStyle::caption), FerrowindTheme::mint());
        clean->setObjectName(QStringLiteral("note"));
        column->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), clean, FerrowindTheme::mint(), content));
    }
    for (const QString& line : lines) {
        auto* text = makeText(line, textFont(TextStyle::caption), FerrowindTheme::muted());
        text->setObjectName(QStringLiteral("note"));
        text->setWordWrap(true);
        column->addWidget(symbolLabel(QStringLiteral("info.circle"), text, FerrowindTheme::muted(), content));
    }
    QWidget* panel = ScreenScaffold::panel(content, 18);
    panel->setObjectName(QStringLiteral("coverageNotes"));
    return panel;
}

QWidget* CoverageView::evidenceBoundaries()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        panelTitle(QStringLiteral("runtime evidence boundaries"), QStringLiteral("Runtime evidence boundaries")));
    // The rows are the same after each scan; they appear only with a catalog because this panel
    // sits inside the coverage content.
    for (const RuntimeEvidenceBoundary& row : CoverageSummary::evidenceBoundaries())
        column->addWidget(adapter(row.runtime, row.evidence, row.quality));
    column->addWidget(ScreenScaffold::divider(content));
    auto* closing = makeText(QStringLiteral("Discovery reads bounded metadata. Text bodies are read only when you "
                                            "explicitly preview an eligible file. MCP configuration bodies, prompts, "
                                            "responses, commands, credentials, and tool results are not inventoried."),
        textFont(TextStyle::caption), FerrowindTheme::muted(), content);
    closing->setWordWrap(true);
    column->addWidget(closing);
    QWidget* panel = ScreenScaffold::panel(content, 18);
    panel->setObjectName(QStringLiteral("evidenceBoundaries"));
    return panel;
}

QWidget* CoverageView::adapter(const QString& runtime, const QString& evidence, EvidenceQuality quality)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("evidenceRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* name = makeText(
        runtime, textFont(TextStyle::subheadline, QFont::DemiBold), FerrowindTheme::palette().foreground, row);
    // Each row has its own layout, so only a fixed width lines up the evidence texts. A runtime
    // name wider than 70 pixels would be cut off.
    name->setFixedWidth(70);
    line->addWidget(name, 0, Qt::AlignVCenter);
    auto* text = makeText(evidence, textFont(TextStyle::caption), FerrowindTheme::muted(), row);
    text->setWordWrap(true);
    line->addWidget(text, 1, Qt::AlignVCenter);
    line->addWidget(new EvidenceBadge(quality, row), 0, Qt::AlignVCenter);
    return row;
}

QStringList CoverageView::chooseWithOpenPanel(QWidget* parent)
{
    QFileDialog panel(parent);
    panel.setWindowTitle(QStringLiteral("Choose project folders to include in bounded context discovery."));
    // Project folders live under the home folder, not where the application happened to start.
    panel.setDirectory(QDir::homePath());
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    // Qt's own dialog, so its lists can take several folders at once.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    // Directory mode sets the views to single selection, so this must follow setFileMode. It also
    // needs the non-native option, since a native dialog has no Qt views to find.
    for (auto* view : panel.findChildren<QAbstractItemView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cancelling gives an empty list, which addFolders takes as nothing to do.
    if (panel.exec() != QDialog::Accepted)
        return {};
    return panel.selectedFiles();
}

void CoverageView::addFolders()
{
    // An empty chooser counts as a cancel, so the button then does nothing. The top-level window
    // is passed so that the dialog belongs to the whole window, not to this tab.
    const QStringList folders = chooser_ ? chooser_(window()) : QStringList();
    if (folders.isEmpty())
        return;
    // The folders are stored before the refresh starts, so that the new scan can include them.
    model_->navigation().addExtraRoots(folders);
    model_->refresh();
}

void CoverageView::removeFolder(const QString& path)
{
    // The path must be the stored text. The remove button passes the root as the model gave it,
    // not the form pathText displays.
    model_->navigation().removeExtraRoot(path);
    model_->refresh();
}

} // namespace Ferrowind

#include "moc_CoverageView.cpp"
