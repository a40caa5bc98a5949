#pragma once

#include "QuillonUI/Components/QNCard.h"
#include "QuillonUI/Footer/QNCapture.h"
#include "QuillonUI/Footer/QNSendState.h"

#include <QUrl>

#include <memory>

class QLabel;
class QLineEdit;

namespace QuillonUI {

class QNDimmableButton;
class QNConsentCheck;
class QNDisplay;
class QNFooterClient;
class QNStatusLine;

// The footer's newsletter or waitlist sign-up: an address, an explicit consent and the outcome.
// The client is shared so that a send outlives a card closed meanwhile.
class QNSubscribeCard : public QNCard {
    Q_OBJECT
public:
    QNSubscribeCard(const QString& product, QNCapture kind, std::shared_ptr<QNFooterClient> client,
        const QUrl& privacyUrl, QWidget* parent = nullptr);

    static QString headline(const QString& product, QNCapture kind);
    static QString lede(QNCapture kind);

    const QNSendState& state() const { return state_; }
    bool canSubscribe() const;

    QLineEdit* emailField() const { return email_; }
    QNDimmableButton* subscribeButton() const { return button_; }
    QNConsentCheck* consentCheck() const { return consent_; }
    QNStatusLine* statusLine() const { return status_; }
    // True while the field sits above a full-width button.
    bool isStacked() const;

private:
    bool addressAccepted() const;
    void refresh();
    void submit();
    void setState(const QNSendState& state);

    QNCapture kind_;
    std::shared_ptr<QNFooterClient> client_;
    QLineEdit* email_;
    QNDimmableButton* button_;
    QNConsentCheck* consent_;
    QNStatusLine* status_;
    QWidget* entryRow_;
    QNSendState state_;
};

} // namespace QuillonUI
