/*
 * Draws the allowance panel: a heading with a check button, a card of provider readings and an
 * opt-in switch for automatic checks. The constructor builds the lasting parts once, and rebuild()
 * swaps the card when a quota signal arrives or the layout flags change. Two one-minute timers run
 * beside it: loop_ asks the model for a check while the switch is on, the app is active and the
 * panel is visible, and timeline_ rewrites the state and freshness labels as time passes. headers_
 * ties timeline_ to the labels of the current card, so it is refilled on every rebuild.
 */
#include "app/Usage/UsageAllowanceView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"
#include "app/Shell/SessionTimeVisibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SwitchToggle.h"
#include "app/Shell/TextStyle.h"
#include "app/Usage/UsageAllowanceDetails.h"
#include "app/Usage/UsageAllowanceText.h"
#include "app/Usage/UsageSectionTitle.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::ProviderQuotaStatus;
using ContextCore::UsageService;

namespace {

// In milliseconds, the unit QTimer intervals take.
constexpr int minute = 60'000;

// Adds wrapping and top-left alignment to makeText's label. The top alignment matters where a row
// mixes font sizes, because alignFirstBaseline() measures its offset from the top edge.
QLabel* text(const QString& value, const QFont& font, const QColor& color, bool wraps)
{
    QLabel* label = makeText(value, font, color);
    label->setWordWrap(wraps);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Lines a smaller text's first baseline up with a larger one's in a top-aligned row.
void alignFirstBaseline(QLabel* label, const QFont& reference)
{
    // With ascents of 17 and 12 the label gets a top margin of 5. The max() keeps the margin at 0
    // when the label's own font is the taller one. The label must already carry its final font,
    // since the margin is worked out once.
    label->setContentsMargins(
        0, std::max(0, QFontMetrics(reference).ascent() - QFontMetrics(label->font()).ascent()), 0, 0);
}

// Turns "codex" into "Codex" for accessible names; an empty key stays empty.
QString capitalized(const QString& key)
{
    return key.left(1).toUpper() + key.mid(1);
}

} // namespace

// The polling loop is not started here: updateLoop() first runs from the show event, an
// application state change or a change of the opt-in setting. Only the card is drawn at once, by
// the rebuild() at the end.
UsageAllowanceView::UsageAllowanceView(FerrowindModel* model, bool stacked, bool sideBySide, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , stacked_(stacked)
    , sideBySide_(sideBySide)
    , active_(QGuiApplication::applicationState() == Qt::ApplicationActive)
    , visibility_(new SessionTimeVisibility)
    , checkAll_(new QStackedWidget)
    , switch_(new SwitchToggle(QStringLiteral("keep allowances current while viewing usage")))
{
    setObjectName(QStringLiteral("allowance"));
    // The probe sits in the panel, so it knows when the panel's window can be seen.
    new SessionTimeWindowReader(visibility_, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* heading = new QWidget(this);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(12);
    headingRow->addWidget(new UsageSectionTitle(QStringLiteral("allowance"),
                              QStringLiteral("What each provider says is left on your account."), heading),
        1);
    headingRow->addSpacing(12);

    auto* checkAllButton = new FerrowindButton(QStringLiteral("check all"));
    checkAllButton->setObjectName(QStringLiteral("checkAll"));
    checkAllButton->setAccessibleName(QStringLiteral("Check all"));
    connect(checkAllButton, &QAbstractButton::clicked, this, [this] {
        AllowanceModel& allowance = model_->allowance();
        // A click that lands while a load is running is dropped, so it neither moves the attempt
        // time nor asks for a second refresh.
        if (allowance.isQuotaLoading())
            return;
        // The attempt is recorded before the refresh is requested, so it counts from the click
        // whatever the outcome of the check.
        allowance.setLastAllowanceCheckAttempt(allowance.now());
        allowance.refreshQuotas({UsageService::codex, UsageService::claude, UsageService::grok});
    });
    // Page 0 of the stack is the button and page 1 the busy row; refreshCheckAll() selects them by
    // these indexes, so the order of the two addWidget calls must stay.
    checkAll_->addWidget(checkAllButton);
    auto* checking = new QWidget;
    checking->setObjectName(QStringLiteral("checking"));
    auto* checkingRow = new QHBoxLayout(checking);
    checkingRow->setContentsMargins(0, 0, 0, 0);
    checkingRow->setSpacing(6);
    checkingRow->addWidget(new BusyIndicator(14, checking), 0, Qt::AlignVCenter);
    checkingRow->addWidget(
        text(QStringLiteral("checking…"), textFont(TextStyle::caption), FerrowindTheme::muted(), false), 0,
        Qt::AlignVCenter);
    checkAll_->addWidget(checking);
    // A stacked widget's size hint covers its largest page, so with a fixed policy the heading
    // does not shift when the button gives way to the busy row.
    checkAll_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headingRow->addWidget(checkAll_, 0, Qt::AlignTop);
    column->addWidget(heading);

    auto* cardHolder = new QWidget(this);
    // The card gets a layout of its own between heading and switch. rebuild() can then append a
    // new card here without knowing its position in the outer column.
    cardHost_ = new QVBoxLayout(cardHolder);
    cardHost_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cardHolder);

    auto* optIn = new QWidget(this);
    auto* optInColumn = new QVBoxLayout(optIn);
    optInColumn->setContentsMargins(0, 0, 0, 0);
    optInColumn->setSpacing(4);
    switch_->setObjectName(QStringLiteral("autoCheck"));
    // Set before the toggled signal is connected, so showing the stored setting does not write it
    // back to the model.
    switch_->setChecked(model_->navigation().autoCheckAllowance());
    connect(
        switch_, &QAbstractButton::toggled, this, [this](bool on) { model_->navigation().setAutoCheckAllowance(on); });
    optInColumn->addWidget(switch_, 0, Qt::AlignLeft);
    QLabel* note
        = text(QStringLiteral("Separate from local token history. Checks use each provider's existing sign-in. "
                              "Automatic checks are opt-in, run at most every 15 minutes, and pause when "
                              "Usage is hidden or the app is inactive."),
            textFont(TextStyle::caption2), FerrowindTheme::muted(), true);
    optInColumn->addWidget(note);
    column->addWidget(optIn);
    // The vertical maximum keeps the panel at the height of its content instead of letting it
    // stretch into spare room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    const AllowanceModel& allowance = model_->allowance();
    // Any of these four signals redraws the whole card, so state that must outlive a reading's
    // widgets, such as which details are open, is kept in this object and not in them.
    connect(&allowance, &AllowanceModel::quotaReceiptsChanged, this, &UsageAllowanceView::rebuild);
    connect(&allowance, &AllowanceModel::quotaReceiptChanged, this, &UsageAllowanceView::rebuild);
    connect(&allowance, &AllowanceModel::quotaErrorsChanged, this, &UsageAllowanceView::rebuild);
    connect(&allowance, &AllowanceModel::isQuotaLoadingChanged, this, &UsageAllowanceView::rebuild);
    connect(&model_->navigation(), &NavigationModel::autoCheckAllowanceChanged, this, [this] {
        // Without the blocker setChecked() would emit toggled and send the value straight back to
        // the navigation model it just came from.
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(model_->navigation().autoCheckAllowance());
        // The setting is one of the loop's three conditions, so switching it on in a visible,
        // active panel checks immediately.
        updateLoop();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &UsageAllowanceView::applyApplicationState);
    // A window coming back into view may check at once; the model still enforces the opt-in and spacing.
    connect(visibility_, &SessionTimeVisibility::allowsAutomaticReadChanged, this, [this] {
        // The window can become readable while this panel is hidden inside it; then no check is
        // asked for.
        if (isVisible())
            autoCheck();
    });

    loop_.setInterval(minute);
    connect(&loop_, &QTimer::timeout, this, &UsageAllowanceView::autoCheck);
    timeline_.setInterval(minute);
    connect(&timeline_, &QTimer::timeout, this, &UsageAllowanceView::redrawTimeline);
    rebuild();
}

// Both flags are baked into the widgets as they are built (card padding, percentage size, row or
// column), so a change needs a full rebuild. Unchanged flags return early, which makes repeated
// calls cheap and keeps the present card.
void UsageAllowanceView::setLayoutFlags(bool stacked, bool sideBySide)
{
    if (stacked == stacked_ && sideBySide == sideBySide_)
        return;
    stacked_ = stacked;
    sideBySide_ = sideBySide;
    rebuild();
}

// active_ is stored because autoCheck() hands it to the model as well as updateLoop() testing it.
// Every state other than active, including inactive, counts as not active.
void UsageAllowanceView::applyApplicationState(Qt::ApplicationState state)
{
    active_ = state == Qt::ApplicationActive;
    updateLoop();
}

void UsageAllowanceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The base class has run and isVisible() already answers true here, so the loop may start.
    updateLoop();
}

void UsageAllowanceView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateLoop();
}

// Starts or stops the polling when the combined condition flips. For example, with the switch on
// and the panel visible, leaving the app turns the key from true to false and stops the timer;
// coming back turns it true, checks at once and restarts the minute.
void UsageAllowanceView::updateLoop()
{
    const bool key = model_->navigation().autoCheckAllowance() && active_ && isVisible();
    // An unchanged key leaves the running timer alone. Otherwise each repeated event would restart
    // the minute and trigger another immediate check.
    if (key == loopKey_)
        return;
    loopKey_ = key;
    // A new key ends the old loop; a loop that may run asks at once, then every minute.
    loop_.stop();
    if (!key)
        return;
    loop_.start();
    autoCheck();
}

// Asks rather than orders: the current time, the window's readability and the app state go to the
// model, which decides whether a refresh is due. The one-minute loop is therefore a poll, not the
// rate of the checks.
void UsageAllowanceView::autoCheck()
{
    AllowanceModel& allowance = model_->allowance();
    allowance.autoRefreshQuotasIfNeeded(allowance.now(), visibility_->allowsAutomaticRead(), active_);
}

void UsageAllowanceView::refreshCheckAll()
{
    checkAll_->setCurrentIndex(model_->allowance().isQuotaLoading() ? 1 : 0);
}

// Builds a new card from the model's present state: providers with a reading come first, in the
// panel's order, and those without follow in one block of rows. It ends by restarting the label
// timer.
void UsageAllowanceView::rebuild()
{
    refreshCheckAll();
    // These entries point at labels of the card about to go, so they are dropped before it is and
    // filled again by providerReading().
    headers_.clear();
    if (card_) {
        // Later: the click that asked for this rebuild may come from one of the card's buttons.
        card_->hide();
        // Deletion waits for the event loop, so the old card stays in the layout for a while;
        // hiding it first keeps it from taking space beside the new one.
        card_->deleteLater();
    }
    card_ = new Panel(stacked_ ? 16 : 22);
    card_->setObjectName(QStringLiteral("readings"));
    auto* content = new QWidget;
    cardColumn_ = new QVBoxLayout(content);
    cardColumn_->setContentsMargins(0, 0, 0, 0);
    cardColumn_->setSpacing(0);
    card_->contentLayout()->addWidget(content);

    const AllowanceModel& allowance = model_->allowance();
    // One instant serves the whole drawing, so all readings are judged stale or paced against the
    // same time.
    const ContextCore::Instant now = allowance.now();
    QStringList unread;
    int read = 0;
    for (const QString& provider : UsageAllowanceText::providers()) {
        if (!allowance.quotaStatus(provider.toStdString())) {
            unread << provider;
            continue;
        }
        if (read > 0)
            cardColumn_->addWidget(dividerLine(Qt::Horizontal));
        auto* padded = new QWidget;
        auto* paddedLayout = new QVBoxLayout(padded);
        // The first reading sits flush with the card's top, later ones get 18 above to clear the
        // divider. With two readings and one unread provider the column runs: reading, divider,
        // reading, divider, unread rows.
        paddedLayout->setContentsMargins(0, read == 0 ? 0 : 18, 0, 18);
        paddedLayout->addWidget(providerReading(provider, now));
        cardColumn_->addWidget(padded);
        ++read;
    }
    if (!unread.isEmpty()) {
        if (read > 0)
            cardColumn_->addWidget(dividerLine(Qt::Horizontal));
        auto* rows = new QWidget;
        rows->setObjectName(QStringLiteral("unreadRows"));
        auto* rowsLayout = new QVBoxLayout(rows);
        // The top gap belongs to the divider; when no provider has a reading there is no divider
        // and the rows start at the top.
        rowsLayout->setContentsMargins(0, read > 0 ? 16 : 0, 0, 0);
        rowsLayout->setSpacing(12);
        for (const QString& provider : unread)
            rowsLayout->addWidget(UsageAllowanceDetails::unreadRow(model_->allowance(), provider));
        cardColumn_->addWidget(rows);
    }
    cardHost_->addWidget(card_);
    // The timeline counts its minute from this drawing.
    timeline_.start();
}

// Builds one provider's block from top to bottom: header, then figures or a message, then a
// failure line, then the expandable details. It also registers the header's labels in headers_,
// which redrawTimeline() depends on.
QWidget* UsageAllowanceView::providerReading(const QString& provider, ContextCore::Instant now)
{
    const AllowanceModel& allowance = model_->allowance();
    const std::optional<ProviderQuotaStatus> reading = allowance.quotaStatus(provider.toStdString());
    const auto error = allowance.quotaErrors().find(provider.toStdString());
    // Guards the later use of error->second, which is valid only when the provider has an entry.
    const bool failed = error != allowance.quotaErrors().end();

    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("reading:") + provider);
    container->setAccessibleName(capitalized(provider) + QStringLiteral(" allowance"));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* header = new QWidget(container);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(5);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    const QFont keyFont = systemFont(17, QFont::Bold);
    titleRow->addWidget(text(provider, keyFont, QColor(Qt::white), false), 0, Qt::AlignTop);
    if (reading && reading->plan) {
        QLabel* plan = text(
            QString::fromStdString(*reading->plan), textFont(TextStyle::caption), FerrowindTheme::muted(), false);
        plan->setObjectName(QStringLiteral("plan"));
        alignFirstBaseline(plan, keyFont);
        titleRow->addWidget(plan, 0, Qt::AlignTop);
    }
    titleRow->addStretch(1);
    titleRow->addSpacing(8);
    const UsageAllowanceText::StateWord word = UsageAllowanceText::stateWord(reading, failed, now);
    QLabel* state = text(word.text, textFont(TextStyle::caption, QFont::DemiBold), word.color, false);
    state->setObjectName(QStringLiteral("state"));
    alignFirstBaseline(state, keyFont);
    titleRow->addWidget(state, 0, Qt::AlignTop);
    headerColumn->addLayout(titleRow);
    QLabel* freshness = nullptr;
    if (reading) {
        freshness = text(UsageAllowanceText::freshnessText(*reading, now), textFont(TextStyle::caption),
            FerrowindTheme::muted(), true);
        freshness->setObjectName(QStringLiteral("freshness"));
        headerColumn->addWidget(freshness);
    }
    // freshness stays null when there is no reading, and redrawTimeline() checks for that.
    headers_.push_back({provider, state, freshness});
    layout->addWidget(header);

