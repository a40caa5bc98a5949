/*
 * Presents one recommendation with its records and lets the user inspect a source, keep things as
 * they are, or turn the recommendation into a batch of changes. Nothing is changed by this sheet
 * itself: archive and project-only access are first prepared as plans in a background job,
 * consolidation uses the plans the recommendation already carries, and all three end in
 * openBatch(), which hands the batch to a SkillCleanupApplySheet. chosen_ holds the id of the
 * selected source, and selectedRecord() looks up its record for reading and archiving. refresh()
 * brings the widgets in line with the state, so it follows each change. Once an apply run has
 * ended, the content and the keep button stay locked and only closing is left.
 */
#include "app/Cleanup/SkillCleanupDecisionSheet.h"

#include "app/Cleanup/CleanupTexts.h"
#include "app/Cleanup/SkillCleanupApplySheet.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include "ContextCore/Skills/SkillDocumentReader.h"
#include "ContextCore/Skills/SkillOwnership.h"

#include <QComboBox>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Ferrowind {

using namespace ContextCore;

namespace {

QLabel* wrapped(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = makeText(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

SelectableLabel* monospaced(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new SelectableLabel(text, parent);
    label->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    setTextColor(label, color);
    return label;
}

} // namespace

SkillCleanupDecisionSheet::SkillCleanupDecisionSheet(BackgroundJobs& jobs, SkillCleanupRecommendation recommendation,
    std::shared_ptr<SkillLibraryManager> manager, std::function<void()> keep, std::function<void()> completed,
    QWidget* parent)
    : SheetDialog(parent)
    , recommendation_(std::move(recommendation))
    , manager_(std::move(manager))
    , keepAction_(std::move(keep))
    , completed_(std::move(completed))
    , jobs_(std::make_unique<BackgroundJobs>(BackgroundJobs::inside(jobs)))
{
    setFixedSize(760, 660);
    setSurface(FerrowindTheme::canvas(), QColor(Qt::white));
    const QColor text = palette().color(QPalette::WindowText);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    QLabel* heading
        = wrapped(displayName(recommendation_.title), textFont(TextStyle::title2, QFont::DemiBold), text, this);
    column->addWidget(heading);
    setHeading(heading);
    column->addWidget(
        wrapped(displayName(recommendation_.reason), textFont(TextStyle::body), FerrowindTheme::muted(), this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Everything that acts on the recommendation, except "Keep as-is", lives in this widget, so
    // refresh() can lock it all with one call.
    content_ = new QWidget;
    auto* inner = new QVBoxLayout(content_);
    inner->setContentsMargins(0, 0, 8, 0);
    inner->setSpacing(14);
    for (const SkillRecord& record : recommendation_.records) {
        auto* block = new QWidget(content_);
        auto* lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        lines->addWidget(wrapped(displayName(record.name), textFont(TextStyle::headline), text, block));
        lines->addWidget(wrapped(displayName(record.description), textFont(TextStyle::callout), text, block));
        lines->addWidget(monospaced(displayName(record.id), text, block));
        auto* routes = new Disclosure(tr("%1 agent routes").arg(record.exposures.size()), block);
        auto* routeList = new QWidget(routes);
        auto* routeLines = new QVBoxLayout(routeList);
        routeLines->setContentsMargins(0, 0, 0, 0);
        for (const SkillExposure& exposure : record.exposures)
            routeLines->addWidget(
                monospaced(displayName(CleanupTexts::routeLine(exposure)), FerrowindTheme::muted(), routeList));
        routes->setContent(routeList);
        lines->addWidget(routes);
        inner->addWidget(block);
    }
    // For managed recommendations this note explains why the paths are shown without a change
    // being made to them.
    if (recommendation_.action == SkillCleanupAction::managed)
        inner->addWidget(
            wrapped(tr("No cache files are modified here. These paths identify the plugin and version; open "
                       "the owning agent’s plugin manager to verify activation and uninstall an obsolete "
                       "installation."),
                textFont(TextStyle::body), FerrowindTheme::amber(), content_));

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(makeText(tr("Inspect source"), textFont(TextStyle::body), text, content_));
    picker_ = new QComboBox(content_);
    // This first entry carries an empty id, which selectedRecord() treats as no choice, so reading
    // and archiving stay unavailable until a source is picked.
    picker_->addItem(tr("Choose a source…"), QString());
    for (const SkillRecord& record : recommendation_.records)
        picker_->addItem(displayName(record.id), fromUtf8(record.id));
    // Connected after the entries are added, because adding the first one moves the index from -1
    // to 0 and would already emit the signal. The entry's data holds the record's id itself, while
    // its text is only the display form, so the id passed on can be compared with record.id.
    connect(picker_, &QComboBox::currentIndexChanged, this,
        [this](int) { choose(picker_->currentData().toString().toStdString()); });
    pickerRow->addWidget(picker_, 1);
    inner->addLayout(pickerRow);
    read_ = new FerrowindButton(tr("Read selected instructions"), {}, content_);
    connect(read_, &QAbstractButton::clicked, this, &SkillCleanupDecisionSheet::readSelected);
    inner->addWidget(read_, 0, Qt::AlignLeft);
    documentLabel_ = monospaced({}, text, content_);
    documentLabel_->setObjectName(QStringLiteral("document"));
    documentLabel_->hide();
    inner->addWidget(documentLabel_);

    // Built for every recommendation but shown only when refresh() finds the chosen source
    // archivable, since that depends on the selection and can change while the sheet is open.
    archiveBlock_ = new QWidget(content_);
    auto* archiveLines = new QVBoxLayout(archiveBlock_);
    archiveLines->setContentsMargins(0, 0, 0, 0);
    affects_ = wrapped({}, textFont(TextStyle::callout, QFont::DemiBold), text, archiveBlock_);
    archiveLines->addWidget(affects_);
    archiveLines->addWidget(wrapped(tr("Archiving removes this source from every agent route pointing to it. Other "
                                       "versions remain. Only proceed after deciding this workflow is redundant."),
        textFont(TextStyle::callout), FerrowindTheme::amber(), archiveBlock_));
    archive_ = new FerrowindButton(tr("Preview archive of selected source"), {}, archiveBlock_);
    connect(archive_, &QAbstractButton::clicked, this, &SkillCleanupDecisionSheet::prepareArchive);
    archiveLines->addWidget(archive_, 0, Qt::AlignLeft);
    inner->addWidget(archiveBlock_);

    // This button and the consolidation button depend only on the recommendation, which stays the
    // same while the sheet is open, so they are created or left out once. refresh() must not use
    // projectOnly_ or consolidation_ without a check, as they may not have been created.
    if (recommendation_.action == SkillCleanupAction::scope) {
        QString links = tr("Global links to remove:");
        for (const std::string& link : recommendation_.globalLinks)
            links += QLatin1Char('\n') + displayName(link);
        inner->addWidget(monospaced(links, text, content_));
        projectOnly_ = new FerrowindButton(tr("Preview project-only access"), {}, content_);
        connect(projectOnly_, &QAbstractButton::clicked, this, &SkillCleanupDecisionSheet::prepareProjectOnly);
        inner->addWidget(projectOnly_, 0, Qt::AlignLeft);
    }
    if (!recommendation_.plans.empty()) {
        consolidation_ = new FerrowindButton(tr("Preview verified consolidation"), {}, content_);
        connect(consolidation_, &QAbstractButton::clicked, this, &SkillCleanupDecisionSheet::previewConsolidation);
        inner->addWidget(consolidation_, 0, Qt::AlignLeft);
    }
    inner->addStretch(1);
    // The sheet's canvas shows through the scroll area, as on the screens.
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->viewport()->setObjectName(QStringLiteral("sheetViewport"));
    content_->setObjectName(QStringLiteral("sheetContent"));
    scroll->setStyleSheet(QStringLiteral("#sheetScroll, #sheetViewport, #sheetContent { background: transparent; }"));
    scroll->setWidget(content_);
    column->addWidget(scroll, 1);

    errorLabel_ = wrapped({}, textFont(TextStyle::body), FerrowindTheme::coral(), this);
    column->addWidget(errorLabel_);
    refreshedLabel_
        = wrapped(fromUtf8(CleanupTexts::refreshedNote), textFont(TextStyle::body), FerrowindTheme::mint(), this);
    column->addWidget(refreshedLabel_);

    auto* row = new QHBoxLayout;
    close_ = new FerrowindButton(tr("Close"), {}, this);
    connect(close_, &QAbstractButton::clicked, this, &SkillCleanupDecisionSheet::reject);
    row->addWidget(close_);
    row->addStretch(1);
    progress_ = new BusyIndicator(16, this);
    row->addWidget(progress_);
    keep_ = new FerrowindButton(tr("Keep as-is"), {}, this);
    // The click only runs the given action. It changes no state here and does not close the sheet.
    connect(keep_, &QAbstractButton::clicked, this, [this] {
        if (keepAction_)
            keepAction_();
    });
    row->addWidget(keep_);
    column->addLayout(row);
    column->addWidget(
        wrapped(tr("Keep as-is records a review decision; it does not remove or disable skills. Reopen it "
                   "under Kept decisions."),
            textFont(TextStyle::caption), FerrowindTheme::muted(), this));
    setCancelButton(close_);
    // Has to come last, as refresh() uses widgets from the whole constructor. It also hides the
    // archive block, the message lines and the indicator for the first showing.
    refresh();
}

SkillCleanupDecisionSheet::~SkillCleanupDecisionSheet() = default;

SkillCleanupApplySheet* SkillCleanupDecisionSheet::applySheet() const
{
    return applySheet_;
}

void SkillCleanupDecisionSheet::reject()
{
    // working_ covers only the preparing of plans. Its callback still has to open the apply sheet
    // on top of this one, so this one must stay until then. During an apply run it is the apply
    // sheet that refuses to close.
    if (working_)
        return;
    SheetDialog::reject();
}

// Returns a pointer into recommendation_.records, or null when nothing is chosen or the id matches
// no record. Work that runs in a job must take a copy of the record, as prepareArchive() does.
const SkillRecord* SkillCleanupDecisionSheet::selectedRecord() const
{
    if (chosen_.empty())
        return nullptr;
    for (const SkillRecord& record : recommendation_.records)
        if (record.id == chosen_)
            return &record;
    return nullptr;
}

void SkillCleanupDecisionSheet::choose(const std::string& recordID)
{
    // Also ends the round trip with the picker: when choose() is called from code,
    // setCurrentIndex() below emits the change signal, which calls choose() again with the same id
    // and returns here. An id that is not in the picker is still stored, but the picker does not
    // move and selectedRecord() gives null.
    if (chosen_ == recordID)
        return;
    chosen_ = recordID;
    // The text belongs to the previous source and would otherwise stand under the new choice until
    // the next read.
    document_.reset(); // the message line stays
    const int index = picker_->findData(fromUtf8(recordID));
    if (index >= 0 && picker_->currentIndex() != index)
        picker_->setCurrentIndex(index);
    refresh();
}

void SkillCleanupDecisionSheet::readSelected()
{
    const SkillRecord* record = selectedRecord();
    if (!record)
        return;
    // Runs directly in the caller's thread, not as a job, with the size of the read limited by
    // previewBytes. A failed read leaves an already shown text of this source in place.
    auto read = SkillDocumentReader::read(record->id, CleanupTexts::previewBytes);
    if (!read) {
        error_ = fromUtf8(errorDescription(read.error()));
    } else {
        document_ = read->text;
        // A cut-off document is still shown; the message line is used here for a notice, not a
        // failure.
        if (read->truncated)
            error_ = fromUtf8(CleanupTexts::truncatedPreview);
    }
    refresh();
}

// Runs `operation` as a job and opens its batch, or shows its error. The operation must hold
// copies of what it needs and not touch the sheet, since it runs as background work. Callers check
// working_ first, because this method does not. Messages from an earlier read or attempt are
// cleared at the start.
void SkillCleanupDecisionSheet::prepare(std::function<Prepared()> operation)
{
    working_ = true;
    error_.reset();
    refresh();
    jobs_->run<Prepared>({
        .work = [operation = std::move(operation)](std::stop_token) { return operation(); },
        .apply =
            [this](Prepared& prepared) {
                if (prepared)
                    openBatch(std::move(*prepared));
                else
                    error_ = fromUtf8(prepared.error());
                working_ = false;
                refresh();
                emit preparationEnded();
            },
    });
}

void SkillCleanupDecisionSheet::prepareArchive()
{
    const SkillRecord* record = selectedRecord();
    if (!record || working_)
        return;
    // The manager is only asked for a plan here; the apply sheet carries it out later. The record
    // is copied because selectedRecord() points into the sheet's own data.
    prepare([manager = manager_, recommendation = recommendation_, record = *record]() -> Prepared {
        auto plan = manager->prepareArchive(record.id);
        if (!plan)
            return std::unexpected(errorDescription(plan.error()));
        return CleanupTexts::archiveBatch(recommendation, record, std::move(*plan));
    });
}

void SkillCleanupDecisionSheet::prepareProjectOnly()
{
    if (working_)
        return;
    // Makes one plan per link, in the order of the links, and is all or nothing. With three links
    // and a failure on the second, the first plan is dropped, the third link is not tried and only
    // the error is shown, so the user never gets a batch covering part of the links.
    prepare([manager = manager_, links = recommendation_.globalLinks]() -> Prepared {
        std::vector<SkillChangePlan> plans;
        for (const std::string& link : links) {
            auto plan = manager->prepareUnlink(link);
            if (!plan)
                return std::unexpected(errorDescription(plan.error()));
            plans.push_back(std::move(*plan));
        }
        return CleanupTexts::projectOnlyBatch(std::move(plans));
    });
}

void SkillCleanupDecisionSheet::previewConsolidation()
{
    // Needs no job, because the plans came with the recommendation. The button that leads here
    // exists only when there is at least one.
    openBatch(CleanupTexts::consolidationBatch(recommendation_));
}

// Opens the apply sheet on a copy of the batch, inside this sheet's job scope. It must get the
// same manager that prepared the plans, since the apply sheet passes it nothing but their ids.
void SkillCleanupDecisionSheet::openBatch(CleanupBatch batch)
{
    batch_ = std::move(batch);
    // The callback runs after a run that stopped on a failure as well as after a full one, because
    // earlier changes of the batch may be in place by then. refreshedAfterApply_ is not set back,
    // so this sheet offers no further action on a recommendation made before the change.
    auto* sheet = new SkillCleanupApplySheet(
        *jobs_, *batch_, manager_,
        [this] {
            if (completed_)
                completed_();
            refreshedAfterApply_ = true;
            refresh();
        },
        this);
    applySheet_ = sheet;
    // Covers cancelling too. If no run took place, refreshedAfterApply_ is still false and the
    // user can go on here, for example with another source.
    connect(sheet, &QDialog::finished, this, [this] {
        batch_.reset();
        refresh();
    });
    sheet->present();
}

void SkillCleanupDecisionSheet::refresh()
{
    const SkillRecord* record = selectedRecord();
    const bool locked = working_ || refreshedAfterApply_;
    content_->setEnabled(!locked);
    // A child of a disabled widget stays disabled whatever is set here, so this counts only while
    // content_ is enabled.
    read_->setEnabled(record != nullptr);
    documentLabel_->setVisible(document_.has_value());
    documentLabel_->setFullText(document_ ? displayDocument(fromUtf8(*document_)) : QString());
    // Archiving is offered only for a "compare" recommendation with a chosen source that is
    // classified as local. The test for a record comes before its id is used, and it also covers
    // the use of *record below.
    const bool archivable = recommendation_.action == SkillCleanupAction::compare && record
        && classifySkillOwnership(record->id) == SkillOwnership::local;
    archiveBlock_->setVisible(archivable);
    if (archivable)
        affects_->setText(displayName(CleanupTexts::affectsLine(*record)));
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
    refreshedLabel_->setVisible(refreshedAfterApply_);
    // Depends on working_ alone, not on `locked`: after an apply run, closing is the one thing
    // left to do.
    close_->setEnabled(!working_);
    progress_->setVisible(working_);
    keep_->setEnabled(!locked);
}

} // namespace Ferrowind

#include "moc_SkillCleanupDecisionSheet.cpp"
