/*
 * Lays out a sign-up form and runs its one request at a time. Edits to the address and the consent
 * lead to refresh(), which derives the button's state, while the button and the Return key both
 * lead to submit(). submit() moves state_ to sending, calls the client and lets the completion set
 * the final state. State changes go through setState(), so that the status line and the button
 * follow state_ together. A local row widget places the field and button by hand according to the
 * width.
 */
#include "QuillonUI/Footer/QNSubscribeCard.h"

#include "QuillonUI/Components/QNButtonStyle.h"
#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/Footer/QNConsentCheck.h"
#include "QuillonUI/Footer/QNDimmableButton.h"
#include "QuillonUI/Footer/QNField.h"
#include "QuillonUI/Footer/QNFooterClient.h"
#include "QuillonUI/Footer/QNFooterCopy.h"
#include "QuillonUI/Footer/QNStatusLine.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace QuillonUI {

namespace {
constexpr int entrySpacing = 10;
// This is both the field's minimum width and part of the threshold for stacking, so the two cannot
// drift apart.
constexpr int fieldMinimumWidth = 200;

// Moves both ends inward and copies what lies between, leaving inner blanks alone. A text of
// blanks only makes the two indexes meet and gives an empty string.
QString trimmedOfSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// Wrapping running text in the palette's text family.
class LedeLabel : public QLabel {
public:
    LedeLabel(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
    }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QLabel::event(event);
        // The constructor sets neither font nor colour; both are taken from the palette here when
        // a theme event arrives.
        if (qnIsThemeEvent(event)) {
            const QNPalette p = QNPalette::of(this);
            setFont(qnFont(p.textFont, 16));
            QPalette colours = palette();
            colours.setColor(QPalette::WindowText, p.mutedForeground);
            setPalette(colours);
        }
        return handled;
    }
};

