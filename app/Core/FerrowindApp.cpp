#include "app/Core/FerrowindApp.h"

#include "QuillonUI/Components/QNFonts.h"

#include <QApplication>
#include <QMainWindow>

namespace Ferrowind {

int runFerrowind(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrowind"));
    QuillonUI::QNFonts::registerFonts();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ferrowind"));
    window.setMinimumSize(960, 640);
    window.resize(1180, 740);
    window.show();
    return QApplication::exec();
}

} // namespace Ferrowind
