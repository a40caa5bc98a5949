// Writes the application icon for the desktop: the skills cell of the page art as SVG (the sheet's
// own drawing with its view box narrowed to the cell) and as a 256-pixel PNG drawn by the code that
// draws the window icon. Run at build time: ferrowind-icon-export ICON.svg ICON.png
#include "app/Shell/ContextDoodleArt.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool save(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The sheet's root element with its size and view box set to the skills cell.
QByteArray cellSVG(QByteArray sheet)
{
    const QRectF box = QSvgRenderer(sheet).viewBoxF();
    const QRectF cell = Ferrowind::ContextDoodleArt::cellRect(Ferrowind::ContextDoodleTopic::skills, box.size())
                            .translated(box.topLeft());
    const qsizetype rootEnd = sheet.indexOf('>', sheet.indexOf("<svg"));
    if (box.isEmpty() || rootEnd < 0)
        return {};
    QString root = QString::fromUtf8(sheet.first(rootEnd));
    root.replace(QRegularExpression(QStringLiteral(R"(\s(width|height|viewBox)="[^"]*")")), QString());
    root += QStringLiteral(R"( width="%1" height="%2" viewBox="%3 %4 %1 %2")")
                .arg(cell.width())
                .arg(cell.height())
                .arg(cell.x())
                .arg(cell.y());
    return root.toUtf8() + sheet.sliced(rootEnd);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: ferrowind-icon-export ICON.svg ICON.png\n", stderr);
        return 2;
    }
    // Loads the art resource, which the SVG is cut from.
    const auto icon = Ferrowind::ContextDoodleArt::appIcon();
    QFile sheet(QStringLiteral(":/art/PageDoodles.svg"));
    if (!icon || !sheet.open(QIODevice::ReadOnly)) {
        std::fputs("ferrowind-icon-export: the page art is missing\n", stderr);
        return 1;
    }
    const QByteArray svg = cellSVG(sheet.readAll());
    const QImage png = icon->scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray pngBytes;
    {
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
    }
    if (svg.isEmpty() || pngBytes.isEmpty() || !save(QString::fromLocal8Bit(argv[1]), svg)
        || !save(QString::fromLocal8Bit(argv[2]), pngBytes)) {
        std::fputs("ferrowind-icon-export: could not write the icon\n", stderr);
        return 1;
    }
    return 0;
}
