#pragma once

#include "QuillonUI/Footer/QNCapture.h"
#include "QuillonUI/Footer/QNFeedbackForm.h"
#include "QuillonUI/Footer/QNStudioLink.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;

namespace QuillonUI {

class QNAskAI;

class QNFooterClient;
class QNHTTPTransport;
class QNStudioStrip;
class QNSubscribeCard;

// The kit's page footer for a product: sign-up card, product block with "Send feedback", the ask
// row, and the studio strip with the legal line. The application compiles it and never shows it.
class QNStudioFooter : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString product;
        QString url;
        std::optional<QString> summary;
        QUrl privacyUrl;
        std::optional<QString> projectKey;
        std::optional<QString> catalogId;
        QNCapture capture = QNCapture::newsletter;
        QList<QNStudioLink> studio;
        std::optional<QString> legal;
        QString screen;
        std::shared_ptr<QNHTTPTransport> transport;
    };

    explicit QNStudioFooter(Options options, QNUrlOpener opener = qnBrowserOpener(), QWidget* parent = nullptr);

    // The application's identifier for the client: its desktop file or application name, else "app".
    static QString appIdentifier();

    const std::shared_ptr<QNFooterClient>& client() const { return client_; }
    QNSubscribeCard* subscribeCard() const { return card_; }
    QAbstractButton* feedbackButton() const { return feedbackButton_; }
    QNAskAI* askAI() const { return ask_; }
    QNStudioStrip* strip() const { return strip_; }
    // The children of the footer's column, in order.
    QList<QWidget*> blocks() const;
    bool isShowingFeedback() const { return !sheet_.isNull(); }
    QDialog* feedbackSheet() const { return sheet_; }
    QNFeedbackForm* feedbackForm() const { return form_; }

    void showFeedback();

private:
    Options options_;
    std::shared_ptr<QNFooterClient> client_;
    QNSubscribeCard* card_ = nullptr;
    QAbstractButton* feedbackButton_ = nullptr;
    QNAskAI* ask_ = nullptr;
    QNStudioStrip* strip_ = nullptr;
    QPointer<QDialog> sheet_;
    QPointer<QNFeedbackForm> form_;
};

} // namespace QuillonUI
