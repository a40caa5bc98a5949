#pragma once

#include "QuillonUI/Footer/QNFeedbackDraft.h"
#include "QuillonUI/Footer/QNSendState.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace QuillonUI {

class QNConsentCheck;
class QNDimmableButton;
class QNFooterClient;
class QNScreenshotChip;
class QNStatusLine;

// The "Send feedback" sheet: type, summary, details, one screenshot, consent and an optional
// address, sent through the footer's shared client. It stays open after a send.
class QNFeedbackForm : public QWidget {
    Q_OBJECT
public:
    // Asks the user for an image file; none when cancelled.
    using FileChooser = std::function<std::optional<QString>(QWidget* parent)>;

    QNFeedbackForm(const QString& product, const QString& screen, std::shared_ptr<QNFooterClient> client,
        const QUrl& privacyUrl, std::function<void()> close, QWidget* parent = nullptr);

    // The largest screenshot the form attaches.
    static constexpr qint64 screenshotLimit = 10 * 1024 * 1024;

    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    // Attaches the regular file at `path` (no links, FIFOs or devices, at most screenshotLimit bytes),
    // replacing an earlier one; anything else changes nothing. True when attached.
    bool attachScreenshot(const QString& path);

    const QNFeedbackDraft& draft() const { return draft_; }
    const QNSendState& state() const { return state_; }
    bool isConsentGiven() const;
    std::optional<QString> screenshotName() const { return screenshotName_; }
    bool canSend() const;

    QAbstractButton* typeButton(QNFeedbackType type) const;
    QLineEdit* summaryField() const { return summary_; }
    QPlainTextEdit* detailsField() const { return details_; }
    QLineEdit* emailField() const { return email_; }
    QNScreenshotChip* screenshotChip() const { return chip_; }
    QAbstractButton* removeButton() const { return remove_; }
    QAbstractButton* closeButton() const { return closeButton_; }
    QNConsentCheck* consentCheck() const { return consent_; }
    QNDimmableButton* sendButton() const { return send_; }
    QNStatusLine* statusLine() const { return status_; }

protected:
    bool event(QEvent* event) override;

private:
    void chooseScreenshot();
    void clearScreenshot();
    void readFields();
    void refresh();
    void setState(const QNSendState& state);
    void submit();
    void resetDraft();

    QString product_;
    QString screen_;
    std::shared_ptr<QNFooterClient> client_;
    std::function<void()> close_;
    FileChooser chooser_;
    QNFeedbackDraft draft_;
    QNSendState state_;
    std::optional<QString> screenshotName_;

    QScrollArea* scroll_ = nullptr;
    QButtonGroup* types_;
    QLineEdit* summary_;
    QPlainTextEdit* details_;
    QLineEdit* email_;
    QNScreenshotChip* chip_;
    QAbstractButton* remove_;
    QAbstractButton* closeButton_;
    QNConsentCheck* consent_;
    QNDimmableButton* send_;
    QNStatusLine* status_;
};

} // namespace QuillonUI
