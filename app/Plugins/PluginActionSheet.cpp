/*
 * Leads the user through one plugin action in three views: choose, check the prepared plan, read
 * the result. The view is not stored: rebuild derives it from result_, plan_, failure_ and busy_,
 * so a step changes those members first and then calls rebuild. preview fetches a plan in the
 * background, back drops it and apply hands it to runPluginAction. While busy_ is set the sheet
 * refuses to close, preview, apply or go back. Nothing clears result_ once it is set, so a sheet
 * carries out one action to its result and is then finished.
 */
#include "app/Plugins/PluginActionSheet.h"

#include "app/Plugins/PluginActionRun.h"
#include "app/Plugins/PluginScrollColumn.h"
#include "app/Plugins/PluginText.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::PluginAction;
using ContextCore::PluginActionPlan;
using ContextCore::PluginRegistration;

namespace {

QColor primary()
{
    return FerrowindTheme::palette().foreground;
}

// The label is made without a parent; adding it to the layout of body_ gives it one, and with it
// an owner. It is returned so that callers can set an object name.
QLabel* add(QVBoxLayout* layout, const QString& text, const QFont& font, const QColor& color, bool selectable = false)
{
    QLabel* label = PluginText::label(text, font, color, selectable);
    layout->addWidget(label);
    return label;
}

// A registration without a project gets a fixed title whatever its scope says. With a project,
// scope "local" and folder /work/app give "local · /work/app", which tells apart registrations
// that share a scope.
QString registrationTitle(const PluginRegistration& registration)
{
    if (!registration.project)
        return QStringLiteral("User installation");
    return fromUtf8(registration.scope) + QStringLiteral(" · ") + displayName(*registration.project);
}

} // namespace

QUrl PluginActionSheet::claudeInstructions()
{
    return QUrl(QStringLiteral("https://code.claude.com/docs/en/discover-plugins#manage-installed-plugins"));
}

QUrl PluginActionSheet::codexInstructions()
{
    return QUrl(QStringLiteral("https://developers.openai.com/codex/plugins"));
}

// Joined for reading, without shell quoting: executable "tool" with arguments "a" and "b" reads
// "tool a b". The plan, not this text, is what gets applied.
QString PluginActionSheet::commandLine(const PluginActionPlan& plan)
{
    QStringList words {fromUtf8(plan.executable)};
    for (const std::string& argument : plan.arguments)
        words.push_back(fromUtf8(argument));
    return words.join(QLatin1Char(' '));
}

PluginActionSheet::PluginActionSheet(BackgroundJobs& jobs, ContextCore::PluginInventoryEntry entry,
    std::shared_ptr<ContextCore::PluginActionManager> manager, std::filesystem::path home,
    std::function<void()> changed, QWidget* parent)
    : SheetDialog(parent)
    , entry_(std::move(entry))
    , manager_(std::move(manager))
    , home_(std::move(home))
    , changed_(std::move(changed))
    , jobs_(BackgroundJobs::inside(jobs))
{
    setObjectName(QStringLiteral("pluginActionSheet"));
    setWindowTitle(QStringLiteral("Manage ") + displayName(entry_.name));
    setFixedSize(650, 520);
    setSurface(FerrowindTheme::panel(), primary());

    // Registrations of other scopes are left out here, so the list can end up empty even when the
    // entry has some. buildChoice then shows a notice in place of a usable choice.
    for (const PluginRegistration& registration : entry_.registrations)
        if (registration.scope == "user" || registration.scope == "project" || registration.scope == "local")
            registrations_.push_back(registration);
    // The starting action must be one that setAction would accept: for an owner other than Claude
    // that is uninstall alone.
    action_ = isClaude() ? PluginAction::disable : PluginAction::uninstall;
    // A single registration leaves nothing to choose and is preselected. With none, or with two or
    // more, the id stays empty, and for Claude the preview button stays disabled until the user
    // picks one.
    if (registrations_.size() == 1)
        registrationID_ = registrations_.front().id();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    QLabel* title = makeText(windowTitle(), textFont(TextStyle::title2, QFont::Bold), primary());
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Under the sheet's style sheet a scroll area would fill itself with the light default base.
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->viewport()->setObjectName(QStringLiteral("sheetViewport"));
    scroll->setStyleSheet(QStringLiteral("#sheetScroll, #sheetViewport, #sheetContent { background: transparent; }"));
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("sheetContent"));
    body_->setAutoFillBackground(false);
    auto* bodyLayout = new QVBoxLayout(body_);
    // The 8 on the right keeps the text clear of the scroll bar, which is always shown.
    bodyLayout->setContentsMargins(0, 0, 8, 0);
    bodyLayout->setSpacing(14);
    bodyLayout->setAlignment(Qt::AlignTop);
    scroll->setWidget(body_);
    PluginScrollColumn::keepNaturalHeight(scroll);
    layout->addWidget(scroll, 1);

    buttonRow_ = new QHBoxLayout;
    buttonRow_->setSpacing(8);
    layout->addLayout(buttonRow_);
    // Created once and kept across rebuilds, unlike the other buttons of the row, so this
    // connection and the cancel role are set a single time.
    done_ = new FerrowindButton(QStringLiteral("Done"));
    done_->setObjectName(QStringLiteral("done"));
    setCancelButton(done_);
    connect(done_, &QAbstractButton::clicked, this, [this] {
        if (!busy_)
            done(QDialog::Rejected);
    });

    // Comes last because it needs body_, buttonRow_ and done_ to exist.
    rebuild();
}

