/*
 * Builds one project's row: a clickable header and, when made expanded, the detail below it.
 * Whether it is expanded is fixed at construction; a click merely calls the toggle callback, and
 * showing the other state takes a new row. The header's right end has two arrangements, agent
 * names with size or size alone. An event filter on the header measures the texts at each resize
 * and caps that block's width to choose between them.
 */
#include "app/Sources/ProjectRow.h"

#include "ContextCore/Support/ByteCountFormat.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/LocalizedText.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Sources/ProjectDetail.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>

namespace Ferrowind {

using ContextCore::AIContextProject;
using ContextCore::AIContextProvider;

// The loads and the preview callback are used only when the row is expanded; a folded row drops
// them and leaves detail_ null, which callers must check.
ProjectRow::ProjectRow(const AIContextProject& project, std::vector<ContextCore::AIContextFolderRanking> loads,
    bool expanded, Action toggle, Preview preview, QWidget* parent)
    : Panel(18, parent)
    , project_(project)
    , expanded_(expanded)
{
    setObjectName(QStringLiteral("projectRow"));
    QVBoxLayout* column = contentLayout();
    column->setSpacing(14);
    // An aligned layout gets no more height than its size hint, never its height for its width: an
    // unfolded detail whose file rows switch to their taller compact form (long paths) was squeezed.
    column->setAlignment(Qt::Alignment());

    header_ = new HeaderButton(this);
    header_->setObjectName(QStringLiteral("projectHeader"));
    header_->setAccessibleName(displayName(project_.name));
    // The header unfolds the row's detail: announced as expandable, and whether it is expanded.
    ShellAccessibility::setExpanded(header_, expanded_);
    header_->row()->setSpacing(14);
    header_->row()->setAlignment(Qt::AlignTop);

    auto* chevron = new SymbolView(expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
        FerrowindTheme::muted(), pixelSize(TextStyle::caption), header_);
    chevron->setObjectName(QStringLiteral("chevron"));
    chevron->setFrameWidth(12);
    header_->row()->addWidget(chevron, 0, Qt::AlignTop);
    chevron_ = chevron;
    folder_
        = new SymbolView(QStringLiteral("folder.fill"), FerrowindTheme::mint(), pixelSize(TextStyle::body), header_);
    header_->row()->addWidget(folder_, 0, Qt::AlignTop);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    // A long name elides on its one line and never widens the page.
    auto* name = LineLimitedLabel::make(
        displayName(project_.name), textFont(TextStyle::headline), FerrowindTheme::palette().foreground, 1, header_);
    name->setObjectName(QStringLiteral("projectName"));
    titles->addWidget(name);
    name_ = name;
    auto* path = new SelectableLabel(displayName(project_.path), header_);
    path->setObjectName(QStringLiteral("projectPath"));
    path->setFont(textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced));
    setTextColor(path, FerrowindTheme::muted());
    path->setElideMode(Qt::ElideMiddle);
    path->setTextInteractionFlags(Qt::NoTextInteraction);
    // The path's own size hint no longer counts in the layout, so it can shrink and elide. For the
    // same reason fitRightBlock can't ask the layout for the path's width and measures the text
    // itself.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(path);
    path_ = path;
    header_->row()->addLayout(titles, 1);
    // A flexible space of at least 8 points between two 14-point spacings; a layout puts its
    // spacing only once between two widgets, whatever spacer stands between them.
    header_->row()->addSpacing(8 + 14);

