/*
 * Shows one card per plan of a batch and applies the checked plans one after another as background
 * jobs. startApply() enters applyNext(), whose job callback calls applyNext() again for the
 * following plan, until the plans run out or one fails; both endings go through finish(). The
 * checkboxes write into selected_, and refresh() sets the widgets from selected_, working_ and
 * result_, so code that changes one of these has to call it afterwards. The selection starts empty
 * and showEvent() fills it, so a run started before that, with no box checked, does nothing.
 */
#include "app/Cleanup/SkillCleanupApplySheet.h"

#include "app/Cleanup/CleanupTexts.h"
#include "app/Core/ContextUpdateActivity.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QCheckBox>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Ferrowind {

using namespace ContextCore;

namespace {

SelectableLabel* monospacedText(const QString& text, QWidget* parent)
{
    auto* label = new SelectableLabel(text, parent);
    label->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    return label;
}

} // namespace

SkillCleanupApplySheet::SkillCleanupApplySheet(BackgroundJobs& jobs, CleanupBatch batch,
    std::shared_ptr<SkillLibraryManager> manager, std::function<void()> completed, QWidget* parent)
    : SheetDialog(parent)
    , batch_(std::move(batch))
    , manager_(std::move(manager))
    , completed_(std::move(completed))
    , jobs_(std::make_unique<BackgroundJobs>(BackgroundJobs::inside(jobs)))
{
    setFixedSize(760, 660);
    setSurface(FerrowindTheme::canvas(), QColor(Qt::white));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* title = makeText(displayName(batch_.title), textFont(TextStyle::title2, QFont::DemiBold),
        palette().color(QPalette::WindowText), this);
    title->setWordWrap(true);
    column->addWidget(title);
    setHeading(title);
    auto* impact = makeText(fromUtf8(batch_.impact), textFont(TextStyle::body), FerrowindTheme::mint(), this);
    impact->setWordWrap(true);
    column->addWidget(impact);
    auto* note = makeText(tr("Projection assumes every listed change is selected. Apply stops on the first failure. "
                             "Every completed change can be reviewed in History."),
        textFont(TextStyle::caption), FerrowindTheme::muted(), this);
    note->setWordWrap(true);
    column->addWidget(note);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The cards sit in a widget of their own so that refresh() can disable them together during
    // and after a run while the scroll area itself stays enabled.
    list_ = new QWidget;
    auto* cards = new QVBoxLayout(list_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    for (const SkillChangePlan& plan : batch_.plans) {
        auto* card = new Panel(12, list_);
        card->contentLayout()->setAlignment(Qt::Alignment {});
        QVBoxLayout* inside = card->contentLayout();
        inside->setSpacing(8);
        auto* toggle = new QCheckBox(displayName(plan.title), card);
        // The id, not the position, ties a toggle to its plan. The set says nothing about the
        // order of applying; applyNext() takes that from batch_.plans.
        const UUID id = plan.id;
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on)
                selected_.insert(id);
            else
                selected_.erase(id);
            refresh();
        });
        toggles_.append(toggle);
        inside->addWidget(toggle);
        auto* detail = makeText(displayName(plan.detail), textFont(TextStyle::callout), FerrowindTheme::muted(), card);
        detail->setWordWrap(true);
        inside->addWidget(detail);
        for (const std::string& line : plan.fileChanges)
            inside->addWidget(monospacedText(displayName(line), card));
        auto* disclosure = new Disclosure(tr("Before and after"), card);
        // The two-argument arg() fills both places in one pass, so a "%2" inside the plan's before
        // text stays as it is. Chained arg() calls would replace it.
        disclosure->setContent(monospacedText(
            QStringLiteral("BEFORE\n%1\n\nAFTER\n%2").arg(fromUtf8(plan.before), fromUtf8(plan.after)), disclosure));
        inside->addWidget(disclosure);
        cards->addWidget(card);
    }
    cards->addStretch(1);
    // The sheet's canvas shows through the scroll area, as on the screens.
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->viewport()->setObjectName(QStringLiteral("sheetViewport"));
    list_->setObjectName(QStringLiteral("sheetContent"));
    // The selectors name the three widgets because a bare background rule would also pass down to
    // the cards and labels inside them.
    scroll->setStyleSheet(QStringLiteral("#sheetScroll, #sheetViewport, #sheetContent { background: transparent; }"));
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    resultLabel_ = new SelectableLabel({}, this);
    resultLabel_->hide();
    column->addWidget(resultLabel_);

    auto* row = new QHBoxLayout;
    close_ = new FerrowindButton(tr("Cancel"), {}, this);
    connect(close_, &QAbstractButton::clicked, this, &SkillCleanupApplySheet::reject);
    row->addWidget(close_);
    row->addStretch(1);
    progress_ = new BusyIndicator(16, this);
    row->addWidget(progress_);
    apply_ = new FerrowindButton({}, {.prominent = true}, this);
    connect(apply_, &QAbstractButton::clicked, this, &SkillCleanupApplySheet::startApply);
    row->addWidget(apply_);
    column->addLayout(row);
    setCancelButton(close_);
    setDefaultButton(apply_);
    // Has to come after all widgets are made, as refresh() uses the list, the result label, both
    // buttons and the indicator.
    refresh();
}

