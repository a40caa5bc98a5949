/*
 * Builds the allowance panel's detail widgets. Wording and percentage colours come from
 * UsageAllowanceText, while the functions here decide which lines appear, in what order and in
 * which style. details stacks one detailRow per fact of a reading, readingDetails folds the
 * reading's source lines into a Disclosure, and unreadRow covers a provider that has no reading.
 * The widgets hold text copied at build time and do not follow the model, so a changed reading
 * shows only once the caller builds them again. Later activity is limited to button clicks and the
 * disclosure's fold signal.
 */
#include "app/Usage/UsageAllowanceDetails.h"

#include "app/Core/AllowanceModel.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Usage/UsageAllowanceText.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace Ferrowind::UsageAllowanceDetails {

using ContextCore::ProviderQuotaStatus;
using ContextCore::ProviderQuotaWindow;

namespace {

// Main values use this colour; secondary captions are muted and warnings amber.
const QColor white(Qt::white);

// Shared label factory for these rows. Wrapping is the default because most texts are sentences of
// unknown length; the short percentage in windowRow turns it off.
QLabel* line(const QString& text, TextStyle style, const QColor& color, bool wraps = true)
{
    QLabel* label = makeText(text, textFont(style), color);
    label->setWordWrap(wraps);
    // Wrapping labels take the row's height; their text stays at the top.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// One row for a window, labelled by its kind, with the percentage above a caption. A weekly window
// with 42.4 remaining reads "42% left" in mint, since only values up to 40 turn amber or coral.
QWidget* windowRow(const ProviderQuotaWindow& window, ContextCore::Instant now)
{
    QLabel* left = line(UsageAllowanceText::percentText(window.remainingPercent) + QStringLiteral(" left"),
        TextStyle::callout, UsageAllowanceText::percentColor(window.remainingPercent), false);
    left->setObjectName(QStringLiteral("windowLeft"));
    // The pace comes first and is left out when it cannot be worked out. The reset part has a
    // fallback text, so the caption is never empty.
    QStringList caption;
    if (const std::optional<QString> pace = UsageAllowanceText::paceLabel(window, now))
        caption << *pace;
    caption << UsageAllowanceText::windowResetText(window).value_or(QStringLiteral("Reset time not reported"));
    QLabel* detail = line(caption.join(QStringLiteral(" · ")), TextStyle::caption, FerrowindTheme::muted());
    QWidget* row = detailRow(UsageAllowanceText::kindWord(window), {left, detail});
    // The window's id goes into the object name, so rows can be told apart: id "weekly" gives
    // "window:weekly".
    row->setObjectName(QStringLiteral("window:") + QString::fromStdString(window.id));
    return row;
}

// Claude's grants by kind: a count line, then each grant of the kind with its expiry and state.
QWidget* claudeGrantRows(const ContextCore::ClaudeResetGrantSummary& summary)
{
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    // Both kinds get a group even without grants, so a zero count still shows as "Full resets ·
    // None". A grant of any other kind matches neither pass and is not listed.
    for (const QString& kind : {QStringLiteral("full"), QStringLiteral("five-hour")}) {
        auto* group = new QWidget(rows);
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(4);
        // The heading's number comes from the summary, not from the lines below it. One grant can
        // stand for several resets through its own count, so the two numbers may differ.
        const std::uint64_t count = kind == QStringLiteral("full") ? summary.fullCount : summary.fiveHourCount;
        QLabel* countLine = line(UsageAllowanceText::claudeGrantCountText(count, kind), TextStyle::callout, white);
        countLine->setObjectName(QStringLiteral("grantCount"));
        groupLayout->addWidget(countLine);
        for (const ContextCore::ClaudeResetGrant& grant : summary.grants) {
            if (QString::fromStdString(grant.kind) != kind)
                continue;
            groupLayout->addWidget(
                line(UsageAllowanceText::claudeGrantExpiryText(grant), TextStyle::caption, FerrowindTheme::muted()));
            // A paused or currently unusable grant gets a second, amber line under its expiry; a
            // usable one gets none.
            if (const std::optional<QString> flag = UsageAllowanceText::claudeGrantFlag(grant))
                groupLayout->addWidget(line(*flag, TextStyle::caption, FerrowindTheme::amber()));
        }
        layout->addWidget(group);
    }
    return rows;
}

// A plain text button in one colour: the unread row's "check" and the usage link.
class TextLinkButton : public QAbstractButton {
public:
    // Text and font go into the base class so that sizeHint and paintEvent measure the same
    // values. The fixed size policy holds the button to its sizeHint in a layout, and tab-only
    // focus keeps a mouse click from leaving the focus frame behind.
    TextLinkButton(const QString& text, const QString& symbol, const QFont& font, const QColor& color)
        : symbol_(symbol)
        , color_(color)
    {
        setText(text);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The symbol is a square two units smaller than the text height, after a gap of 3. With a
        // text height of 16 it adds 3 + 14 = 17 to the width. paintEvent repeats these numbers, so
        // change both together or the symbol is clipped.
        const int symbolWidth = symbol_.isEmpty() ? 0 : 3 + metrics.height() - 2;
        return {metrics.horizontalAdvance(text()) + symbolWidth, metrics.height()};
    }

protected:
    // Paints the text, the optional symbol and the focus frame itself; QAbstractButton supplies
    // the click handling but draws nothing.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(color_);
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (!symbol_.isEmpty()) {
            const int size = metrics.height() - 2;
            painter.drawPixmap(
                textWidth + 3, (height() - size) / 2, SymbolIcon::pixmap(symbol_, color_, size, devicePixelRatioF()));
        }
        // Keyboard users need this frame to see where they are. The half-unit inset keeps the
        // one-unit stroke inside the widget instead of cutting off its outer half.
        if (hasFocus()) {
            painter.setPen(QPen(FerrowindTheme::mint(), 1));
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    QString symbol_;
    QColor color_;
};

} // namespace

// The row takes ownership: adding the values to the layout makes them children of the value
// column, so callers pass fresh widgets and must not delete or reuse them.
QWidget* detailRow(const QString& label, const QList<QWidget*>& values)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    QLabel* name = line(label, TextStyle::callout, FerrowindTheme::muted());
    name->setObjectName(QStringLiteral("detailLabel"));
    // One fixed label width makes the values of separately built rows start at the same x
    // position.
    name->setFixedWidth(112);
    layout->addWidget(name);
    auto* value = new QWidget(row);
    auto* valueLayout = new QVBoxLayout(value);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    valueLayout->setSpacing(3);
    // No alignment flags: they would keep a wrapping label at its one-line height.
    for (QWidget* part : values)
        valueLayout->addWidget(part);
    // The stretch absorbs spare height, so short values stay at the top beside their label.
    valueLayout->addStretch(1);
    layout->addWidget(value, 1);
    // Read as one element: the label, then the values.
    QStringList spoken {label};
    // Only values that are themselves labels are spoken. A container such as the Claude grant
    // groups, or a link button, adds nothing to the name. The texts are read once, so changing a
    // label later leaves the name as it was.
    for (QWidget* part : values)
        if (auto* text = qobject_cast<QLabel*>(part))
            spoken << text->text();
    row->setAccessibleName(spoken.join(QStringLiteral(", ")));
    return row;
}

// Adds the rows from top to bottom in display order. Optional facts either drop their row or show
// a "Not reported" text, depending on the row.
QWidget* details(const ProviderQuotaStatus& status, ContextCore::Instant now)
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("details"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(11);
    // The focal window is left out by comparing ids, so another window sharing its id would be
    // left out too. Without windows there is no focal one and the loop adds nothing.
    const std::optional<ProviderQuotaWindow> focal = UsageAllowanceText::focalWindow(status);
    for (const ProviderQuotaWindow& window : status.windows)
        if (!focal || window.id != focal->id)
            layout->addWidget(windowRow(window, now));

    const auto& billing = status.grokBilling;
    // The billing period's end stands in for window rows, so it appears only when there are no
    // windows at all. The date is shown as the reading gives it, without locale formatting.
    if (status.windows.empty() && billing && billing->periodEnd)
        layout->addWidget(detailRow(QStringLiteral("period"),
            {line(QStringLiteral("Resets · ") + QString::fromStdString(*billing->periodEnd), TextStyle::callout,
                white)}));

    const QString provider = QString::fromStdString(status.provider);
    // For Codex and Grok creditText always returns a text of its own; the fallback here serves
    // other providers, such as Claude without credit data.
    layout->addWidget(detailRow(QStringLiteral("credits"),
        {line(UsageAllowanceText::creditText(status).value_or(QStringLiteral("Not reported")), TextStyle::callout,
             white),
            line(UsageAllowanceText::creditUnit(provider), TextStyle::caption, FerrowindTheme::muted())}));

    // Collects the values of one row in reading order: the count, then expiry, any error and
    // finally the link.
    QList<QWidget*> grants;
    if (status.provider == "claude" && status.claudeResetGrants)
        grants << claudeGrantRows(*status.claudeResetGrants);
    else
        grants << line(UsageAllowanceText::resetCountText(status), TextStyle::callout, white);
    // Expiry lines need a reported count and are shown for Codex only; Claude's grants carry their
    // own expiry lines above.
    if (status.provider == "codex" && status.resetCredits) {
        const UsageAllowanceText::ResetExpiryLines expiry = UsageAllowanceText::resetExpiry(status);
        if (expiry.expiry)
            grants << line(*expiry.expiry, expiry.expiryIsDated ? TextStyle::caption : TextStyle::caption2,
                FerrowindTheme::muted());
        if (expiry.coverage)
            grants << line(*expiry.coverage, TextStyle::caption2, FerrowindTheme::amber());
    }
    // An error is added below whatever count is known rather than replacing it.
    if (status.resetGrantError) {
        QLabel* error
            = line(QString::fromStdString(*status.resetGrantError), TextStyle::caption, FerrowindTheme::amber());
        error->setObjectName(QStringLiteral("resetGrantError"));
        grants << error;
    }
    // With neither a grant summary nor a count, the line above reads "Not reported", so the link
    // offers the usage page instead.
    if (status.provider == "claude" && !status.claudeResetGrants && !status.resetCredits)
        grants << claudeUsageLink();
    QWidget* grantRow = detailRow(QStringLiteral("reset grants"), grants);
    grantRow->setObjectName(QStringLiteral("resetGrants"));
    layout->addWidget(grantRow);

    if (billing) {
        QList<QWidget*> payAsYouGo {line(UsageAllowanceText::payAsYouGoState(*billing), TextStyle::callout, white)};
        if (const std::optional<QString> amounts = UsageAllowanceText::payAsYouGoAmounts(*billing))
            payAsYouGo << line(*amounts, TextStyle::caption, FerrowindTheme::muted());
        layout->addWidget(detailRow(QStringLiteral("pay as you go"), payAsYouGo));
    }
    layout->addStretch(1);
    return column;
}

QWidget* readingDetails(
    const AllowanceModel& allowance, const QString& provider, bool expanded, std::function<void(bool)> expandedChanged)
{
    // The reading is looked up before any widget is made. Callers must check for null before
    // adding the result to a layout.
    const std::optional<ProviderQuotaStatus> status = allowance.quotaStatus(provider.toStdString());
    if (!status)
        return nullptr;
    auto* disclosure = new Disclosure(QStringLiteral("source & details"));
    disclosure->setObjectName(QStringLiteral("sourceDetails"));
    disclosure->header()->setFont(textFont(TextStyle::caption));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // Every line can be selected with the mouse, so that source and error details can be copied.
    const auto add = [layout](const QString& text, const QColor& color) {
        QLabel* label = line(text, TextStyle::caption, color);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    };
    add(QString::fromStdString(status->source), FerrowindTheme::muted());
    add(QStringLiteral("Checked · ") + QString::fromStdString(status->checkedAt), FerrowindTheme::muted());
    // A recorded error beside an existing reading means that the shown values may come from before
    // the failure.
    if (allowance.quotaErrors().contains(provider.toStdString()))
        add(QStringLiteral("Saved reading may be stale."), FerrowindTheme::amber());
    for (const QString& text : UsageAllowanceText::sourceDetailLines(*status))
        add(text, FerrowindTheme::muted());
    disclosure->setContent(content);
    // The state is restored before the signal is connected, so a rebuild does not report itself as
    // a fold made by the user.
    disclosure->setExpanded(expanded);
    // The connection owns the callback and ends with the disclosure. Whatever the callback
    // captures must stay valid that long; an empty callback is allowed and skipped.
    QObject::connect(
        disclosure, &Disclosure::expandedChanged, disclosure, [changed = std::move(expandedChanged)](bool open) {
            if (changed)
                changed(open);
        });
    return disclosure;
}

// Takes the model as mutable because the check button starts a refresh on it. The loading state is
// read once, so the row has to be rebuilt for the button to appear or go away.
QWidget* unreadRow(AllowanceModel& allowance, const QString& provider)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("unread:") + provider);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const QFont keyFont = systemFont(15, QFont::DemiBold);
    QLabel* key = makeText(provider, keyFont, white);
    key->setFixedWidth(64);
    key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(key);

    // An entry for this provider switches the status to the amber failure sentence; without one it
    // is the muted "Not checked yet".
    const auto error = allowance.quotaErrors().find(provider.toStdString());
    const bool failed = error != allowance.quotaErrors().end();
    QLabel* status = line(failed ? QStringLiteral("Check failed. ") + error->second : QStringLiteral("Not checked yet"),
        TextStyle::caption, failed ? FerrowindTheme::amber() : FerrowindTheme::muted());
    status->setObjectName(QStringLiteral("unreadStatus"));
    // Two lines at most; the full sentence stays in the tooltip.
    status->setMaximumHeight(2 * QFontMetrics(status->font()).lineSpacing());
    setPlainToolTip(status, ShownText::shown(status->text()));
    // On the key's first baseline.
    status->setContentsMargins(0, QFontMetrics(keyFont).ascent() - QFontMetrics(status->font()).ascent(), 0, 0);
    // In a column of its own: a label held below the row's height would be centred in it.
    auto* statusColumn = new QWidget(row);
    auto* statusLayout = new QVBoxLayout(statusColumn);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(status);
    statusLayout->addStretch(1);
    layout->addWidget(statusColumn, 1);

    // The refresh needs the enum value, so the key is matched against each service's agentKey. A
    // key that matches none leaves this empty and the row gets no button.
    std::optional<ContextCore::UsageService> service;
    for (const ContextCore::UsageService candidate : ContextCore::allCases<ContextCore::UsageService>())
        if (ContextCore::agentKey(candidate) == provider.toStdString())
            service = candidate;
    if (!allowance.isQuotaLoading() && service) {
        const QFont buttonFont = textFont(TextStyle::callout, QFont::DemiBold);
        auto* check = new TextLinkButton(QStringLiteral("check"), {}, buttonFont, FerrowindTheme::mint());
        check->setObjectName(QStringLiteral("check"));
        // The visible word is the same in each row, so the accessible name adds the provider:
        // "codex" becomes "Check Codex allowance".
        check->setAccessibleName(
            QStringLiteral("Check ") + provider.left(1).toUpper() + provider.mid(1) + QStringLiteral(" allowance"));
        check->setContentsMargins(0, 0, 0, 0);
        // Using the model as the context object drops the connection when the model is destroyed,
        // which keeps the captured reference from dangling. The service is copied, and only this
        // provider is refreshed.
        QObject::connect(check, &QAbstractButton::clicked, &allowance,
            [&allowance, chosen = *service] { allowance.refreshQuotas({chosen}); });
        auto* holder = new QWidget(row);
        auto* holderLayout = new QVBoxLayout(holder);
        // Moves the smaller text down by the difference in ascent so that both share a baseline:
        // with ascents of 15 and 12 the top margin is 3.
        holderLayout->setContentsMargins(0, QFontMetrics(keyFont).ascent() - QFontMetrics(buttonFont).ascent(), 0, 0);
        holderLayout->addWidget(check);
        holderLayout->addStretch(1);
        layout->addWidget(holder);
    }
    return row;
}

// Returns a button without a parent; details passes it to detailRow, which takes ownership.
QWidget* claudeUsageLink()
{
    auto* link = new TextLinkButton(QStringLiteral("View Claude Usage"), QStringLiteral("arrow.up.right"),
        textFont(TextStyle::caption2), FerrowindTheme::mint());
    link->setObjectName(QStringLiteral("claudeUsageLink"));
    link->setAccessibleName(QStringLiteral("View Claude Usage"));
    QObject::connect(
        link, &QAbstractButton::clicked, link, [] { QDesktopServices::openUrl(UsageAllowanceText::claudeUsageURL()); });
    return link;
}

} // namespace Ferrowind::UsageAllowanceDetails
