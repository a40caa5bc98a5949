#pragma once

#include "QuillonUI/Footer/QNCapture.h"
#include "QuillonUI/Footer/QNFeedbackDraft.h"
#include "QuillonUI/Footer/QNFooterError.h"
#include "QuillonUI/Footer/QNHTTPTransport.h"

#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace QuillonUI {

using QNFooterOutcome = std::expected<QNFooterResult, QNFooterError>;
using QNKeyOutcome = std::expected<std::optional<QString>, QNFooterError>;

// Sends newsletter and waitlist sign-ups and feedback to the Quillon platform. Without a project key
// or a catalog id that yields one, a send touches no network and reports `preview`.
//
// Operations run on the caller's thread and report through their completion, always later from the
// event loop. Concurrent sends share one key look-up; a found key is kept for the client's life.
class QNFooterClient {
public:
    // Without a transport the client uses a QNNetworkTransport trusting the system's authorities.
    QNFooterClient(std::optional<QString> projectKey, std::optional<QString> catalogId,
        std::shared_ptr<QNHTTPTransport> transport, QString appIdentifier, QString clientVersion);
    ~QNFooterClient();
    QNFooterClient(const QNFooterClient&) = delete;
    QNFooterClient& operator=(const QNFooterClient&) = delete;

    const QString& appIdentifier() const { return appIdentifier_; }
    const QString& clientVersion() const { return clientVersion_; }

    void projectKeyForSend(std::function<void(QNKeyOutcome)> done);
    void subscribe(const QString& email, QNCapture kind, bool consent, std::function<void(QNFooterOutcome)> done);
    void sendFeedback(const QNFeedbackDraft& draft, const QString& screen, const QString& title, bool consent,
        std::function<void(QNFooterOutcome)> done);

    // The platform's API origin and privacy page, fixed when the kit is built.
    static QUrl api();
    static QUrl privacyURL();

    static bool isEmail(const QString& text);
    // "short (build)", one of them, or "unknown", from the CFBundle… keys of `Info.json` in `folder`.
    static QString bundleVersion(const QString& folder);
    static QString pageURL(const QString& app, const QString& screen);
    struct ImageType {
        QString fileEnding;
        QString mediaType;
        friend bool operator==(const ImageType&, const ImageType&) = default;
    };
    static ImageType imageType(const QByteArray& bytes);
    static std::optional<QNHTTPRequest> captureConfigRequest(const QString& catalogId);
    static QNHTTPRequest subscriptionRequest(const QString& key, const QString& email, QNCapture kind);
    static QNHTTPRequest feedbackRequest(const QString& key, const QNFeedbackDraft& draft, const QString& pageURL,
        const QString& pageTitle, const QString& clientVersion, const QString& boundary);
    // A usable key: trimmed of spaces and tabs, not empty, and free of control characters (it goes
    // into a header).
    static std::optional<QString> usableKey(const QString& text);

private:
    struct LookUp;
    struct Shared;

    std::optional<QString> projectKey_;
    std::optional<QString> catalogId_;
    std::shared_ptr<QNHTTPTransport> transport_;
    QString appIdentifier_;
    QString clientVersion_;
    std::shared_ptr<Shared> shared_;
};

} // namespace QuillonUI
