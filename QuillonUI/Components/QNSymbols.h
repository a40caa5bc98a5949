#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include <functional>

namespace QuillonUI {

// Kit views name their symbols by the platform symbol names ("gauge", "chart.bar"). The application
// decides how a name is drawn by installing a provider; without one the desktop icon theme's icon of
// that name is used, tinted, and an unknown name draws nothing.
class QNSymbols {
public:
    using Provider
        = std::function<QPixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio)>;

    QNSymbols() = delete;

    static void setProvider(Provider provider);
    // The symbol at `size` × `size` device-independent pixels in `color`; null when unknown.
    static QPixmap pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio = 1.0);
};

} // namespace QuillonUI
