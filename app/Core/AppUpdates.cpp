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
    if (ContextUpdateActivity::operations() != 0)
        return false;
    if (QApplication::activeModalWidget())
        return false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowModality() != Qt::NonModal)
            return false;
    }
    return true;
}

void AppUpdates::start(FerrowindModel* observed, std::optional<std::chrono::milliseconds> activity)
{
    if (isStarted())
        return;
    model_ = observed;
    stream_ = new FerrowindIdleStream(this);

    // A busy answer given to the updater or the menu is sent into the stream too, so the next idle
    // answer from the publisher is a change and resumes what was held back.
    auto gateIdle = [this] {
        const bool idle = applicationIsIdle(model_);
        if (!idle)
            stream_->send(false);
        return idle;
    };
    FerrowindAppUpdates::start(stream_, gateIdle);
    if (activity) {
        timer_ = new QTimer(this);
        timer_->setInterval(*activity);
        connect(timer_, &QTimer::timeout, this, &AppUpdates::publishActivity);
        timer_->start();
    }
}

void AppUpdates::publishActivity()
{
    if (stream_)
        stream_->send(applicationIsIdle(model_));
}

} // namespace Ferrowind

#include "moc_AppUpdates.cpp"
