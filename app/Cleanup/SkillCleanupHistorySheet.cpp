/*
 * Shows the recorded skill changes as a scrolling list and offers a restore on those that allow
 * it. The sheet holds widgets only: the receipts, the error and the busy flag live in a state
 * object that is its Qt child. Showing the sheet starts a load and a restore click starts a
 * restore; both report through the state's changed signal, on which the list is thrown away and
 * built again. While the state is busy, Done is disabled and closing is refused.
 */
#include "app/Cleanup/SkillCleanupHistorySheet.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Ferrowind {

// The state gets this sheet as its parent and so dies with it. A restore that is still running
// then finds its guard empty and reports without the widgets.
SkillCleanupHistorySheet::SkillCleanupHistorySheet(BackgroundJobs& jobs,
    std::shared_ptr<ContextCore::SkillLibraryManager> manager, std::function<void()> completed, QWidget* parent)
    : SheetDialog(parent)
    , state_(new SkillCleanupHistoryState(jobs, std::move(manager), std::move(completed), this))
{
    setObjectName(QStringLiteral("skillCleanupHistory"));
    setWindowTitle(QStringLiteral("Cleanup history"));
    setFixedSize(700, 580);
    setSurface(FerrowindTheme::canvas(), FerrowindTheme::palette().foreground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(makeText(QStringLiteral("Cleanup history"), textFont(TextStyle::title2, QFont::DemiBold),
        FerrowindTheme::palette().foreground));
    QLabel* intro = makeText(
        QStringLiteral("Restore protects newer work. Changes are recorded individually, including partial failures."),
        textFont(TextStyle::body), FerrowindTheme::muted());
    intro->setWordWrap(true);
    layout->addWidget(intro);
    error_ = makeText({}, textFont(TextStyle::body), FerrowindTheme::coral());
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->hide();
    layout->addWidget(error_);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 0, 0, 0);
    innerColumn->setSpacing(16);
    // The rows get a layout of their own inside the inner column. refresh() can then empty it
    // completely while the stretch below stays in place and keeps a short list at the top.
    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(16);
    innerColumn->addLayout(list_);
    innerColumn->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new FerrowindButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("done"));
    done_ = done;
    setCancelButton(done);
    // The busy test repeats what the disabled button and closeEvent() already enforce, so a click
    // sent from code during a restore does nothing either.
    connect(done, &QAbstractButton::clicked, this, [this] {
        if (!state_->busy())
            close();
    });
    buttons->addWidget(done);
    layout->addLayout(buttons);

    connect(state_, &SkillCleanupHistoryState::changed, this, &SkillCleanupHistorySheet::refresh);
    // Fills the list before anything is loaded, so the sheet starts with the empty message until
    // the first load reports. It must come after error_, list_ and done_ are set, because
    // refresh() uses them unchecked.
    refresh();
}

// Loading here rather than in the constructor means a sheet that is hidden and shown again picks
// up changes recorded in between.
void SkillCleanupHistorySheet::showEvent(QShowEvent* event)
{
    SheetDialog::showEvent(event);
    state_->load();
}

void SkillCleanupHistorySheet::closeEvent(QCloseEvent* event)
{
    // No dismissal while a restore runs.
    if (state_->busy()) {
        event->ignore();
        return;
    }
    SheetDialog::closeEvent(event);
}

// Guards the dialog's reject path on its own, since a reject need not arrive as a close event.
void SkillCleanupHistorySheet::reject()
{
    if (!state_->busy())
        SheetDialog::reject();
}

// Picks the rows out of the layout by object name, so the label shown for an empty history is not
// counted as a row.
std::vector<QWidget*> SkillCleanupHistorySheet::rows() const
{
    std::vector<QWidget*> found;
    for (int index = 0; index < list_->count(); ++index) {
        if (QWidget* widget = list_->itemAt(index)->widget();
            widget && widget->objectName() == QLatin1String("receipt"))
            found.push_back(widget);
    }
    return found;
}

// Keeps one entry per row, at the same index as in rows(). With three receipts of which the second
// is incomplete, the result is button, null, button, so callers must check for null.
std::vector<QAbstractButton*> SkillCleanupHistorySheet::restoreButtons() const
{
    std::vector<QAbstractButton*> buttons;
    for (QWidget* row : rows())
        buttons.push_back(row->findChild<QAbstractButton*>(QStringLiteral("restore")));
    return buttons;
}

void SkillCleanupHistorySheet::refresh()
{
    error_->setVisible(state_->error().has_value());
    error_->setText(state_->error().value_or(QString()));
    done_->setEnabled(!state_->busy());

    // takeAt() hands over the layout item but not its widget, so the two are freed separately: the
    // item at once, the widget through the event loop. The loop ends when the layout is empty and
    // takeAt() returns null.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The restore button that led here may still be on the stack.
            widget->hide();
            // Detaching at once takes the old row out of the sheet's child tree, so a lookup by
            // object name no longer finds it while its deletion is pending.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    if (state_->receipts().empty()) {
        QLabel* empty = makeText(QStringLiteral("No changes recorded yet."), textFont(TextStyle::body),
            FerrowindTheme::palette().foreground);
        empty->setObjectName(QStringLiteral("empty"));
        list_->addWidget(empty);
        return;
    }
    for (const ContextCore::SkillChangeReceipt& receipt : state_->receipts()) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("receipt"));
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        QLabel* title
            = makeText(displayName(receipt.title), textFont(TextStyle::headline), FerrowindTheme::palette().foreground);
        title->setObjectName(QStringLiteral("title"));
        column->addWidget(title);
        QLabel* destination = makeText(displayPath(receipt.destination, QDir::homePath()),
            textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced), FerrowindTheme::palette().foreground);
        destination->setObjectName(QStringLiteral("destination"));
        destination->setWordWrap(true);
        destination->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(destination);
        QLabel* status = makeText(SkillCleanupHistoryState::status(receipt), textFont(TextStyle::caption),
            FerrowindTheme::palette().foreground);
        status->setObjectName(QStringLiteral("status"));
        column->addWidget(status);
        if (SkillCleanupHistoryState::restorable(receipt)) {
            auto* restore = new FerrowindButton(QStringLiteral("Restore this change"));
            restore->setObjectName(QStringLiteral("restore"));
            restore->setEnabled(!state_->busy());
            // The receipt is captured by value because a reload replaces the vector the loop
            // refers to. The result of restore() is ignored: false just means another restore is
            // already running.
            connect(restore, &QAbstractButton::clicked, this, [this, receipt] { state_->restore(receipt); });
            column->addWidget(restore, 0, Qt::AlignLeft);
        }
        list_->addWidget(row);
    }
}

} // namespace Ferrowind

#include "moc_SkillCleanupHistorySheet.cpp"
