/*
 * Shows the summary counts of the skill library and rebuilds them whenever the shared state
 * changes. New records run recount(), which makes the answers, and then rebuild(), which replaces
 * the column's widgets from them; a filter change rebuilds only if the ownership differs from the
 * one on display. Buttons don't alter the view themselves: they call the state, whose signals lead
 * back here. Widget pointers therefore last only until the next rebuild.
 */
#include "app/SkillLibrary/InventoryAnswersView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/AdaptiveGridLayout.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FlowLayout.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryText.h"

#include "ContextCore/Skills/SkillInventoryAnswers.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

QLabel* wrapped(const QString& value, TextStyle style, const QColor& color)
{
    QLabel* label = makeText(value, textFont(style), color);
    label->setWordWrap(true);
    return label;
}

} // namespace

InventoryAnswersView::InventoryAnswersView(SkillLibraryState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    connect(&state_, &SkillLibraryState::recordsChanged, this, [this] {
        // recount() has to come first, because rebuild() reads answers_ and would otherwise show
        // the previous record list's counts.
        recount();
        rebuild();
    });
    // The ownership line follows the owner filter.
    connect(&state_, &SkillLibraryState::filtersChanged, this, [this] {
        // Other filters don't affect what is shown here, so a change to them doesn't replace the
        // widgets.
        if (shownOwnership_ != state_.ownership())
            rebuild();
    });
    recount();
    rebuild();
}

// Defined here because the header only forward-declares SkillInventoryAnswers, and unique_ptr
// needs the complete type to delete it.
InventoryAnswersView::~InventoryAnswersView() = default;

void InventoryAnswersView::recount()
{
    const FerrowindModel& model = state_.model();
    // With neither a catalog nor a skill folder context there is nothing to count yet. Null
    // answers keep that state apart from a finished count of zero, and rebuild() shows the waiting
    // text for it.
    if (!model.context().catalog() && !model.skills().skillFolderContext())
        answers_.reset();
    else
        answers_ = std::make_unique<ContextCore::SkillInventoryAnswers>(state_.records());
}