bool PluginActionSheet::isClaude() const
{
    return entry_.owner == AgentRuntime::claude;
}

QUrl PluginActionSheet::instructions() const
{
    return isClaude() ? claudeInstructions() : codexInstructions();
}

// Filled by buildChoice and cleared at the start of a rebuild, so the list is empty while the plan
// or the result is shown. The same holds for registrationChoices.
QStringList PluginActionSheet::actionChoices() const
{
    return actionChoices_;
}

QStringList PluginActionSheet::registrationChoices() const
{
    return registrationChoices_;
}

// For an owner other than Claude anything but uninstall is ignored without a rebuild, so the rule
// holds for callers that bypass the picker too.
void PluginActionSheet::setAction(PluginAction action)
{
    if (!isClaude() && action != PluginAction::uninstall)
        return;
    action_ = action;
    rebuild();
}

// An empty id is valid and means that no scope is selected.
void PluginActionSheet::setRegistrationID(const std::string& id)
{
    registrationID_ = id;
    rebuild();
}

// Closing is refused while the owner command runs. The Done button and closeEvent make the same
// check, since each is a way out of its own.
void PluginActionSheet::reject()
{
    if (!busy_)
        SheetDialog::reject();
}

void PluginActionSheet::closeEvent(QCloseEvent* event)
{
    if (busy_) {
        event->ignore();
        return;
    }
    SheetDialog::closeEvent(event);
}

void PluginActionSheet::preview()
{
    // The last condition mirrors the enabled state of the preview button, because this method can
    // also be called without it. With Claude and no registration chosen it does nothing; for
    // another owner an empty id is fine and the plan is prepared without a registration.
    if (busy_ || result_ || (isClaude() && registrationID_.empty()))
        return;
    failure_.reset();
    std::optional<PluginRegistration> registration;
    // Looks the id up in the filtered list and copies the match, so the worker holds its own
    // registration. No match leaves the optional empty.
    for (const PluginRegistration& candidate : registrations_)
        if (!registrationID_.empty() && candidate.id() == registrationID_) {
            registration = candidate;
            break;
        }
    // Takes an earlier failure off the screen now, before the new answer arrives.
    rebuild();
    // The manager rescans the plan's folder while it prepares: off the main thread. A sheet closed
    // meanwhile drops the answer; the unapplied plan goes with the manager.
    using Prepared = std::expected<PluginActionPlan, ContextCore::PluginActionError>;
    // The work captures copies of the manager pointer, entry, action and registration, so the
    // worker thread reads no member of the sheet. Just the report handler, which sets plan_ or
    // failure_, uses this.
    jobs_.run<Prepared>({
        .work = [manager = manager_, entry = entry_, action = action_, registration](
                    std::stop_token) { return manager->prepare(entry, action, registration); },
        .apply =
            [this](Prepared& prepared) {
                // An answer may arrive after an apply has started or finished. It must not replace
                // the plan being run or add its failure to a finished result.
                if (busy_ || result_)
                    return;
                if (prepared)
                    plan_ = std::move(*prepared);
                else
                    failure_ = fromUtf8(errorDescription(prepared.error()));
                rebuild();
            },
        .sequence = &previews_,
    });
}

