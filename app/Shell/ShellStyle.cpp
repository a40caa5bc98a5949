#include "app/Shell/ShellStyle.h"

namespace Ferrowind {

QString shellScrollBarStyleSheet()
{
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
                          "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
                          "QScrollBar::handle { background: rgba(107, 201, 158, 0.35); border-radius: 3px; }"
                          "QScrollBar::handle:hover { background: rgba(107, 201, 158, 0.6); }"
                          "QScrollBar::handle:vertical { min-height: 24px; }"
                          "QScrollBar::handle:horizontal { min-width: 24px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
                          "QAbstractScrollArea::corner { background: transparent; }");
}

} // namespace Ferrowind
