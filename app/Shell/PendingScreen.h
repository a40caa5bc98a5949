#pragma once

#include "app/Shell/ContextDoodleArt.h"

#include <QWidget>

class QVBoxLayout;

namespace Ferrowind {

// What a section shows until its own screen is part of the application: its screen header over an
// empty panel.
class PendingScreen : public QWidget {
    Q_OBJECT
public:
    PendingScreen(const QString& eyebrow, const QString& title, const QString& subtitle, ContextDoodleTopic art,
        bool hero = false, QWidget* parent = nullptr);

    // Places a control between the header and the panel (a section's mode picker, for one).
    void insertBelowHeader(QWidget* widget);

private:
    QVBoxLayout* layout_;
};

} // namespace Ferrowind