void PluginActionSheet::back()
{
    if (busy_)
        return;
    plan_.reset();
    failure_.reset();
    // Marks a preview still under way as outdated, so that its late answer does not bring back the
    // plan that was just dropped.
    previews_.advance();
    rebuild();
}

void PluginActionSheet::apply()
{
    if (!plan_ || busy_)
        return;
    // Set before the rebuild, which reads it to disable the buttons and show the progress row, and
    // before the job starts, so a second click finds the guard above closed.
    busy_ = true;
    failure_.reset();
    rebuild();
    // The run may outlast the sheet. The callback therefore tests a guarded pointer and holds its
    // own copy of changed_, which it can call with the sheet gone.
    QPointer<PluginActionSheet> self(this);
    // The plan is passed as a copy: plan_ stays set, so the plan view remains on screen beneath
    // the progress row.
    runPluginAction(jobs_, manager_, *plan_, entry_, registrationID_, home_,
        [self, changed = changed_](PluginActionOutcome outcome) {
            if (self) {
                if (outcome.result)
                    self->result_ = outcome.result;
                // A failure drops the plan, so a new attempt needs a new preview. If the command
                // ran but its verdict could not be recorded, both fields are set: the result view
                // appears with the failure under it. With a failure alone, the choice view
                // returns.
                if (outcome.failure) {
                    self->failure_ = outcome.failure;
                    self->plan_.reset();
                }
                self->busy_ = false;
                self->rebuild();
            }
            // Called after failures as well as successes, and after the sheet has been updated.
            if (changed)
                changed();
        });
}

// Throws the body and the buttons away and builds them again from the current state. Pointers to
// widgets built by an earlier pass must not be kept across this call.
void PluginActionSheet::rebuild()
{
    auto* body = static_cast<QVBoxLayout*>(body_->layout());
    ScreenScaffold::removeWidgetsLater(body);
    // takeAt hands over the layout item but not its widget, so both are dealt with: the item is
    // deleted at once, the widget is hidden and deleted later. The delay matters because a click
    // on one of these very buttons can lead here. Stretches have no widget, and done_ is spared to
    // be added again.
    while (QLayoutItem* item = buttonRow_->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && widget != done_) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old buttons are waiting to be deleted. Clearing the pointers leaves null for a button
    // that the new view does not have.
    previewButton_ = nullptr;
    applyButton_ = nullptr;
    backButton_ = nullptr;
    actionChoices_.clear();
    registrationChoices_.clear();

    buttonRow_->addWidget(done_, 0, Qt::AlignVCenter);
    buttonRow_->addStretch(1);
    done_->setEnabled(!busy_);

    QLabel* key = add(body, displayName(entry_.pluginKey()),
        textFont(TextStyle::headline, std::nullopt, FontDesign::monospaced), primary(), true);
    key->setObjectName(QStringLiteral("pluginKey"));
    // The order decides the view: after a successful run plan_ is still set, and the result must
    // win over it.
    if (result_)
        buildResult(body);
    else if (plan_)
        buildPlan(body, buttonRow_);
    else
        buildChoice(body, buttonRow_);
    if (failure_) {
        QLabel* failure = add(body, *failure_, textFont(TextStyle::body), FerrowindTheme::amber(), true);
        failure->setObjectName(QStringLiteral("failure"));
    }
    if (busy_) {
        auto* progress = new QWidget;
        progress->setObjectName(QStringLiteral("progress"));
        auto* row = new QHBoxLayout(progress);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new BusyIndicator(16));
        row->addWidget(makeText(QStringLiteral("Running owner action and checking local evidence…"),
                           textFont(TextStyle::body), primary()),
            1);
        body->addWidget(progress);
    }
    // Takes up the spare height, so short content stays at the top.
    body->addStretch(1);
    emit stateChanged();
}

