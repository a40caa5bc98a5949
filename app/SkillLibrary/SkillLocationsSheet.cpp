/*
 * Shows a fixed-size dialog that lists what the last scan covered and which folders the user
 * added, and lets the user add or drop such folders. The constructor builds the lasting frame
 * once, while rebuild() empties and refills the scrolling column from the model's catalog and the
 * stored folder list. A catalog change and both folder actions lead back to rebuild(), so no row
 * is ever patched on its own. The readers at the end find rows by object name, so the names set
 * while building are a contract with them.
 */
#include "app/SkillLibrary/SkillLocationsSheet.h"

#include "app/Core/FerrowindModel.h"
#include "app/Core/SkillLocationList.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillDetailView.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLocationsSheetRules.h"
#include "app/SkillLibrary/SkillSheetHeading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

// The column width is derived from this: 720 less two 24-pixel margins and 16 for the scroll bar
// leaves 656. A change to the layout margins must be carried into that sum.
constexpr int sheetWidth = 720;
constexpr int sheetHeight = 580;
// The scrolling column's width: the sheet's inner width less a scroll bar. Removed rows leave the
// widget tree at once, so the readers below see only what is shown.
constexpr int columnWidth = sheetWidth - 48 - 16;

// A wrapping line of the scrolling column, named for the readers below.
QLabel* columnText(const QString& text, const QFont& font, const QColor& color, const QString& name)
{
    QLabel* label = makeWrappedText(text, font, color);
    label->setObjectName(name);
    // A fixed width makes the text wrap inside the column; with the horizontal scroll bar off,
    // anything wider would be cut off.
    label->setFixedWidth(columnWidth);
    return label;
}

} // namespace

