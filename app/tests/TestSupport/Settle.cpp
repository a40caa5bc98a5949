#include "app/tests/TestSupport/Settle.h"

#include <QCoreApplication>
#include <QEvent>

namespace Ferrowind::Testing {

void settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace Ferrowind::Testing
