#pragma once

#include <QString>

namespace QuillonUI {

// Where a form's send stands. Two finished sends are equal when their messages are.
struct QNSendState {
    enum class Kind { idle, sending, done };
    Kind kind = Kind::idle;
    QString text; // the message of a finished send; empty otherwise

    static QNSendState idle() { return {}; }
    static QNSendState sending() { return {Kind::sending, {}}; }
    static QNSendState done(const QString& message) { return {Kind::done, message}; }

    friend bool operator==(const QNSendState&, const QNSendState&) = default;
};

} // namespace QuillonUI
