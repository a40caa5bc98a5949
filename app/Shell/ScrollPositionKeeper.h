#pragma once

#include <QObject>

class QScrollBar;

namespace Ferrowind {

// Keeps a screen's scroll position across rebuilds of its content. A rebuild can leave the content
// shorter for a moment (rows leave at once, their replacements are laid out later), and the scroll
// bar then clamps its value; the keeper remembers the position the user was at and returns to it as
// soon as the content is tall enough again. Any other change of the position (the user scrolling,
// a page change scrolling to the list) becomes the remembered one.
class ScrollPositionKeeper : public QObject {
    Q_OBJECT
public:
    // Watches `bar`; the keeper is a child of it.
    explicit ScrollPositionKeeper(QScrollBar* bar);

    int wanted() const { return wanted_; }

private:
    void rangeChanged(int minimum, int maximum);
    void valueChanged(int value);

    QScrollBar* bar_;
    int wanted_ = 0;
    bool restoring_ = false;
};

} // namespace Ferrowind
