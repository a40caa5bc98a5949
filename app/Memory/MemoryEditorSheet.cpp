/*
 * Opens one memory document, lets the user edit or archive it, and writes nothing until a prepared
 * plan has been reviewed. Control runs from load() to loaded(), then through one of the two
 * previews to showPlan(), and from there to apply() or back to editing. Reading, preparing and
 * applying run as background jobs whose results return through callbacks. The sheet's mode is not
 * stored as such: refresh() derives it from loaded_, plan_, busy_ and failure_, so code that
 * changes one of these must end in a refresh.
 */
#include "app/Memory/MemoryEditorSheet.h"

#include "app/Core/ContextUpdateActivity.h"
#include "app/Memory/MemoryPathText.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include "ContextCore/Memory/MemoryInventory.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>

namespace Ferrowind {

using ContextCore::MemoryDocumentError;
using ContextCore::MemoryEditPlan;
using ContextCore::MemoryEditReceipt;
using ContextCore::MemoryEntry;

namespace {

QFont monospacedBody()
{
    return textFont(TextStyle::body, std::nullopt, FontDesign::monospaced);
}

} // namespace

MemoryEditorSheet::MemoryEditorSheet(BackgroundJobs& jobs, MemoryEntry entry,
    std::shared_ptr<ContextCore::MemoryDocumentManager> manager, std::filesystem::path home,
    std::function<void()> changed, QWidget* parent)
    : SheetDialog(parent)
    , entry_(std::move(entry))
    , manager_(std::move(manager))
    , home_(std::move(home))
    , changed_(std::move(changed))
    , layout_(new QVBoxLayout(this))
    , jobs_(BackgroundJobs::inside(jobs))
{
    setObjectName(QStringLiteral("memoryEditor"));
    setWindowTitle(displayName(entry_.name()));
    setFixedSize(680, 640);
    setSurface(FerrowindTheme::panel(), QColor(Qt::white));
    layout_->setContentsMargins(24, 24, 24, 24);
    layout_->setSpacing(14);

    title_ = makeWrappedText(displayName(entry_.name()), textFont(TextStyle::title2, QFont::Bold), QColor(Qt::white));
    title_->setObjectName(QStringLiteral("title"));
    layout_->addWidget(title_);
    path_ = new MemoryPathText(displayName(entry_.path),
        textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced), FerrowindTheme::muted());
    path_->setObjectName(QStringLiteral("path"));
    layout_->addWidget(path_);
    failureLabel_ = makeWrappedText({}, textFont(TextStyle::body), FerrowindTheme::amber());
    failureLabel_->setObjectName(QStringLiteral("failure"));
    failureLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failureLabel_->hide();
    layout_->addWidget(failureLabel_);