    // Figures are drawn for the status "ready" alone. Any other status shows the provider's
    // message, or a fixed sentence when it sent none.
    if (!reading || reading->status != "ready") {
        const QString message = reading && reading->message
            ? QString::fromStdString(*reading->message)
            : QStringLiteral("The provider did not return an allowance reading.");
        QLabel* notice = text(message, textFont(TextStyle::callout), FerrowindTheme::muted(), true);
        notice->setObjectName(QStringLiteral("readingMessage"));
        layout->addWidget(notice);
    } else if (sideBySide_) {
        auto* figure = new QHBoxLayout;
        figure->setSpacing(32);
        QWidget* focalFigure = focal(*reading, now);
        // The fixed width lines the details up in one column across providers; the stretch of 1
        // gives them the rest of the row.
        focalFigure->setFixedWidth(210);
        figure->addWidget(focalFigure);
        figure->addWidget(UsageAllowanceDetails::details(*reading, now), 1);
        layout->addLayout(figure);
    } else {
        auto* figure = new QVBoxLayout;
        figure->setSpacing(16);
        figure->addWidget(focal(*reading, now));
        figure->addWidget(UsageAllowanceDetails::details(*reading, now));
        layout->addLayout(figure);
    }

    // A failed check does not replace the figures: the saved reading stays above and the error
    // text is added below it.
    if (failed) {
        QLabel* failure = text(QStringLiteral("Latest check failed; showing the saved reading. ") + error->second,
            textFont(TextStyle::caption), FerrowindTheme::amber(), true);
        failure->setObjectName(QStringLiteral("checkFailed"));
        layout->addWidget(failure);
    }