    // The agent names go first when the row narrows; the size column always stays.
    rightBlock_ = new FirstFitContainer(header_);
    // Made without a parent here and handed to the container by addArrangement below.
    auto* withNames = new QWidget;
    auto* line = new QHBoxLayout(withNames);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    auto* names = makeText(providerNames(project_), textFont(TextStyle::caption), FerrowindTheme::blue(), withNames);
    names->setObjectName(QStringLiteral("providerNames"));
    line->addWidget(names, 0, Qt::AlignVCenter);
    line->addWidget(projectSize(withNames), 0, Qt::AlignVCenter);
    // The order matters: the wide arrangement goes first and so has index 0, the size alone has
    // index 1, as rightBlockIndex reports them.
    rightBlock_->addArrangement(withNames);
    withNames_ = withNames;
    sizeOnly_ = projectSize(nullptr);
    rightBlock_->addArrangement(sizeOnly_);
    // Installed after the name, the path and both arrangements exist, because the filter's
    // fitRightBlock dereferences all of them.
    header_->installEventFilter(this);
    header_->row()->addWidget(rightBlock_, 0, Qt::AlignTop);
    // Calling an empty std::function throws, so a row made without a toggle callback ignores the
    // click instead.
    connect(header_, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] {
        if (toggle)
            toggle();
    });
    column->addWidget(header_);

    if (expanded_) {
        column->addWidget(ScreenScaffold::divider(this));
        detail_ = new ProjectDetail(project_, std::move(loads), std::move(preview), this);
        column->addWidget(detail_);
    }
}

bool ProjectRow::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is observed, not consumed: the base class still decides the return value, so the
    // header goes on to handle the event and lay out its children under the new cap.
    if (watched == header_ && event->type() == QEvent::Resize)
        fitRightBlock();
    return Panel::eventFilter(watched, event);
}

void ProjectRow::fitRightBlock()
{
    // Called on the header's resize, before its layout follows: the header's own width is current.
    const int width = header_->width();
    const int spacing = header_->row()->spacing();
    const auto* pathLabel = static_cast<const SelectableLabel*>(path_);
    // Takes the wider of the two title lines. The path counts with its full text, since the elided
    // text would seem to fit at whatever width it has. The cast holds because the constructor
    // stores a SelectableLabel in path_.
    const int titles
        = std::max(name_->sizeHint().width(), pathLabel->fontMetrics().horizontalAdvance(pathLabel->fullText()) + 2);
    // Adds up the header from left to right and must stay in step with the constructor's layout; 8
    // and the spacings around it are the flexible gap. With a spacing of 14, chevron 12, folder
    // 16, titles 300 and names with size 160, it comes to 12+14+16+14+300+14+8+14+160 = 552: a
    // header 552 wide keeps the names, one 551 wide drops them.
    const int needed = chevron_->sizeHint().width() + spacing + folder_->sizeHint().width() + spacing + titles + spacing
        + 8 + spacing + withNames_->sizeHint().width();
    // QWIDGETSIZE_MAX lifts an earlier cap, so the names can return when the row widens again.
    // Otherwise the block gets no more room than the size column needs.
    rightBlock_->setMaximumWidth(needed <= width ? QWIDGETSIZE_MAX : sizeOnly_->sizeHint().width());
}

int ProjectRow::rightBlockIndex() const
{
    return rightBlock_->currentIndex();
}

// Makes a new column at each call, since a widget can have just one parent and both arrangements
// need the column. The labels' object names therefore occur twice in a row.
QWidget* ProjectRow::projectSize(QWidget* parent) const
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto* files = makeText(fileCount(project_), textFont(TextStyle::subheadline, QFont::DemiBold),
        FerrowindTheme::palette().foreground, column);
    files->setObjectName(QStringLiteral("fileCount"));
    layout->addWidget(files, 0, Qt::AlignRight);
    auto* bytes = makeText(QString::fromStdString(ContextCore::ByteCountFormat::file(project_.projectLogicalBytes)),
        textFont(TextStyle::caption), FerrowindTheme::muted(), column);
    bytes->setObjectName(QStringLiteral("byteCount"));
    layout->addWidget(bytes, 0, Qt::AlignRight);
    return column;
}

QString ProjectRow::providerNames(const AIContextProject& project)
{
    QStringList names;
    for (AIContextProvider provider : project.providers)
        names.push_back(fromUtf8(ContextCore::toString(provider)));
    return names.join(QStringLiteral(" · "));
}

QString ProjectRow::fileCount(const AIContextProject& project)
{
    // The cast picks the 64-bit integer overload of QLocale::toString, which groups digits: 1234
    // reads "1,234 files found" in an English locale.
    return QLocale().toString(static_cast<qlonglong>(project.projectItemCount)) + QStringLiteral(" files found");
}

} // namespace Ferrowind

#include "moc_ProjectRow.cpp"