    loading_ = new QWidget;
    loading_->setObjectName(QStringLiteral("opening"));
    auto* loadingRow = new QHBoxLayout(loading_);
    loadingRow->addStretch(1);
    loadingRow->addWidget(new BusyIndicator(18));
    loadingRow->addSpacing(6);
    loadingRow->addWidget(
        makeText(QStringLiteral("Opening document…"), textFont(TextStyle::body), FerrowindTheme::muted()));
    loadingRow->addStretch(1);
    // This widget also marks the place in the layout where the editor and the plan view are
    // inserted later. It is hidden after loading but must never be taken out, or indexOf() would
    // no longer find that place.
    layout_->addWidget(loading_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    close_ = new FerrowindButton(QStringLiteral("close"));
    close_->setObjectName(QStringLiteral("close"));
    close_->setAccessibleName(QStringLiteral("Close"));
    connect(close_, &QAbstractButton::clicked, this, &MemoryEditorSheet::reject);
    setCancelButton(close_);
    buttons->addWidget(close_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    previewArchive_ = new FerrowindButton(QStringLiteral("preview archive"));
    previewArchive_->setObjectName(QStringLiteral("previewArchive"));
    previewArchive_->setAccessibleName(QStringLiteral("Preview archive"));
    connect(previewArchive_, &QAbstractButton::clicked, this, &MemoryEditorSheet::previewArchive);
    buttons->addWidget(previewArchive_, 0, Qt::AlignVCenter);
    previewChanges_ = new FerrowindButton(QStringLiteral("preview changes"), {.prominent = true});
    previewChanges_->setObjectName(QStringLiteral("previewChanges"));
    previewChanges_->setAccessibleName(QStringLiteral("Preview changes"));
    connect(previewChanges_, &QAbstractButton::clicked, this, &MemoryEditorSheet::previewChanges);
    buttons->addWidget(previewChanges_, 0, Qt::AlignVCenter);
    back_ = new FerrowindButton(QStringLiteral("back to editing"));
    back_->setObjectName(QStringLiteral("backToEditing"));
    back_->setAccessibleName(QStringLiteral("Back to editing"));
    connect(back_, &QAbstractButton::clicked, this, &MemoryEditorSheet::backToEditing);
    buttons->addWidget(back_, 0, Qt::AlignVCenter);
    apply_ = new FerrowindButton(QStringLiteral("Apply edit"), {.prominent = true});
    apply_->setObjectName(QStringLiteral("apply"));
    connect(apply_, &QAbstractButton::clicked, this, &MemoryEditorSheet::apply);
    buttons->addWidget(apply_, 0, Qt::AlignVCenter);
    layout_->addLayout(buttons);

    // Runs once all the widgets it touches exist. It hides the review buttons and disables both
    // previews, which stay that way until the document has been read.
    refresh();
    load();
}

QString MemoryEditorSheet::text() const
{
    // Empty until the document is loaded, because there is no editor before that.
    if (!editor_)
        return {};
    // The editor's document does not keep the line endings of the text it was given, so the
    // recorded one is handed over. Without it, a file with CRLF endings could differ from
    // original_ though nobody typed anything.
    return MemoryEditorText::text(*editor_->document(), ending_);
}

bool MemoryEditorSheet::canChange() const
{
    // All four must hold. A truncated read has only part of the document, and preparing an edit
    // from it would offer that part as the whole new text. A text the editor cannot reproduce
    // would likewise change in places the user never touched.
    return loaded_ && entry_.editable && !truncated_ && reproducible_;
}

void MemoryEditorSheet::load()
{
    using Outcome = std::expected<ContextCore::SkillDocument, ContextCore::SkillDocumentReadError>;
    // The work gets its own copies of the entry and the home path, so it touches no member of the
    // sheet from the background. The callback does use the sheet directly, unlike the one in
    // apply(), so it must not run once the sheet is gone.
    jobs_.run<Outcome>({
        .work
        = [entry = entry_, home = home_](std::stop_token) { return ContextCore::MemoryInventory::read(entry, home); },
        .apply =
            [this](Outcome& outcome) {
                if (!outcome) {
                    // loaded_ stays false after a failed read, so canChange() refuses and both
                    // previews remain disabled.
                    setFailure(fromUtf8(ContextCore::errorDescription(outcome.error())));
                    return;
                }
                loaded(QString::fromStdString(outcome->text), outcome->truncated);
            },
    });
}

void MemoryEditorSheet::loaded(const QString& text, bool truncated)
{
    // These five come before the widgets because canChange() reads them below to choose read-only
    // mode and the note, and text() needs the line ending. original_ is the baseline that later
    // decides whether there is anything to preview.
    original_ = text;
    ending_ = MemoryEditorText::lineEnding(text);
    reproducible_ = MemoryEditorText::reproduces(text);
    truncated_ = truncated;
    loaded_ = true;

    editorBlock_ = new QWidget;
    auto* block = new QVBoxLayout(editorBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    editor_ = new QPlainTextEdit;
    editor_->setObjectName(QStringLiteral("editor"));
    // Tab moves focus: a typed tab in Markdown is rarely meant, and keyboard users need the way out.
    editor_->setTabChangesFocus(true);
    editor_->setAccessibleName(QStringLiteral("Memory content"));
    editor_->setFont(textFont(TextStyle::body, std::nullopt, FontDesign::monospaced));
    editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Base, FerrowindTheme::canvas());
    palette.setColor(QPalette::Text, QColor(Qt::white));
    editor_->setPalette(palette);
    editor_->setPlainText(text);
    editor_->setReadOnly(!canChange());
    // Connected after the text is filled in, so the initial content does not count as typing. From
    // here on each change compares the text with the baseline again.
    connect(editor_, &QPlainTextEdit::textChanged, this, &MemoryEditorSheet::refresh);
    block->addWidget(editor_, 1);
    note_ = makeWrappedText(
        canChange() ? editableNote() : readOnlyNote(), textFont(TextStyle::caption), FerrowindTheme::muted());
    note_->setObjectName(QStringLiteral("note"));
    block->addWidget(note_);
    // Takes the position of the loading row, between the failure line and the buttons, with the
    // same stretch, so the buttons do not move when the row is hidden.
    layout_->insertWidget(layout_->indexOf(loading_), editorBlock_, 1);
    loading_->hide();
    refresh();
    // The document is what opening the sheet was for: it takes the focus from the path above it.
    if (!isVisible() || !focusWidget() || focusWidget() == path_)
        editor_->setFocus(Qt::OtherFocusReason);
}

void MemoryEditorSheet::previewChanges()
{
    // Repeats the conditions under which refresh() enables the button, so a direct call is held to
    // them too. An unchanged text has nothing to preview, and a plan already on screen must be
    // left first.
    if (!canChange() || plan_ || text() == original_)
        return;
    using Outcome = std::expected<MemoryEditPlan, MemoryDocumentError>;
    // The text is copied here, on the calling thread, because the editor's document must not be
    // read from the background job.
    jobs_.run<Outcome>({
        .work = [manager = manager_, entry = entry_, text = text().toStdString()](
                    std::stop_token) { return manager->prepare(entry, text); },
        .apply = [this](Outcome& outcome) { showPreparation(outcome); },
    });
}

void MemoryEditorSheet::previewArchive()
{
    // The mirror of previewChanges(): archiving asks for an unchanged text, so unsaved typing is
    // not passed over. For one state of the text at most one of the two previews can go ahead.
    if (!canChange() || plan_ || text() != original_)
        return;
    using Outcome = std::expected<MemoryEditPlan, MemoryDocumentError>;
    jobs_.run<Outcome>({
        .work = [manager = manager_, entry = entry_](std::stop_token) { return manager->prepareArchive(entry); },
        .apply = [this](Outcome& outcome) { showPreparation(outcome); },
    });
}

void MemoryEditorSheet::showPreparation(std::expected<MemoryEditPlan, MemoryDocumentError>& prepared)
{
    // Both previews end here. After a failure plan_ is still empty, so the editor stays up with
    // its text and the sentence appears above it.
    if (!prepared) {
        setFailure(fromUtf8(ContextCore::errorDescription(prepared.error())));
        return;
    }
    showPlan(std::move(*prepared));
}

void MemoryEditorSheet::showPlan(MemoryEditPlan plan)
{
    // The plan is stored first because rebuildPlanView() reads it, and refresh() comes last to
    // hide the editor and swap the buttons. Clearing the failure keeps the sentence of an earlier
    // attempt from standing over a plan that succeeded.
    plan_ = std::move(plan);
    failure_.reset();
    rebuildPlanView();
    refresh();
}

void MemoryEditorSheet::backToEditing()
{
    // While an apply runs, its plan must stay: the callback still reads it to tell an edit from an
    // archive.
    if (busy_ || !plan_)
        return;
    // The editor was only hidden during the review, so its text, cursor and undo history are still
    // there when it returns.
    plan_.reset();
    rebuildPlanView();
    refresh();
}

void MemoryEditorSheet::apply()
{
    // The plan is needed for its id, and busy_ stops a second click from applying the same plan
    // twice.
    if (busy_ || !plan_)
        return;
    // Set before the job starts, so the buttons are disabled and the sheet refuses to close for as
    // long as the outcome is open.
    busy_ = true;
    refresh();
    // Raised right before the manager's call and lowered as soon as it returns, on the main thread,
    // whatever became of the sheet meanwhile.
    auto operation = std::make_shared<ContextUpdateActivity::Operation>();
    // The outcome may arrive after the sheet has been destroyed; the guarded pointer is then null.
    // For the same reason the job captures the manager, the plan's id and the host's callback by
    // value and never the sheet itself.
    QPointer<MemoryEditorSheet> self(this);
    using Outcome = std::expected<MemoryEditReceipt, MemoryDocumentError>;
    jobs_.runDetached<Outcome>({
        .work = [manager = manager_, id = plan_->id](std::stop_token) { return manager->apply(id); },
        .apply =
            [self, operation, changed = changed_](Outcome& outcome) mutable {
                // Comes before changed(), so the host's callback does not run with this hold on
                // the operation still in place.
                operation.reset();
                if (outcome) {
                    // The host is told even when the sheet is gone, since the document has changed
                    // either way. The sheet is tested only afterwards, because the callback could
                    // itself have destroyed it.
                    if (changed)
                        changed();
                    if (self) {
                        // Lowered before accept(), as closeEvent() and reject() turn down any
                        // attempt to close while it is set.
                        self->busy_ = false;
                        self->accept();
                    }
                    return;
                }
                // A change made but not confirmed or recorded is there all the same: rescan for it,
                // and keep the sheet open on the sentence.
                if (ContextCore::changeInPlace(outcome.error()) && changed)
                    changed();
                if (!self)
                    return;
                self->busy_ = false;
                // The document now holds the edit: that is what further edits start from.
                if (ContextCore::changeInPlace(outcome.error()) && self->plan_ && !self->plan_->archive)
                    self->original_ = self->text();
                // Dropped only after the test above has read whether it was an archive.
                // setFailure() comes last because its refresh must see the plan gone and busy_
                // lowered, which brings back the editor and the enabled buttons.
                self->plan_.reset();
                self->rebuildPlanView();
                self->setFailure(fromUtf8(ContextCore::errorDescription(outcome.error())));
            },
    });
}

void MemoryEditorSheet::reject()
{
    // The close button ends here, and so does Escape in a dialog; both are ignored while a change
    // is being applied.
    if (busy_)
        return;
    SheetDialog::reject();
}

void MemoryEditorSheet::closeEvent(QCloseEvent* event)
{
    if (busy_) {
        // A close event counts as accepted unless it is ignored explicitly, so returning alone
        // would still let the window close.
        event->ignore();
        return;
    }
    SheetDialog::closeEvent(event);
}

void MemoryEditorSheet::setFailure(const QString& sentence)
{
    // The sentence stays until another failure replaces it or a plan is shown; typing does not
    // clear it.
    failure_ = sentence;
    refresh();
}

void MemoryEditorSheet::rebuildPlanView()
{
    // Starts from nothing each time, so no text of an earlier plan can remain. The view leaves the
    // layout at once because deleteLater() removes it only when the event loop runs, and the
    // pointer is cleared for the case that no new view follows.
    if (planView_) {
        layout_->removeWidget(planView_);
        planView_->hide();
        planView_->deleteLater();
        planView_ = nullptr;
    }
    if (!plan_)
        return;
    planView_ = new QWidget;
    planView_->setObjectName(QStringLiteral("review"));
    auto* column = new QVBoxLayout(planView_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    QLabel* explanation = makeWrappedText(plan_->archive
            ? QStringLiteral("Archive moves this document out of its current location. Every agent reading this path "
                             "loses this guidance, and imports may stop resolving. A recovery copy is retained in "
                             "History.")
            : QStringLiteral("This changes the existing file for every agent that reads it. A private recovery copy is "
                             "retained. Runtime loading is not verified."),
        textFont(TextStyle::callout), QColor(Qt::white));
    explanation->setObjectName(QStringLiteral("explanation"));
    column->addWidget(explanation);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The content sits inside the scroll area's viewport, hence the selector two levels down.
    // Transparent backgrounds let the sheet's own surface show through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    stack->addWidget(makeText(QStringLiteral("BEFORE"), textFont(TextStyle::caption, QFont::Bold), QColor(Qt::white)));
    // Both texts come from the plan and not from the editor, so the user reviews what was prepared
    // under the id that apply() sends.
    QWidget* before = SelectableLabel::make(QString::fromStdString(plan_->before), monospacedBody(), Qt::white);
    before->setObjectName(QStringLiteral("before"));
    stack->addWidget(before);
    stack->addWidget(dividerLine(Qt::Horizontal));
    stack->addWidget(makeText(QStringLiteral("AFTER"), textFont(TextStyle::caption, QFont::Bold), QColor(Qt::white)));
    QWidget* after = SelectableLabel::make(QString::fromStdString(plan_->after), monospacedBody(), Qt::white);
    after->setObjectName(QStringLiteral("after"));
    stack->addWidget(after);
    // Takes up the spare height, so short texts stay at the top and are not spread over the area.
    stack->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    // Lands after the hidden editor block and before the loading row, so it fills the same space
    // the editor had.
    layout_->insertWidget(layout_->indexOf(loading_), planView_, 1);
}

void MemoryEditorSheet::refresh()
{
    title_->setText(plan_ ? QStringLiteral("Review document changes") : displayName(entry_.name()));
    failureLabel_->setVisible(failure_.has_value());
    failureLabel_->setText(failure_.value_or(QString()));
    // The block does not exist until the document is loaded, whereas the other widgets come from
    // the constructor.
    if (editorBlock_)
        editorBlock_->setVisible(!plan_);
    loading_->setVisible(!loaded_ && !plan_);

    const bool reviewing = plan_.has_value();
    // Compares whole texts and keeps no flag for typing: adding a letter and deleting it again
    // makes this true, which enables the archive preview and disables the edit preview. It is
    // false before loading, but canChange() then disables both anyway.
    const bool unchanged = loaded_ && text() == original_;
    previewArchive_->setVisible(!reviewing);
    previewChanges_->setVisible(!reviewing);
    previewArchive_->setEnabled(canChange() && unchanged);
    previewChanges_->setEnabled(canChange() && !unchanged);
    back_->setVisible(reviewing);
    apply_->setVisible(reviewing);
    back_->setEnabled(!busy_);
    apply_->setEnabled(!busy_);
    apply_->setText(plan_ && plan_->archive ? QStringLiteral("Apply archive") : QStringLiteral("Apply edit"));
    close_->setEnabled(!busy_);
    // Emitted on every refresh, whether or not anything differs, so a receiver should read the
    // state and not count the signals.
    emit stateChanged();
}

} // namespace Ferrowind

#include "moc_MemoryEditorSheet.cpp"
