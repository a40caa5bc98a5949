#pragma once

#include <QWidget>

namespace Ferrowind {

class ContentUnavailableView;

// Where a screen shows that nothing matches: the notice, 60 points below what comes
// before it, or nothing (and no room) when there are results. The notice is replaced only when
// its title changes.
class EmptyNoticeSlot : public QWidget {
    Q_OBJECT
public:
    explicit EmptyNoticeSlot(QWidget* parent = nullptr);

    void showNotice(const QString& title, const QString& symbol, const QString& description);
    void clear();
    ContentUnavailableView* notice() const { return notice_; }

private:
    void removeNotice();

    ContentUnavailableView* notice_ = nullptr;
};

} // namespace Ferrowind