void InventoryAnswersView::rebuild()
{
    // Read before the old disclosure is let go, so that a section the user opened stays open after
    // the rebuild. On the first build, and after the waiting state, there is none and it starts
    // closed.
    const bool explained = explanation_ && explanation_->isExpanded();
    shownOwnership_ = state_.ownership();
    ScreenScaffold::removeWidgetsLater(column_);
    // Cleared before the early return below, so in the waiting state the accessors yield null and
    // not widgets of the previous build.
    waiting_ = counts_ = reach_ = ownershipText_ = partial_ = nullptr;
    ownershipButton_ = nullptr;
    explanation_ = nullptr;
    agentButtons_.clear();
    if (!answers_) {
        waiting_ = wrapped(QStringLiteral("Counting skills\u2026"), TextStyle::body, FerrowindTheme::muted());
        column_->addWidget(waiting_);
        return;
    }
    const ContextCore::SkillInventoryAnswers& answers = *answers_;
    counts_ = wrapped(SkillLibraryText::countsLine(answers), TextStyle::headline, FerrowindTheme::palette().foreground);
    column_->addWidget(counts_);
    reach_ = wrapped(SkillLibraryText::reachLine(answers), TextStyle::callout, FerrowindTheme::muted());
    column_->addWidget(reach_);

    auto* grid = new QWidget;
    auto* gridLayout = new AdaptiveGridLayout(120, QWIDGETSIZE_MAX, 8, 8, grid);
    for (ContextCore::AgentRuntime runtime : ContextCore::allAgentRuntimes) {
        auto* button = new FerrowindButton(SkillLibraryText::agentButtonTitle(answers, runtime));
        button->setToolTip(QStringLiteral("Show local definitions available to ") + displayText(runtime));
        // The runtime is captured by value, since the loop variable is gone by the time of a
        // click.
        connect(button, &QAbstractButton::clicked, this, [this, runtime] { state_.showAgentSkills(runtime); });
        agentButtons_.push_back(button);
        gridLayout->addWidget(button);
    }
    column_->addWidget(grid);

    auto* ownership = new QWidget;
    auto* ownershipFlow = new FlowLayout(ownership, 8, 6);
    // For local skills the sentence comes first and the plugin button follows only if there is at
    // least one plugin. For other ownerships the way back comes first.
    if (state_.ownership() == ContextCore::SkillOwnership::local) {
        ownershipText_ = makeText(
            QStringLiteral("Showing your local skills."), textFont(TextStyle::caption), FerrowindTheme::muted());
        ownershipFlow->addWidget(ownershipText_);
        if (answers.pluginCount >= 1) {
            ownershipButton_ = new FerrowindButton(SkillLibraryText::managePluginsTitle(answers.pluginCount));
            ownershipButton_->setFont(textFont(TextStyle::caption));
            connect(ownershipButton_, &QAbstractButton::clicked, this, [this] { state_.managePlugins(); });
            ownershipFlow->addWidget(ownershipButton_);
        }
    } else {
        ownershipButton_ = new FerrowindButton(QStringLiteral("back to local skills"));
        ownershipButton_->setAccessibleName(QStringLiteral("Back to local skills"));
        ownershipButton_->setFont(textFont(TextStyle::caption));
        connect(ownershipButton_, &QAbstractButton::clicked, this, [this] { state_.backToLocalSkills(); });
        ownershipFlow->addWidget(ownershipButton_);
        ownershipText_ = wrapped(QStringLiteral("Installer-owned files are inspected here; their installer controls "
                                                "changes."),
            TextStyle::caption, FerrowindTheme::muted());
        ownershipFlow->addWidget(ownershipText_);
    }
    column_->addWidget(ownership);

    const FerrowindModel& model = state_.model();
    // The skill folder's coverage takes precedence over the catalog's. The pointer borrows from
    // the model and is used only within this call; when neither exists, no partial-scan line
    // appears.
    const ContextCore::AIContextCoverage* coverage = model.skills().skillFolderContext()
        ? &model.skills().skillFolderContext()->coverage
        : (model.context().catalog() ? &model.context().catalog()->coverage : nullptr);
    if (coverage && coverage->isPartial()) {
        partial_ = wrapped(QStringLiteral("Partial scan \u00B7 these are discovered counts, not a complete inventory."),
            TextStyle::caption, FerrowindTheme::amber());
        column_->addWidget(partial_);
    }

    explanation_ = new Disclosure(QStringLiteral("What these numbers mean"));
    auto* texts = new QWidget;
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 4, 0, 0);
    textColumn->setSpacing(6);
    // The list of temporary strings lives as long as the loop, so binding each line by reference
    // is valid.
    for (const QString& line : {
             QStringLiteral("Counts cover the selected folder, before search or filters. Agent counts overlap: one "
                            "skill can be available to several agents."),
             SkillLibraryText::verifiedContentsText(answers),
             SkillLibraryText::excludedText(answers),
             QStringLiteral("Unique names are case-insensitive names, not a semantic count of capabilities. Agent "
                            "access is discovered evidence, not proof of loading in a live session."),
         })
        textColumn->addWidget(wrapped(line, TextStyle::caption, FerrowindTheme::muted()));
    explanation_->setContent(texts);
    explanation_->setExpanded(explained);
    column_->addWidget(explanation_);
    // Shown now rather than by the event loop, so the first frame has them laid out.
    for (int index = 0; index < column_->count(); ++index) {
        // During the constructor isVisible() is false and nothing is shown here; the children then
        // appear together with the view.
        if (QWidget* widget = column_->itemAt(index)->widget(); widget && isVisible())
            widget->show();
    }
}

} // namespace Ferrowind

#include "moc_InventoryAnswersView.cpp"