// jobs_ is declared last in the class and is therefore destroyed first, before the batch,
// selection and result that its callbacks use.
SkillCleanupApplySheet::~SkillCleanupApplySheet() = default;

void SkillCleanupApplySheet::showEvent(QShowEvent* event)
{
    // Every appearance starts from a full selection, as the projection note says.
    if (!working_ && !result_)
        for (QCheckBox* toggle : toggles_)
            toggle->setChecked(true);
    SheetDialog::showEvent(event);
}

void SkillCleanupApplySheet::reject()
{
    if (working_)
        return;
    SheetDialog::reject();
}

void SkillCleanupApplySheet::refresh()
{
    // Both flags are set for a moment: while finish() calls completed_, the result line already
    // shows but the close button, by then "Done", stays disabled.
    list_->setEnabled(!working_ && !result_);
    close_->setText(result_ ? tr("Done") : tr("Cancel"));
    close_->setEnabled(!working_);
    progress_->setVisible(working_);
    apply_->setVisible(!working_ && !result_);
    apply_->setText(fromUtf8(CleanupTexts::applyLabel(selected_.size())));
    apply_->setEnabled(!selected_.empty());
    resultLabel_->setVisible(result_.has_value());
    if (result_)
        resultLabel_->setFullText(*result_);
}

void SkillCleanupApplySheet::startApply()
{
    if (working_ || result_ || selected_.empty())
        return;
    working_ = true;
    refresh();
    applyNext(0, 0);
}

// Applies the first selected plan at or after `index`; `applied` counts the successes so far. With
// plans A, B, C and B unchecked, (0, 0) applies A, (1, 1) skips B and applies C, and (3, 2) finds
// the end and reports 2. If C fails instead, the report says 1, or 2 when its change is in place.
// Reading selected_ afresh on each step is sound because the list is disabled during the run.
void SkillCleanupApplySheet::applyNext(std::size_t index, std::int64_t applied)
{
    while (index < batch_.plans.size() && !selected_.contains(batch_.plans[index].id))
        ++index;
    if (index == batch_.plans.size()) {
        finish(fromUtf8(CleanupTexts::appliedResult(applied)));
        return;
    }
    // Raised around each single apply, never once for the whole batch. The job holds it: it goes
    // when the apply returns, or with a job that ends without its result.
    auto operation = std::make_shared<std::optional<ContextUpdateActivity::Operation>>();
    operation->emplace();
    const UUID id = batch_.plans[index].id;
    // The work gets its own copies of the manager pointer and the id and touches nothing of the
    // sheet. It ignores the stop token, so a stop request does not cut short an apply that has
    // begun.
    jobs_->run<SkillLibraryManager::Result<SkillChangeReceipt>>({
        .work = [manager = manager_, id](std::stop_token) { return manager->apply(id); },
        .apply =
            [this, index, applied, operation](SkillLibraryManager::Result<SkillChangeReceipt>& receipt) {
                // Released first, so that the next apply raises its own operation and finish()
                // runs with none from this one.
                operation->reset();
                if (!receipt) {
                    // A change made but not confirmed or recorded counts as applied; the run stops there.
                    const std::int64_t made = applied + (receipt.error().changeInPlace ? 1 : 0);
                    finish(fromUtf8(CleanupTexts::stoppedResult(made, errorDescription(receipt.error()))));
                    return;
                }
                applyNext(index + 1, applied + 1);
            },
    });
}

void SkillCleanupApplySheet::finish(QString result)
{
    // Setting the result first makes it visible during completed_, and working_ stays true until
    // that returns, so reject() still refuses to close the sheet meanwhile. runFinished comes
    // last, when the sheet can be closed again.
    result_ = std::move(result);
    refresh();
    if (completed_)
        completed_();
    working_ = false;
    refresh();
    emit runFinished();
}

} // namespace Ferrowind

#include "moc_SkillCleanupApplySheet.cpp"