void PluginActionSheet::buildResult(QVBoxLayout* body)
{
    // Only a completed command reads as success; a launch failure, a time-out or a failed exit is a
    // warning even when the rescan ran.
    const bool completed = result_->startsWith(fromUtf8(ContextCore::PluginActionManager::completedStatus));
    QLabel* result = add(
        body, *result_, textFont(TextStyle::body), completed ? FerrowindTheme::mint() : FerrowindTheme::amber(), true);
    result->setObjectName(QStringLiteral("result"));
    add(body,
        QStringLiteral("Start a new agent session to check runtime availability. This screen verifies local "
                       "declarations, not loaded context."),
        textFont(TextStyle::body), FerrowindTheme::muted());
}

// Builds the first view. The pickers and the button reflect the members as they are now, so a
// change of choice goes through a setter and a full rebuild rather than an update in place.
void PluginActionSheet::buildChoice(QVBoxLayout* body, QHBoxLayout* buttons)
{
    add(body,
        QStringLiteral("Use the owning manager from Ferrowind. Preview the exact action and scope before applying."),
        textFont(TextStyle::body), primary());

    // Claude's plugins offer the whole list of actions; for the other owner the picker has the
    // single entry that setAction accepts.
    QList<ContextChoice<PluginAction>> actions;
    if (isClaude())
        for (PluginAction action : ContextCore::allPluginActions)
            actions.push_back({action, fromUtf8(ContextCore::toString(action))});
    else
        actions.push_back({PluginAction::uninstall, fromUtf8(ContextCore::toString(PluginAction::uninstall))});
    for (const auto& choice : actions)
        actionChoices_.push_back(choice.title);
    auto* actionPicker = new ContextChoiceMenu<PluginAction>(QStringLiteral("Action"),
        Binding<PluginAction> {[this] { return action_; },
            [this](const PluginAction& value) {
                // Queued because setAction rebuilds the body and so removes the picker that is
                // making this call. The value is captured by copy, since the reference may not
                // last until the queued call runs. With the sheet as context, the call is dropped
                // if the sheet is destroyed first.
                QMetaObject::invokeMethod(
                    this, [this, value] { setAction(value); }, Qt::QueuedConnection);
            }},
        actions, 200);
    actionPicker->setObjectName(QStringLiteral("actionPicker"));
    body->addWidget(actionPicker, 0, Qt::AlignLeft);

    if (isClaude()) {
        // The empty id is a real entry that comes first, so the picker has something to show
        // before a choice is made. Picking it again disables the preview. Two registrations thus
        // give three choices.
        QList<ContextChoice<std::string>> choices {{std::string(), QStringLiteral("Select a scope")}};
        for (const PluginRegistration& registration : registrations_)
            choices.push_back({registration.id(), registrationTitle(registration)});
        for (const auto& choice : choices)
            registrationChoices_.push_back(choice.title);
        auto* registrationPicker = new ContextChoiceMenu<std::string>(QStringLiteral("Registration"),
            Binding<std::string> {[this] { return registrationID_; },
                [this](const std::string& value) {
                    QMetaObject::invokeMethod(
                        this, [this, value] { setRegistrationID(value); }, Qt::QueuedConnection);
                }},
            choices, 360);
        registrationPicker->setObjectName(QStringLiteral("registrationPicker"));
        body->addWidget(registrationPicker, 0, Qt::AlignLeft);
        if (registrations_.empty())
            add(body,
                QStringLiteral("No supported registration verified. Use Claude’s /plugin manager to resolve "
                               "installation first."),
                textFont(TextStyle::body), FerrowindTheme::amber())
                ->setObjectName(QStringLiteral("ownerNotice"));
    } else {
        add(body,
            QStringLiteral("Codex removal deletes the local cache. Enable/disable is available in Codex's own plugin "
                           "settings; this CLI does not expose it."),
            textFont(TextStyle::body), FerrowindTheme::amber())
            ->setObjectName(QStringLiteral("ownerNotice"));
    }
    add(body,
        QStringLiteral("Disabling changes availability. Removing cached versions alone does not reduce an agent’s "
                       "active context."),
        textFont(TextStyle::callout), FerrowindTheme::muted());

    // Both values go in through one arg call, which replaces the markers in a single pass. Chained
    // calls would search the inserted address too, where an encoded character such as %20 could be
    // taken for a marker.
    auto* link = new QLabel(
        QStringLiteral("<a href=\"%1\" style=\"color:%2\">Official management instructions</a>")
            .arg(instructions().toString(QUrl::FullyEncoded).toHtmlEscaped(), FerrowindTheme::mint().name()));
    link->setObjectName(QStringLiteral("instructions"));
    link->setTextFormat(Qt::RichText);
    link->setFont(textFont(TextStyle::body));
    // With this off, QLabel emits linkActivated instead of opening the address itself, and the
    // handler below opens the URL it captured rather than the text of the link.
    link->setOpenExternalLinks(false);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    connect(link, &QLabel::linkActivated, this, [url = instructions()] { QDesktopServices::openUrl(url); });
    link->setAccessibleName(QStringLiteral("Official management instructions"));
    ShellAccessibility::setLink(link, instructions().toString());
    body->addWidget(link, 0, Qt::AlignLeft);

    previewButton_ = new FerrowindButton(QStringLiteral("Preview action"), {.prominent = true});
    previewButton_->setObjectName(QStringLiteral("previewAction"));
    previewButton_->setEnabled(!isClaude() || !registrationID_.empty());
    connect(previewButton_, &QAbstractButton::clicked, this, &PluginActionSheet::preview);
    buttons->addWidget(previewButton_, 0, Qt::AlignVCenter);
    setDefaultButton(previewButton_);
}

