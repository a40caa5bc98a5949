/*
 * Lists the receipts the document manager returns and undoes one of them after a confirmation. A
 * job reads the history, and its result replaces the receipts from which the rows are rebuilt. A
 * restore goes from a click that marks the receipt and opens the box, through the answer that
 * clears the mark, to a detached job that reports back and reads the list again. Changes of the
 * mark or the failure sentence are followed by a refresh, which brings the label and buttons in
 * line and emits the state signal.
 */
#include "app/Memory/MemoryHistorySheet.h"

#include "app/Core/ContextUpdateActivity.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>

#include <chrono>

namespace Ferrowind {

using ContextCore::MemoryDocumentError;
using ContextCore::MemoryEditReceipt;
using ContextCore::UUID;

namespace {

QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = makeText(text, font, color);
    label->setWordWrap(true);
    return label;
}

} // namespace

MemoryHistorySheet::MemoryHistorySheet(BackgroundJobs& jobs,
    std::shared_ptr<ContextCore::MemoryDocumentManager> manager, std::function<void()> changed, QWidget* parent)
    : SheetDialog(parent)
    , manager_(std::move(manager))
    , changed_(std::move(changed))
    , jobs_(BackgroundJobs::inside(jobs))
{
    setObjectName(QStringLiteral("memoryHistory"));
    setWindowTitle(QStringLiteral("Memory edit history"));
    setFixedSize(620, 520);
    setSurface(FerrowindTheme::panel(), QColor(Qt::white));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    QLabel* title
        = makeText(QStringLiteral("Memory edit history"), textFont(TextStyle::title2, QFont::Bold), QColor(Qt::white));
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    layout->addWidget(wrappingText(
        QStringLiteral("Restore only succeeds while the saved result is unchanged. Newer work is preserved."),
        textFont(TextStyle::body), FerrowindTheme::muted()));
    failureLabel_ = wrappingText({}, textFont(TextStyle::body), FerrowindTheme::amber());
    failureLabel_->setObjectName(QStringLiteral("failure"));
    failureLabel_->hide();
    layout->addWidget(failureLabel_);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("historyScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setStyleSheet(
        QStringLiteral("#historyScroll, #historyScroll > QWidget, #historyRows { background: transparent; }"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("historyRows"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 8, 0);
    contentLayout->setSpacing(0);
    // The rows get a host and layout of their own, so emptying that layout in rebuildRows leaves
    // alone the stretch below it, which holds a short list at the top.
    auto* rowsHost = new QWidget;
    rows_ = new QVBoxLayout(rowsHost);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(14);
    contentLayout->addWidget(rowsHost);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    done_ = new FerrowindButton(QStringLiteral("done"));
    done_->setObjectName(QStringLiteral("done"));
    done_->setAccessibleName(QStringLiteral("Done"));
    connect(done_, &QAbstractButton::clicked, this, &QDialog::reject);
    setCancelButton(done_);
    layout->addWidget(done_, 0, Qt::AlignLeft);

    // The first build sees no receipts, so the empty text stands until the read started by reload
    // delivers.
    rebuildRows();
    refresh();
    reload();
}

// The order of the tests decides: a restored receipt reads "Restored" whatever else it holds, and
// an incomplete one reads "Interrupted" before its kind is looked at, so an archive that did not
// finish is not shown as "Archived".
QString MemoryHistorySheet::statusText(const MemoryEditReceipt& receipt)
{
    if (receipt.restored)
        return QStringLiteral("Restored");
    if (!receipt.completed)
        return QStringLiteral("Interrupted · inspect recovery");
    return receipt.isArchive() ? QStringLiteral("Archived") : QStringLiteral("Applied");
}

QString MemoryHistorySheet::statusLine(const MemoryEditReceipt& receipt, const QLocale& locale)
{
    // QDateTime counts whole milliseconds, so finer parts are cut off: 1.2345 seconds after the
    // epoch becomes 1234.
    const auto milliseconds
        = std::chrono::duration_cast<std::chrono::milliseconds>(receipt.date.time_since_epoch()).count();
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime();
    return locale.toString(date, QLocale::ShortFormat) + QStringLiteral(" · ") + statusText(receipt);
}

QList<FerrowindButton*> MemoryHistorySheet::restoreButtons() const
{
    return restoreButtons_;
}

QList<QLabel*> MemoryHistorySheet::statusLabels() const
{
    return statusLabels_;
}

// A failed read keeps the receipts and rows already shown and adds only its sentence. A successful
// one does not touch the sentence, so the message of a restore that took effect but reported an
// error outlasts the reload it triggers.
void MemoryHistorySheet::reload()
{
    using Outcome = std::expected<std::vector<MemoryEditReceipt>, MemoryDocumentError>;
    jobs_.run<Outcome>({
        .work = [manager = manager_](std::stop_token) { return manager->history(); },
        .apply =
            [this](Outcome& outcome) {
                if (!outcome) {
                    setFailure(fromUtf8(ContextCore::errorDescription(outcome.error())));
                    return;
                }
                receipts_ = std::move(*outcome);
                rebuildRows();
                refresh();
            },
    });
}

void MemoryHistorySheet::requestRestore(const UUID& id)
{
    // The row buttons are disabled while a question is open; this also turns away direct calls,
    // which would otherwise replace the pending id and open a second box.
    if (restoring_)
        return;
    restoring_ = id;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("restoreConfirmation"));
    // The box deletes itself once closed, which is why confirmation_ is a guarded pointer and not
    // a plain one.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    const QString title = QStringLiteral("Restore the previous document?");
    box->setWindowTitle(title);
    box->setText(title);
    // A message box is as wide as its text and buttons; the window manager would cut the title to
    // fit. Room for the title in a bold title-bar font beside the bar's own buttons.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    constexpr int titleBarControls = 160;
    // The spacer has no height and spans all columns of a new last row, so it only widens the box:
    // a title of 300 pixels asks for 460. With any other kind of layout the box keeps its natural
    // width.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(QFontMetrics(titleFont).horizontalAdvance(title) + titleBarControls, 0,
                          QSizePolicy::Minimum, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    QPushButton* restore = box->addButton(QStringLiteral("restore"), QMessageBox::AcceptRole);
    restore->setObjectName(QStringLiteral("restore"));
    restore->setAccessibleName(QStringLiteral("Restore"));
    QPushButton* cancel = box->addButton(QStringLiteral("cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    box->setDefaultButton(restore);
    box->setEscapeButton(cancel);
    // Any way out but "restore" cancels.
    connect(box, &QMessageBox::finished, this, [this, box, restore] {
        if (box->clickedButton() == restore)
            confirmRestore();
        else
            cancelRestore();
    });
    confirmation_ = box;
    refresh();
    box->open();
}

void MemoryHistorySheet::cancelRestore()
{
    // Serves both the box's own finished signal and a direct call while the box is still open. The
    // pointer is cleared and the connection cut before closing, so the close cannot lead back in
    // here.
    if (confirmation_) {
        auto* box = confirmation_.data();
        confirmation_ = nullptr;
        box->disconnect(this);
        box->close();
    }
    restoring_.reset();
    refresh();
}

void MemoryHistorySheet::confirmRestore()
{
    if (confirmation_) {
        auto* box = confirmation_.data();
        confirmation_ = nullptr;
        // Has to come before the close. When this method is called directly, closing the box emits
        // finished without "restore" having been clicked; the connected handler would then cancel,
        // clear restoring_ and lose the restore at the check below.
        box->disconnect(this);
        box->close();
    }
    if (!restoring_)
        return;
    // restoring_ stands for the open question alone, so it is cleared before the job starts and
    // the id goes into the job by value.
    const UUID id = *restoring_;
    restoring_.reset();
    refresh();

    // Raised right before the manager's call and lowered as soon as it returns, on the main thread,
    // whatever became of the sheet meanwhile.
    auto operation = std::make_shared<ContextUpdateActivity::Operation>();
    QPointer<MemoryHistorySheet> self(this);
    using Outcome = std::expected<void, MemoryDocumentError>;
    // Detached, so the restore finishes even if the sheet closes. The callbacks therefore hold
    // their own copies of the manager and of changed, and reach the sheet only through the guarded
    // pointer.
    jobs_.runDetached<Outcome>({
        .work = [manager = manager_, id](std::stop_token) { return manager->restore(id); },
        .apply =
            [self, operation, changed = changed_](Outcome& outcome) mutable {
                // Dropped first, so that changed() and the reload below no longer run under this
                // update.
                operation.reset();
                if (!outcome && self)
                    self->setFailure(fromUtf8(ContextCore::errorDescription(outcome.error())));
                // Undone but not confirmed or recorded is undone all the same: rescan and reload.
                if (!outcome && !ContextCore::changeInPlace(outcome.error()))
                    return;
                if (changed)
                    changed();
                // Tested again because changed() runs outside code that may have deleted the
                // sheet.
                if (self)
                    self->reload();
            },
    });
}

void MemoryHistorySheet::setFailure(const QString& sentence)
{
    failure_ = sentence;
    refresh();
}

void MemoryHistorySheet::rebuildRows()
{
    ScreenScaffold::removeWidgetsLater(rows_);
    // The pointers to the old widgets are forgotten at once, so the accessors do not hand out rows
    // that are on their way out.
    empty_ = nullptr;
    restoreButtons_.clear();
    statusLabels_.clear();
    if (receipts_.empty()) {
        empty_ = makeText(QStringLiteral("No document edits yet."), textFont(TextStyle::body), QColor(Qt::white));
        empty_->setObjectName(QStringLiteral("empty"));
        rows_->addWidget(empty_);
        return;
    }
    for (const MemoryEditReceipt& receipt : receipts_) {
        auto* row = new QWidget;
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        auto* path = new SelectableLabel(displayName(receipt.path));
        path->setObjectName(QStringLiteral("receiptPath"));
        path->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
        path->setElideMode(Qt::ElideMiddle);
        setTextColor(path, QColor(Qt::white));
        column->addWidget(path);
        QLabel* status = makeText(statusLine(receipt), textFont(TextStyle::caption), FerrowindTheme::muted());
        status->setObjectName(QStringLiteral("status"));
        statusLabels_.push_back(status);
        column->addWidget(status);
        // A restored receipt keeps its row but offers no button, so restoreButtons_ must not be
        // indexed by receipt: three receipts with the second one restored give three status labels
        // and two buttons. An interrupted receipt does get a button.
        if (!receipt.restored) {
            auto* restore = new FerrowindButton(QStringLiteral("restore previous document"));
            restore->setObjectName(QStringLiteral("restorePrevious"));
            restore->setAccessibleName(QStringLiteral("Restore previous document"));
            restoreButtons_.push_back(restore);
            // The id is copied, since the receipt referred to here goes away when a reload
            // replaces receipts_.
            connect(restore, &QAbstractButton::clicked, this, [this, id = receipt.id] { requestRestore(id); });
            column->addWidget(restore, 0, Qt::AlignLeft);
        }
        column->addWidget(dividerLine(Qt::Horizontal));
        rows_->addWidget(row);
    }
}

// Must also follow rebuildRows: fresh buttons start out enabled, and only this loop disables them
// while a confirmation is open.
void MemoryHistorySheet::refresh()
{
    failureLabel_->setVisible(failure_.has_value());
    failureLabel_->setText(failure_.value_or(QString()));
    for (FerrowindButton* button : restoreButtons())
        button->setEnabled(!restoring_);
    emit stateChanged();
}

} // namespace Ferrowind

#include "moc_MemoryHistorySheet.cpp"