// The state is kept by reference and must outlive the sheet. Either callback may be empty, in
// which case its button only rebuilds the list.
SkillLocationsSheet::SkillLocationsSheet(
    SkillLibraryState& state, AddLocation addLocation, StopScanning stopScanning, QWidget* parent)
    : SheetDialog(parent)
    , state_(state)
    , addLocation_(std::move(addLocation))
    , stopScanning_(std::move(stopScanning))
{
    setObjectName(QStringLiteral("skillLocationsSheet"));
    setWindowTitle(QStringLiteral("Skill locations"));
    setFixedSize(sheetWidth, sheetHeight);
    setSurface(FerrowindTheme::panel(), FerrowindTheme::palette().foreground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(makeText(QStringLiteral("Skill locations"), textFont(TextStyle::title2, QFont::Bold),
        FerrowindTheme::palette().foreground));
    QLabel* explanation
        = makeWrappedText(QStringLiteral("Known agent roots and plugin caches are scanned automatically. Add a "
                                         "folder for skills stored elsewhere; adding it to this library does "
                                         "not enable it for any agent."),
            textFont(TextStyle::body), FerrowindTheme::muted());
    layout->addWidget(explanation);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("locations"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeping the bar visible holds the usable width constant, however many rows a rebuild adds,
    // so the fixed column width stays right.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    // QScrollArea turns on background filling for the widget it is given, so the reset below has
    // to come after this call.
    scroll->setWidget(content);
    // The sheet's own background shows through (the scroll area fills its content by default).
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    auto* add = new FerrowindButton(QStringLiteral("add skill location\u2026"));
    add->setObjectName(QStringLiteral("addLocation"));
    add->setAccessibleName(QStringLiteral("Add skill location\u2026"));
    add_ = add;
    connect(add, &QAbstractButton::clicked, this, [this] {
        if (addLocation_)
            addLocation_();
        // The added folders come from the stored setting, which the catalog signal does not cover,
        // so they are read again here.
        rebuild();
    });
    auto* done = new FerrowindButton(QStringLiteral("done"));
    done->setObjectName(QStringLiteral("done"));
    done->setAccessibleName(QStringLiteral("Done"));
    done_ = done;
    // Escape presses "done"; there is no default button.
    setCancelButton(done);
    // Closing through reject loses nothing, because adding and dropping folders take effect at
    // their own clicks.
    connect(done, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(add, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(done, 0, Qt::AlignVCenter);
    layout->addLayout(buttons);

    // A new catalog updates the scan part in place while the sheet stays open.
    connect(&state_.model().context(), &ContextModel::catalogChanged, this, &SkillLocationsSheet::rebuild);
    // This first fill needs column_, so it stays after the scroll area is set up.
    rebuild();
}

// The backend is looked up at the time of the call, so setRevealBackend() also affects rows that
// are already built.
void SkillLocationsSheet::reveal(const QString& path) const
{
    if (revealBackend_)
        FileManagerReveal::reveal(path, *revealBackend_);
    else
        FileManagerReveal::reveal(path);
}

// Every run replaces the divider, the heading and all rows, so pointers obtained from the
// accessors go stale with the next run.
void SkillLocationsSheet::rebuild()
{
    // A "stop scanning" click arrives here from a button inside this column, so its row has to
    // survive until the click handler returns.
    ScreenScaffold::removeWidgetsLater(column_);
    const auto revealPath = [this](const QString& path) { reveal(path); };
    const auto& catalog = state_.model().context().catalog();
    const std::optional<ContextCore::AIContextCoverage> coverage
        = catalog ? std::optional(catalog->coverage) : std::nullopt;

    // The reasons are asked for even without a catalog, with an empty coverage; the counts and
    // roots below need a real one.
    for (const QString& reason : SkillLocationsSheetRules::limitReasons(coverage))
        column_->addWidget(
            columnText(reason, textFont(TextStyle::body), FerrowindTheme::amber(), QStringLiteral("limitReason")));
    if (coverage) {
        column_->addWidget(columnText(SkillLocationsSheetRules::countsLine(*coverage), textFont(TextStyle::caption),
            FerrowindTheme::palette().foreground, QStringLiteral("counts")));
        for (const QString& root : SkillLocationsSheetRules::scannedRoots(*coverage)) {
            QWidget* row = SkillDetailView::pathRow(root, columnWidth, revealPath);
            // scannedRootTexts() reads the path from this property and not from what the row
            // displays.
            row->setProperty("path", root);
            row->setObjectName(QStringLiteral("scannedRoot"));
            column_->addWidget(row);
        }
    }
    divider_ = dividerLine(Qt::Horizontal);
    column_->addWidget(divider_);
    auto* heading = new SkillSheetHeading(QStringLiteral("added skill folders"), QStringLiteral("Added skill folders"));
    heading->setObjectName(QStringLiteral("addedHeading"));
    heading_ = heading;
    column_->addWidget(heading, 0, Qt::AlignLeft);

    // A folder stored twice is one line: its "stop scanning" removes every copy.
    for (const QString& folder : SkillLocationsSheetRules::lines(SkillLocationList::read())) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("addedFolder"));
        line->setProperty("path", folder);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* stop = new FerrowindButton(QStringLiteral("stop scanning"));
        stop->setObjectName(QStringLiteral("stopScanning"));
        stop->setAccessibleName(QStringLiteral("Stop scanning"));
        // The folder is captured by value because the handler runs long after the loop variable is
        // gone.
        connect(stop, &QAbstractButton::clicked, this, [this, folder] {
            if (stopScanning_)
                stopScanning_(folder);
            // The folder disappears from the list at once only if the callback has updated the
            // stored setting by the time it returns.
            rebuild();
        });
        // The path gets what the button and the 10-pixel spacing leave: with a button 110 wide,
        // 656 - 110 - 10 = 536.
        row->addWidget(SkillDetailView::pathRow(folder, columnWidth - stop->sizeHint().width() - 10, revealPath), 1,
            Qt::AlignVCenter);
        row->addWidget(stop, 0, Qt::AlignVCenter);
        column_->addWidget(line);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column_->addStretch(1);
}

QStringList SkillLocationsSheet::limitReasonTexts() const
{
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>(QStringLiteral("limitReason")))
        texts.push_back(label->text());
    return texts;
}

QString SkillLocationsSheet::countsText() const
{
    // A rebuild adds at most one such label, so the first match is the answer.
    for (const QLabel* label : findChildren<QLabel*>(QStringLiteral("counts")))
        return label->text();
    return {};
}

QStringList SkillLocationsSheet::scannedRootTexts() const
{
    QStringList texts;
    for (const QWidget* row : findChildren<QWidget*>(QStringLiteral("scannedRoot")))
        texts.push_back(row->property("path").toString());
    return texts;
}

QStringList SkillLocationsSheet::addedFolderTexts() const
{
    QStringList texts;
    for (const QWidget* line : findChildren<QWidget*>(QStringLiteral("addedFolder")))
        texts.push_back(line->property("path").toString());
    return texts;
}

// The order matches addedFolderTexts(), one button per folder. Clicking one rebuilds the column,
// so fetch the list again before the next click.
std::vector<QAbstractButton*> SkillLocationsSheet::stopButtons() const
{
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* button : findChildren<QAbstractButton*>(QStringLiteral("stopScanning")))
        buttons.push_back(button);
    return buttons;
}

} // namespace Ferrowind

#include "moc_SkillLocationsSheet.cpp"
