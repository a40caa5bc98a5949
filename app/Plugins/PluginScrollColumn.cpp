#include "app/Plugins/PluginScrollColumn.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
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
        if (watched == content_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
            fit();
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
};

} // namespace

void keepNaturalHeight(QScrollArea* area)
{
    if (QWidget* content = area->widget())
        new NaturalHeight(content);
}

} // namespace Ferrowind::PluginScrollColumn
