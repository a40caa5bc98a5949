#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace Ferrowind {

// The screens name their icons by the platform symbol names ("chevron.left"); this table draws each
// with a Lucide outline icon from the application's resources, stroked in the colour asked for.
namespace SymbolIcon {

// The Lucide file name (without ".svg") that stands in for a symbol name; empty when unknown.
QString lucideName(const QString& symbol);

// Every symbol name the table knows.
QStringList symbols();

// The symbol drawn at `size` × `size` device-independent pixels; a null pixmap for unknown names.
// Drawn pixmaps are kept by symbol, colour, size and pixel ratio, up to pixmapCacheLimit bytes; the
// least recently used go first, so sizes, colours and screens that come and go cannot grow it.
QPixmap pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// Room for a few thousand small icons; one large icon at a 2× ratio takes 16 KB.
inline constexpr qsizetype pixmapCacheLimit = 4 * 1024 * 1024;
// Bytes the kept pixmaps take now.
qsizetype pixmapCacheCost();

// An icon for buttons and menus, drawn in `color` in every mode (disabled buttons dim themselves).
QIcon icon(const QString& symbol, const QColor& color);

// Makes this table the one the kit's views draw their symbols with.
void installForKit();

} // namespace SymbolIcon

// A symbol as a widget: a fixed square of `size`, centred in `frameWidth` when that is wider.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, const QColor& color, int size, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setColor(const QColor& color);
    void setFrameWidth(int width);

    QString symbol() const { return symbol_; }
    QColor color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor color_;
    int size_;
    int frameWidth_ = 0;
};

} // namespace Ferrowind
