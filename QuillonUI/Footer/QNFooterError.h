#pragma once

#include <QString>

namespace QuillonUI {

// Outcome of a send that did not fail: the platform took it, or no key is known and nothing was sent.
enum class QNFooterResult { sent, preview };

// The failures the footer client reports.
struct QNFooterError {
    enum class Kind {
        http, // status outside 200–299, or 0 when the answer was not an HTTP response
        consentRequired,
        invalidInput,
        unreachable, // obtaining the project key failed
        transport, // the transport's own failure, passed on with its message
    };

    Kind kind = Kind::unreachable;
    int status = 0;
    QString detail;

    static QNFooterError http(int status) { return {Kind::http, status, {}}; }
    static QNFooterError consentRequired() { return {Kind::consentRequired, 0, {}}; }
    static QNFooterError invalidInput() { return {Kind::invalidInput, 0, {}}; }
    static QNFooterError unreachable() { return {Kind::unreachable, 0, {}}; }
    static QNFooterError transport(QString message) { return {Kind::transport, 0, std::move(message)}; }

    friend bool operator==(const QNFooterError&, const QNFooterError&) = default;
};

} // namespace QuillonUI