    // A provider whose details were never toggled has no entry and counts as closed; contains()
    // comes first because at() throws for a missing key.
    const bool open = detailsOpen_.contains(provider) && detailsOpen_.at(provider);
    // The callback stores each toggle under the provider's key, which is how the next rebuild
    // restores it. It captures the key by value, as it runs after this function has returned. A
    // null result means there are no details to add.
    if (QWidget* details = UsageAllowanceDetails::readingDetails(
            allowance, provider, open, [this, provider](bool expanded) { detailsOpen_[provider] = expanded; }))
        layout->addWidget(details);
    return container;
}

// Shows the one window chosen by focalWindow() as a large percentage with its kind, pace and reset
// time. Without windows it returns a single label under the same object name, so callers place
// either result alike.
QWidget* UsageAllowanceView::focal(const ProviderQuotaStatus& status, ContextCore::Instant now) const
{
    const std::optional<ContextCore::ProviderQuotaWindow> window = UsageAllowanceText::focalWindow(status);
    if (!window) {
        QLabel* none = text(
            QStringLiteral("No usage windows reported"), textFont(TextStyle::callout), FerrowindTheme::muted(), true);
        none->setObjectName(QStringLiteral("focal"));
        return none;
    }
    auto* figure = new QWidget;
    figure->setObjectName(QStringLiteral("focal"));
    auto* layout = new QVBoxLayout(figure);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* percent = text(UsageAllowanceText::percentText(window->remainingPercent),
        systemFont(stacked_ ? 40 : 48, QFont::Bold), UsageAllowanceText::percentColor(window->remainingPercent), false);
    percent->setObjectName(QStringLiteral("percent"));
    layout->addWidget(percent);
    QLabel* kind = text(UsageAllowanceText::kindWord(*window) + QStringLiteral(" left"),
        textFont(TextStyle::callout, QFont::DemiBold), QColor(Qt::white), false);
    kind->setObjectName(QStringLiteral("kind"));
    layout->addWidget(kind);
    // Collects the visible lines so the figure is announced as one phrase, such as "60%, weekly
    // left, Reset time not reported". The pace joins only when there is one.
    QStringList spoken {percent->text(), kind->text()};
    if (const std::optional<QString> pace = UsageAllowanceText::paceLabel(*window, now)) {
        QLabel* paceLine = text(*pace, textFont(TextStyle::caption), FerrowindTheme::muted(), false);
        paceLine->setObjectName(QStringLiteral("pace"));
        layout->addWidget(paceLine);
        spoken << *pace;
    }
    QLabel* reset
        = text(UsageAllowanceText::windowResetText(*window).value_or(QStringLiteral("Reset time not reported")),
            textFont(TextStyle::caption), FerrowindTheme::muted(), true);
    reset->setObjectName(QStringLiteral("reset"));
    layout->addWidget(reset);
    spoken << reset->text();
    // Takes up spare height when the details beside it are taller, keeping the lines together at
    // the top.
    layout->addStretch(1);
    figure->setAccessibleName(spoken.join(QStringLiteral(", ")));
    return figure;
}

// Updates the time-dependent header texts in place, without a rebuild, so the card's widgets and
// open details are left untouched. The readings are fetched again from the model, since headers_
// holds just the key and the labels.
void UsageAllowanceView::redrawTimeline()
{
    const AllowanceModel& allowance = model_->allowance();
    const ContextCore::Instant now = allowance.now();
    for (const ReadingHeader& header : headers_) {
        const std::optional<ProviderQuotaStatus> reading = allowance.quotaStatus(header.provider.toStdString());
        const UsageAllowanceText::StateWord word = UsageAllowanceText::stateWord(
            reading, allowance.quotaErrors().contains(header.provider.toStdString()), now);
        if (header.state) {
            header.state->setText(word.text);
            setTextColor(header.state, word.color);
        }
        // Both are needed: the label may not have been built, and the text cannot be made without
        // a reading.
        if (header.freshness && reading)
            header.freshness->setText(UsageAllowanceText::freshnessText(*reading, now));
    }
}

} // namespace Ferrowind

#include "moc_UsageAllowanceView.cpp"