// Shows the plan as the manager prepared it, with its own action, scope and folder. The view also
// stays up during the run, which is why both of its buttons follow busy_.
void PluginActionSheet::buildPlan(QVBoxLayout* body, QHBoxLayout* buttons)
{
    const PluginActionPlan& plan = *plan_;
    add(body,
        fromUtf8(ContextCore::toString(plan.action)) + QStringLiteral(" · ") + fromUtf8(plan.scope)
            + QStringLiteral(" scope"),
        textFont(TextStyle::headline), primary())
        ->setObjectName(QStringLiteral("planHeading"));
    add(body, displayName(plan.workingDirectory), textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced),
        primary(), true)
        ->setObjectName(QStringLiteral("workingDirectory"));
    add(body, fromUtf8(plan.explanation()), textFont(TextStyle::body), primary());
    add(body, QStringLiteral("Command preview"), textFont(TextStyle::caption, QFont::Bold), primary());
    // displayName is applied to the whole line for showing it; the plan keeps its original words.
    add(body, displayName(commandLine(plan)), textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced),
        primary(), true)
        ->setObjectName(QStringLiteral("command"));
    add(body,
        QStringLiteral("The owner may update its settings and registration. No dependency pruning or custom cache "
                       "deletion is requested."),
        textFont(TextStyle::caption), FerrowindTheme::muted());

    backButton_ = new FerrowindButton(QStringLiteral("Back"));
    backButton_->setObjectName(QStringLiteral("back"));
    backButton_->setEnabled(!busy_);
    connect(backButton_, &QAbstractButton::clicked, this, &PluginActionSheet::back);
    buttons->addWidget(backButton_, 0, Qt::AlignVCenter);
    applyButton_ = new FerrowindButton(
        QStringLiteral("Apply ") + fromUtf8(ContextCore::toString(action_)).toLower(), {.prominent = true});
    applyButton_->setObjectName(QStringLiteral("apply"));
    applyButton_->setEnabled(!busy_);
    connect(applyButton_, &QAbstractButton::clicked, this, &PluginActionSheet::apply);
    buttons->addWidget(applyButton_, 0, Qt::AlignVCenter);
    setDefaultButton(applyButton_);
}

// Collects the label texts of the body from top to bottom by walking the layout. The trailing
// stretch has no widget and is skipped. A widget that is itself a label gives its own text first;
// then labels nested at any depth follow, such as the message in the progress row.
QStringList PluginActionSheet::texts() const
{
    QStringList found;
    QLayout* body = body_->layout();
    for (int index = 0; index < body->count(); ++index) {
        QWidget* widget = body->itemAt(index)->widget();
        if (!widget)
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            found.push_back(label->text());
        for (QLabel* label : widget->findChildren<QLabel*>())
            found.push_back(label->text());
    }
    return found;
}

} // namespace Ferrowind

#include "moc_PluginActionSheet.cpp"
