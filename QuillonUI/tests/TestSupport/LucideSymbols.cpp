/*
 * Registers a callback with QNSymbols that turns a symbol name into a pixmap: the name is mapped
 * to an icon file, the SVG text is recoloured, and the result is drawn at the requested size and
 * pixel ratio. A symbol without a mapping or a readable file yields a null pixmap.
 */
#include "QuillonUI/tests/TestSupport/LucideSymbols.h"

#include "QuillonUI/Components/QNSymbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace QuillonUI::Testing {

void installLucideSymbols()
{
    QNSymbols::setProvider([](const QString& symbol, const QColor& color, int size, qreal ratio) -> QPixmap {
        static const QHash<QString, QString> names {{QStringLiteral("photo"), QStringLiteral("image")},
            {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
            {QStringLiteral("arrow.up.right"), QStringLiteral("arrow-up-right")},
            {QStringLiteral("xmark"), QStringLiteral("x")}, {QStringLiteral("square"), QStringLiteral("square")},
            {QStringLiteral("checkmark.square.fill"), QStringLiteral("square-check")}};
        QFile file(qEnvironmentVariable("FERROWIND_TOOLS_DIR") + QStringLiteral("/lucide-static/icons/")
            + names.value(symbol) + QStringLiteral(".svg"));
        if (!names.contains(symbol) || !file.open(QIODevice::ReadOnly))
            return {};
        QByteArray svg = file.readAll();
        // name() gives "#rrggbb", so an alpha value in the colour is not carried into the icon.
        svg.replace("currentColor", color.name().toLatin1());
        QSvgRenderer renderer(svg);
        // Size 16 at ratio 2 gives 32 × 32 device pixels, while the painter below still works in
        // 16 × 16 logical units.
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, size, size));
        return pixmap;
    });
}

} // namespace QuillonUI::Testing
