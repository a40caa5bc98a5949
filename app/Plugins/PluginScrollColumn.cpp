/*
 * Keeps the minimum height of a scroll area's content equal to what its layout needs at the
 * current width. An event filter on the content measures again on layout requests, resizes and
 * shows, at once and then once more from a zero timer.
 */
#include "app/Plugins/PluginScrollColumn.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace Ferrowind::PluginScrollColumn {

namespace {

class NaturalHeight : public QObject {
public:
    explicit NaturalHeight(QWidget* content)
        : QObject(content)
        , content_(content)
    {
        content->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (watched == content_ && (type == QEvent::LayoutRequest || type == QEvent::Resize || type == QEvent::Show)) {
            fit();
            // Nested rows settle once the pending layout requests have run: look again then.
            if (!pending_) {
                // Further events before the timer fires find the flag set, so a burst shares one
                // later measurement.
                pending_ = true;
                QTimer::singleShot(0, this, [this] {
                    pending_ = false;
                    fit();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        QLayout* column = content_->layout();
        if (!column)
            return;
        const int width = content_->width();
        const int needed
            = column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height();
        // The same value again posts nothing, so this settles.
        if (content_->minimumHeight() != needed)
            content_->setMinimumHeight(needed);
    }

    QWidget* content_;
    bool pending_ = false;
};

} // namespace

// The content must already be set, otherwise nothing happens. The watcher is a child of the
// content and is deleted with it.
void keepNaturalHeight(QScrollArea* area)
{
    if (QWidget* content = area->widget())
        new NaturalHeight(content);
}

} // namespace Ferrowind::PluginScrollColumn
