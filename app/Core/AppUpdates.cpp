#include "app/Core/AppUpdates.h"

#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/FerrowindModel.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace Ferrowind {

bool AppUpdates::applicationIsIdle(const FerrowindModel* model)
{
    if (!model || model->activeWorkDescription())
        return false;
    if (ContextUpdateActivity::operations != 0)
        return false;
    if (QApplication::activeModalWidget())
        return false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowModality() != Qt::NonModal)
            return false;
    }
    return true;
}

void AppUpdates::start(FerrowindModel* observed, std::chrono::milliseconds activity)
{
    if (isStarted())
        return;
    model = observed;
    stream = new FerrowindIdleStream(this);
    timer = new QTimer(this);
    timer->setInterval(activity);
    connect(timer, &QTimer::timeout, this, [this] { stream->send(applicationIsIdle(model)); });

    // A busy answer given to the updater or the menu is sent into the stream too, so the next idle
    // answer from the timer is a change and resumes what was held back.
    auto gateIdle = [this] {
        const bool idle = applicationIsIdle(model);
        if (!idle)
            stream->send(false);
        return idle;
    };
    FerrowindAppUpdates::start(stream, gateIdle);
    timer->start();
}

} // namespace Ferrowind
