#pragma once

#include "app/Shell/ContextDoodleArt.h"

#include <QWidget>

namespace Ferrowind {

// What a section shows until its own screen is part of the application: its screen header over an
// empty panel.
class PendingScreen : public QWidget {
    Q_OBJECT
public:
    PendingScreen(const QString& eyebrow, const QString& title, const QString& subtitle, ContextDoodleTopic art,
        bool hero = false, QWidget* parent = nullptr);
};

} // namespace Ferrowind