// The field and its button side by side when both fit, else stacked with the button full width.
class EntryRow : public QWidget {
public:
    EntryRow(QWidget* field, QWidget* button, QWidget* parent)
        : QWidget(parent)
        , field_(field)
        , button_(button)
    {
        // The row becomes the Qt parent of both widgets and so owns them. It has no layout, so
        // arrange() has to place them.
        field_->setParent(this);
        button_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Without this flag a parent layout would not ask heightForWidth(), and the stacked form
        // would not get its extra height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool fitsSideBySide(int width) const
    {
        // With a button 110 wide the limit is 200 + 10 + 110 = 320: a row of 320 stays side by
        // side and one of 319 stacks.
        return width >= fieldMinimumWidth + entrySpacing + button_->sizeHint().width();
    }
    bool stacked() const { return !fitsSideBySide(width()); }

    QSize sizeHint() const override
    {
        return {fieldMinimumWidth + entrySpacing + button_->sizeHint().width(), rowHeight()};
    }
    QSize minimumSizeHint() const override
    {
        // Stacked, the row needs only the wider of the two widgets. A width of 0 does not fit side
        // by side, so the height asked for here is the stacked one.
        return {std::max(fieldMinimumWidth, button_->sizeHint().width()), heightForWidth(0)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return fitsSideBySide(width) ? rowHeight()
                                     : field_->sizeHint().height() + entrySpacing + button_->sizeHint().height();
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }
    bool event(QEvent* event) override
    {
        // A child whose size hint changed causes this event in its parent, and with no layout to
        // react the row places its children again itself.
        if (event->type() == QEvent::LayoutRequest)
            arrange();
        return QWidget::event(event);
    }

private:
    int rowHeight() const { return std::max(field_->sizeHint().height(), button_->sizeHint().height()); }

    void arrange()
    {
        const int fieldHeight = field_->sizeHint().height();
        const int buttonHeight = button_->sizeHint().height();
        if (fitsSideBySide(width())) {
            const int buttonWidth = button_->sizeHint().width();
            const int height = rowHeight();
            // The field gets what the button leaves: in a row 400 wide with a button of 110 it is
            // 280 wide and the button starts at 290. The lower of the two is centred against the
            // taller.
            field_->setGeometry(0, (height - fieldHeight) / 2, width() - entrySpacing - buttonWidth, fieldHeight);
            button_->setGeometry(width() - buttonWidth, (height - buttonHeight) / 2, buttonWidth, buttonHeight);
        } else {
            field_->setGeometry(0, 0, width(), fieldHeight);
            button_->setGeometry(0, fieldHeight + entrySpacing, width(), buttonHeight);
        }
        // A new width or child size may have switched the form and with it the height, so the
        // parent layout is told to measure again.
        updateGeometry();
    }

    QWidget* field_;
    QWidget* button_;
};
} // namespace

// The child widgets start without a parent and get one when they are placed in the row or the
// column. When consentCopy() has no text for the kind, the check is given an empty one.
QNSubscribeCard::QNSubscribeCard(const QString& product, QNCapture kind, std::shared_ptr<QNFooterClient> client,
    const QUrl& privacyUrl, QWidget* parent)
    : QNCard(24, parent)
    , kind_(kind)
    , client_(std::move(client))
    , email_(new QLineEdit)
    , button_(new QNDimmableButton(QStringLiteral("Subscribe"), QNButtonStyle {QNButtonStyle::Kind::solid}))
    , consent_(new QNConsentCheck(consentCopy(kind).value_or(QString()), privacyUrl))
    , status_(new QNStatusLine)
    , entryRow_(nullptr)
{
    auto* heading = new QWidget;
    auto* headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    headingColumn->setSpacing(8);
    headingColumn->addWidget(new QNDisplay(headline(product, kind), std::nullopt, 26));
    headingColumn->addWidget(new LedeLabel(lede(kind), heading));

    email_->setPlaceholderText(QStringLiteral("you@example.com"));
    email_->setAccessibleName(QStringLiteral("Email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    email_->setMinimumWidth(fieldMinimumWidth);
    QNField::apply(email_, true);
    entryRow_ = new EntryRow(email_, button_, this);

    QVBoxLayout* column = contentLayout();
    // Wrapping text needs the card's full width to measure its height.
    column->setAlignment(Qt::Alignment());
    column->setSpacing(18);
    column->addWidget(heading);
    column->addWidget(entryRow_);
    column->addWidget(consent_);
    column->addWidget(status_);

    connect(email_, &QLineEdit::textChanged, this, &QNSubscribeCard::refresh);
    // Return reaches submit() even while the button is disabled, which is why submit() repeats the
    // canSubscribe() check.
    connect(email_, &QLineEdit::returnPressed, this, &QNSubscribeCard::submit);
    connect(button_, &QAbstractButton::clicked, this, &QNSubscribeCard::submit);
    connect(consent_, &QNConsentCheck::toggled, this, &QNSubscribeCard::refresh);
    // No signal has fired yet, so this call gives the button its starting state.
    refresh();
}

QString QNSubscribeCard::headline(const QString& product, QNCapture kind)
{
    return kind == QNCapture::waitlist ? QStringLiteral("Get early access to ") + product
                                       : QStringLiteral("Get ") + product + QStringLiteral(" updates");
}

QString QNSubscribeCard::lede(QNCapture kind)
{
    return kind == QNCapture::waitlist
        ? QStringLiteral("One email when it's ready for you. No spam, and you can leave with one click.")
        : QStringLiteral("A short note when something new ships. No spam, and you can leave with one click.");
}

bool QNSubscribeCard::addressAccepted() const
{
    // The trimming is for this check only and leaves the field's text alone, so a blank pasted
    // along with the address does not disable the button.
    return consent_->isOn() && QNFooterClient::isEmail(trimmedOfSpacesAndTabs(email_->text()));
}

bool QNSubscribeCard::canSubscribe() const
{
    return addressAccepted() && state_.kind != QNSendState::Kind::sending;
}

bool QNSubscribeCard::isStacked() const
{
    // The cast holds because the constructor stores an EntryRow here; the member is a plain
    // QWidget pointer since that type is local to this file.
    return static_cast<EntryRow*>(entryRow_)->stacked();
}

void QNSubscribeCard::refresh()
{
    button_->setEnabled(canSubscribe());
    // The dimming follows the input only, not a send under way.
    button_->setOpacity(addressAccepted() ? 1.0 : 0.6);
}

void QNSubscribeCard::setState(const QNSendState& state)
{
    // state_ has to be stored before refresh(), which reads it through canSubscribe().
    state_ = state;
    status_->setState(state_);
    refresh();
}

void QNSubscribeCard::submit()
{
    if (!canSubscribe())
        return;
    // Set before the call so that a second press is refused, and so that a completion running at
    // once is not overwritten by the sending state.
    setState(QNSendState::sending());
    // The pointer turns null when the card is destroyed, and the completion then returns without
    // touching it.
    const QPointer<QNSubscribeCard> card(this);
    // The completion holds the client, so a card closed meanwhile neither cancels nor receives it.
    client_->subscribe(email_->text(), kind_, consent_->isOn(), [card, client = client_](QNFooterOutcome outcome) {
        if (!card)
            return;
        // After a failure or a preview the address and consent stay, so the user can send again
        // without typing. Only a real subscription clears them.
        if (!outcome) {
            card->setState(QNSendState::done(QNFooterCopy::failure(outcome.error())));
        } else if (*outcome == QNFooterResult::preview) {
            card->setState(QNSendState::done(QNFooterCopy::preview()));
        } else {
            card->email_->clear();
            card->consent_->setOn(false);
            // Consent is off by now, so the button stays disabled and dimmed until the form is
            // filled in again.
            card->setState(QNSendState::done(QNFooterCopy::subscribed()));
        }
    });
}

} // namespace QuillonUI

#include "moc_QNSubscribeCard.cpp"
