#pragma once

#include <QPointer>
#include <QWidget>

class QWindow;

namespace Ferrowind {

// What a screen's place on the desktop says about reading by itself. "Application hidden" has no
// Linux meaning and stays false; `exposed` stands in for the window not being fully covered.
struct SessionTimeWindowFacts {
    bool inWindow = false;
    bool applicationHidden = false;
    bool windowVisible = false;
    bool minimized = false;
    bool exposed = false;

    friend bool operator==(const SessionTimeWindowFacts&, const SessionTimeWindowFacts&) = default;
};

// A zero-size probe that a screen creates once and keeps: it tells whether the screen is really on
// view, so timers that read by themselves (allowance checks, session-time reads) pause while the
// screen is hidden, its window minimised or covered, or before it is placed in a window at all.
class SessionTimeVisibility : public QWidget {
    Q_OBJECT
public:
    explicit SessionTimeVisibility(QWidget* parent = nullptr);

    // True when the probe sits shown in a window that is visible, not minimised and exposed.
    bool allowsAutomaticRead() const;
    SessionTimeWindowFacts windowFacts() const;
    static bool allowsAutomaticRead(const SessionTimeWindowFacts& facts);

signals:
    // Fires when allowsAutomaticRead() turns, with its new value.
    void allowsAutomaticReadChanged(bool allows);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void reevaluate();
    void reevaluateSoon();

    QPointer<QWidget> watchedWidget_;
    QPointer<QWindow> watchedWindow_;
    QMetaObject::Connection visibilityConnection_;
    bool lastAllows_ = false;
};

// Places a screen's probe into the screen's widget tree as a zero-size background child, so the
// probe follows the screen into (and out of) its window.
class SessionTimeWindowReader : public QWidget {
    Q_OBJECT
public:
    SessionTimeWindowReader(SessionTimeVisibility* view, QWidget* host);

    SessionTimeVisibility* view() const { return view_; }

private:
    SessionTimeVisibility* view_;
};

} // namespace Ferrowind
