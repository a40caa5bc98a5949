/*
 * Shows where skills came from, in a panel with an audit button, a progress sign, the audit's
 * results and two project links. The results live in SkillLibraryState, so the panel can be
 * destroyed and rebuilt without losing them. A click on the audit button builds a request, runs it
 * in the state's jobs and stores the outcome in the state, whose signals bring refresh and
 * refreshReview to redraw. shownCounts_ links those two: refresh must fill it before refreshReview
 * turns it into the review button's title.
 */
#include "app/SkillLibrary/SourceAuditPanel.h"

#include "app/Shell/BusyIndicator.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillSourceLinks.h"
#include "app/SkillLibrary/SourceAuditRules.h"

#include "ContextCore/Audits/ExternalSkillSourceAudit.h"
#include "ContextCore/Support/HomeFolder.h"

#include "QuillonUI/Components/QNDisplay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

// A link in the brand colour; the address goes through SkillSourceLinks, never the label.
QLabel* link(const QString& title, const QUrl& url, QWidget* parent)
{
    QLabel* label = makeText({}, textFont(TextStyle::caption2), FerrowindTheme::palette().brand, parent);
    label->setTextFormat(Qt::RichText);
    // FullyEncoded percent-encodes the address for the href attribute. The colour is written into
    // the anchor because rich text otherwise draws links in the palette's link colour.
    label->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
                       .arg(url.toString(QUrl::FullyEncoded), FerrowindTheme::palette().brand.name(), title));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    label->setAccessibleName(title);
    setPlainToolTip(label, ShownText::outside(url.toString()));
    ShellAccessibility::setLink(label, url.toString());
    // The URL is captured by value and the text that linkActivated carries is ignored, so the page
    // opened is the one passed in.
    QObject::connect(label, &QLabel::linkActivated, label, [url] { SkillSourceLinks::open(url); });
    return label;
}

} // namespace

SourceAuditPanel::SourceAuditPanel(SkillLibraryState& state, QWidget* parent)
    : Panel(14, parent)
    , state_(state)
    , audit_(defaultAudit())
{
    setObjectName(QStringLiteral("skillSources"));
    QVBoxLayout* column = contentLayout();
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QuillonUI::QNDisplay(QStringLiteral("skill sources"), std::nullopt, 13, this);
    heading->setAccessibleName(QStringLiteral("Skill sources"));
    head->addWidget(heading, 0, Qt::AlignVCenter);
    head->addStretch(1);
    auditButton_ = new FerrowindButton(SourceAuditRules::auditTitle(false), {}, this);
    connect(auditButton_, &QAbstractButton::clicked, this, &SourceAuditPanel::auditSources);
    head->addWidget(auditButton_, 0, Qt::AlignVCenter);
    column->addLayout(head);

    progress_ = new BusyIndicator(14, this);
    column->addWidget(progress_, 0, Qt::AlignLeft);

    intro_ = makeWrappedText({}, textFont(TextStyle::caption), FerrowindTheme::muted(), this);
    intro_->setText(QStringLiteral("Use ASM and Vercel skills to identify where these skills came from. Local "
                                   "repositories are checked through Git."));
    column->addWidget(intro_);

    // One container holds all the result parts, so that refresh can hide or show them together.
    results_ = new QWidget(this);
    auto* resultColumn = new QVBoxLayout(results_);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(8);
    counts_ = makeWrappedText({}, textFont(TextStyle::callout), FerrowindTheme::palette().foreground, results_);
    resultColumn->addWidget(counts_);
    unresolvedNote_ = makeWrappedText({}, textFont(TextStyle::caption), FerrowindTheme::muted(), results_);
    unresolvedNote_->setText(QStringLiteral("Unresolved includes locally authored skills. It is a review queue, not a "
                                            "removal recommendation."));
    resultColumn->addWidget(unresolvedNote_);
    unavailable_ = makeWrappedText({}, textFont(TextStyle::caption), FerrowindTheme::amber(), results_);
    resultColumn->addWidget(unavailable_);
    review_ = new FerrowindButton(QString(), {}, results_);
    review_->setFont(textFont(TextStyle::caption));
    connect(review_, &QAbstractButton::clicked, this, &SourceAuditPanel::review);
    resultColumn->addWidget(review_, 0, Qt::AlignLeft);
    pluginNote_ = makeWrappedText({}, textFont(TextStyle::caption2), FerrowindTheme::muted(), results_);
    resultColumn->addWidget(pluginNote_);
    column->addWidget(results_);

    auto* links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(12);
    asmLink_ = link(QStringLiteral("ASM"), SkillSourceLinks::asmProject(), this);
    vercelLink_ = link(QStringLiteral("Vercel skills"), SkillSourceLinks::vercelSkills(), this);
    links->addWidget(asmLink_);
    links->addWidget(vercelLink_);
    links->addStretch(1);
    column->addLayout(links);

    // The audit, its progress and a new record list all come as records changes; the review
    // filter as a filter change.
    connect(&state_, &SkillLibraryState::recordsChanged, this, &SourceAuditPanel::refresh);
    connect(&state_, &SkillLibraryState::filtersChanged, this, &SourceAuditPanel::refreshReview);
    // The state may already hold an audit from an earlier panel, so the first display is taken
    // from it at once.
    refresh();
}

