#pragma once

#include "QuillonUI/Footer/QNHTTPTransport.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>

#include <memory>

namespace QuillonUI {

// The footer's transport on QNetworkAccessManager: https only, TLS checks on, redirects only within
// the same origin (at most three), no cookies, bodies capped, every request ended at its time-out.
// Each transport owns its manager, so connections verified under one trust setting are never reused
// under another.
class QNNetworkTransport : public QNHTTPTransport {
public:
    // `extraAuthorities` are trusted besides the system's certificate authorities.
    explicit QNNetworkTransport(QList<QSslCertificate> extraAuthorities = {});
    ~QNNetworkTransport() override;

    void send(const QNHTTPRequest& request, std::function<void(QNHTTPResult)> done) override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
    QList<QSslCertificate> extraAuthorities_;
};

} // namespace QuillonUI
