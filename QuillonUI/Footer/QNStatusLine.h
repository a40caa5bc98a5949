#pragma once

#include "QuillonUI/Footer/QNSendState.h"

#include <QLabel>

namespace QuillonUI {

// The outcome line under a form: nothing when idle, "Sending…" during a send, then the message.
// A new finished message is announced to assistive technologies.
class QNStatusLine : public QLabel {
    Q_OBJECT
public:
    explicit QNStatusLine(QNSendState state = {}, QWidget* parent = nullptr);

    const QNSendState& state() const { return state_; }
    void setState(const QNSendState& state);
    static QFont textFont(const QWidget* widget);

signals:
    // Sent with each announcement; the offscreen platform has no accessibility bridge to observe.
    void announced(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    void restyle();

    QNSendState state_;
};

} // namespace QuillonUI