SourceAuditPanel::AuditFunction SourceAuditPanel::defaultAudit()
{
    return [](const std::vector<std::string>& paths, const std::filesystem::path& folder, std::stop_token stop) {
        auto settings = ContextCore::ExternalToolSettings::current();
        // Passes the job's stop token on, so that a stop request reaches the audit through its
        // settings.
        settings.stopToken = stop;
        return ContextCore::ExternalSkillSources::audit(paths, folder, settings);
    };
}

void SourceAuditPanel::refresh()
{
    const bool loading = state_.sourceAuditLoading();
    const auto audited = SourceAuditRules::auditedRecords(state_.records());
    auditButton_->setText(SourceAuditRules::auditTitle(loading));
    auditButton_->setEnabled(!loading && !audited.empty());
    progress_->setVisible(loading);

    const auto& audit = state_.sourceAudit();
    intro_->setVisible(!audit);
    results_->setVisible(audit.has_value());
    // Without an audit the counts stay untouched; the review button sits in the hidden results and
    // needs no update.
    if (!audit)
        return;
    // Kept in a member because refreshReview uses the counts again on filter changes without
    // recounting the records.
    shownCounts_ = SourceAuditRules::counts(*audit, audited);
    counts_->setText(SourceAuditRules::countsLine(shownCounts_));
    const std::optional<QString> unavailable = SourceAuditRules::unavailableLine(audit->unavailableTools);
    // With no line to show, the label is hidden and also emptied, so no text of an earlier audit
    // lingers.
    unavailable_->setVisible(unavailable.has_value());
    unavailable_->setText(unavailable.value_or(QString()));
    pluginNote_->setText(SourceAuditRules::pluginNote(state_.records()));
    refreshReview();
}

void SourceAuditPanel::refreshReview()
{
    // Search keystrokes come here too: only the flag is read anew.
    const std::optional<QString> review = state_.sourceAudit()
        ? SourceAuditRules::reviewTitle(shownCounts_, state_.unresolvedSourcesOnly())
        : std::nullopt;
    review_->setVisible(review.has_value());
    review_->setText(review.value_or(QString()));
}

void SourceAuditPanel::review()
{
    // The owner filter goes back to the user's own skills; the flag flips.
    state_.setOwnership(ContextCore::SkillOwnership::local);
    // Flips the flag from the state's current value, so the same button turns the filter on and
    // off again.
    state_.setUnresolvedSourcesOnly(!state_.unresolvedSourcesOnly());
}

void SourceAuditPanel::auditSources()
{
    // Prevents a second run beside the first; the disabled button alone would not stop a direct
    // call.
    if (state_.sourceAuditLoading())
        return;
    SourceAuditRules::Request request
        = SourceAuditRules::request(state_.records(), state_.workingFolder(), ContextCore::currentHomeFolder());
    // Leaves before the loading flag is set, since no job would follow to clear it.
    if (request.paths.empty())
        return;
    // Set before the job starts; both ways through apply set it back to false.
    state_.setSourceAuditLoading(true);
    // Screens die on every mode switch: the result goes to the state, in its jobs, only while it lives.
    SkillLibraryState* state = &state_;
    // The order of the two members matters: work copies the paths and the folder out of request
    // before apply moves request away, and designated initializers are evaluated in the order
    // written. Neither callable touches the panel, which may be gone by the time they run.
    state_.jobs().run<ContextCore::ExternalSkillSourceAudit>({
        .work = [audit = audit_, paths = request.paths, folder = request.folder](
                    std::stop_token stop) { return audit(paths, folder, stop); },
        .apply =
            [state, request = std::move(request)](ContextCore::ExternalSkillSourceAudit& result) {
                // A stale result only ends the progress.
                if (!SourceAuditRules::fits(request, state->workingFolder(), state->records())) {
                    state->setSourceAuditLoading(false);
                    return;
                }
                // New evidence is merged over a copy of the old: with a and b stored and b and c
                // audited, a is kept, b is replaced and c is added.
                auto sources = state->externalSources();
                for (const auto& [path, evidence] : result.byPath)
                    sources[path] = evidence;
                // Moved only after the loop above has read byPath from the result.
                state->setSourceAudit(std::move(result));
                state->setExternalSources(std::move(sources));
                // Cleared last, so the progress stays until the audit and the evidence are both
                // stored.
                state->setSourceAuditLoading(false);
            },
    });
}

} // namespace Ferrowind

#include "moc_SourceAuditPanel.cpp"
