#include "app/Shell/ShellStyle.h"

#include "app/Shell/FerrowindTheme.h"

#include <QFontDatabase>

namespace Ferrowind {

QString shellStyleSheet()
{
    const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
        "QScrollBar::handle { background: rgba(107, 201, 158, 0.35); border-radius: 3px; }"
        "QScrollBar::handle:hover { background: rgba(107, 201, 158, 0.6); }"
        "QScrollBar::handle:vertical { min-height: 24px; }"
        "QScrollBar::handle:horizontal { min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
        "QAbstractScrollArea::corner { background: transparent; }"
        "QMenu { background: rgb(14, 19, 17); border: 1px solid rgba(107, 201, 158, 0.2);"
        " border-radius: 8px; padding: 4px; color: white; }"
        "QMenu::item { padding: 5px 14px 5px 26px; border-radius: 5px; }"
        "QMenu::item:selected { background: rgba(107, 201, 158, 0.18); }"
        "QMenu::icon { padding-left: 6px; }"
        ".QPushButton { background: black; color: rgb(107, 201, 158);"
        " border: 1px solid rgba(107, 201, 158, 0.35); border-radius: 7px; padding: 7px 11px;"
        " font-family: \"%1\"; font-size: 13px; font-weight: 500; }"
        ".QPushButton:pressed { color: rgba(107, 201, 158, 0.7); border-color: rgba(107, 201, 158, 0.25); }"
        ".QPushButton:disabled { color: rgba(107, 201, 158, 0.4); border-color: rgba(107, 201, 158, 0.14); }"
        // The keyboard focus: the blue ring the drawn controls use, one point wider and as big.
        ".QPushButton:focus { border: 2px solid %5; padding: 6px 10px; }"
        "QComboBox:focus { border: 2px solid %5; border-radius: 4px; }"
        // The desktop style draws an empty box nearly black on black: outline it in the muted ink,
        // fill it in mint when checked, and ring it in blue while it has the focus.
        "QCheckBox::indicator { width: 13px; height: 13px; border-radius: 3px; border: 1px solid %2;"
        " background: %3; }"
        "QCheckBox::indicator:checked { border-color: %4; background: %4; }"
        "QCheckBox::indicator:focus { border: 2px solid %5; }")
        .arg(family, FerrowindTheme::muted().name(), FerrowindTheme::raised().name(), FerrowindTheme::mint().name(),
            FerrowindTheme::blue().name());
}

} // namespace Ferrowind
