/*
 * Turns platform symbol names into tinted pixmaps, icons and a small widget. A request passes
 * through three stages: the name table gives a Lucide name, svgSource() reads that icon's SVG from
 * the resources, and pixmap() colours and rasterises it. Both the SVG sources and the finished
 * pixmaps are cached in function-local statics shared by the whole process. icon(), SymbolView and
 * the kit's provider all go through pixmap(), so they share its cache and its handling of unknown
 * names, which is to yield a null result rather than a placeholder.
 */
#include "app/Shell/SymbolIcon.h"

#include "QuillonUI/Components/QNSymbols.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <utility>

// In a static build nothing else references the icons' resource object, so load it here.
static void loadIconResources()
{
    // A function-local static runs its initialiser once, so later calls cost only a check.
    static const bool loaded = [] {
        // The macro declares a function that must be found at global scope, so this helper has to
        // stay outside the Ferrowind namespace.
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(loaded);
}

namespace Ferrowind {

namespace {

// Platform symbol name → Lucide icon. Lucide draws outlines only, so a ".fill" symbol maps to the
// same outline as its plain form.
const QHash<QString, QString>& table()
{
    // Built on first use and read-only afterwards. Several symbols may share one Lucide name, for
    // example "folder" and "folder.fill", and then share its cached source and pixmaps too.
    static const QHash<QString, QString> map {
        {QStringLiteral("arrow.clockwise"), QStringLiteral("rotate-cw")},
        {QStringLiteral("arrow.down"), QStringLiteral("arrow-down")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("refresh-cw")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("corner-down-right")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up")},
        {QStringLiteral("arrow.up.forward.square"), QStringLiteral("square-arrow-out-up-right")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("arrow-up-right")},
        {QStringLiteral("books.vertical"), QStringLiteral("library")},
        {QStringLiteral("brain.head.profile"), QStringLiteral("brain")},
        {QStringLiteral("bubble.left"), QStringLiteral("message-square")},
        {QStringLiteral("chart.bar.xaxis"), QStringLiteral("chart-column")},
        {QStringLiteral("checklist"), QStringLiteral("list-checks")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("circle-check")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("badge-check")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("badge-check")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("square-check")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.up"), QStringLiteral("chevron-up")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("chevrons-up-down")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("cpu"), QStringLiteral("cpu")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("file-search")},
        {QStringLiteral("exclamationmark.magnifyingglass"), QStringLiteral("search-alert")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("triangle-alert")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("triangle-alert")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-plus")},
        {QStringLiteral("folder.badge.questionmark"), QStringLiteral("folder-search")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("info.circle"), QStringLiteral("info")},
        {QStringLiteral("line.3.horizontal.decrease.circle.fill"), QStringLiteral("list-filter")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("lock.shield"), QStringLiteral("shield-check")},
        {QStringLiteral("paperplane"), QStringLiteral("send")},
        {QStringLiteral("person.crop.square.filled.and.at.rectangle"), QStringLiteral("square-user")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("puzzlepiece.extension"), QStringLiteral("puzzle")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("circle-question-mark")},
        {QStringLiteral("questionmark.folder"), QStringLiteral("folder-search")},
        {QStringLiteral("ruler"), QStringLiteral("ruler")},
        {QStringLiteral("scissors"), QStringLiteral("scissors")},
        {QStringLiteral("scope"), QStringLiteral("crosshair")},
        {QStringLiteral("server.rack"), QStringLiteral("server")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("package")},
        {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("search-sparkles")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("sparkles.square.fill"), QStringLiteral("sparkles")},
        {QStringLiteral("square"), QStringLiteral("square")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("layout-grid")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("layers")},
        {QStringLiteral("square.stack.3d.up.slash"), QStringLiteral("layers-minus")},
        {QStringLiteral("star"), QStringLiteral("star")},
        {QStringLiteral("star.fill"), QStringLiteral("star")},
        {QStringLiteral("text.book.closed.fill"), QStringLiteral("book-text")},
        {QStringLiteral("tray.full"), QStringLiteral("inbox")},
        {QStringLiteral("waveform.path.ecg"), QStringLiteral("activity")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("octagon-x")},
    };
    return map;
}

// Keyed by Lucide name, so it holds at most one source per entry of the table.
QByteArray svgSource(const QString& lucide)
{
    // A file that can't be opened is stored as an empty array, so a missing icon is looked up once
    // and not again at every paint. The result is returned by value, which lets pixmap() edit its
    // copy without touching the cached source.
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(lucide);
    if (it == cache.end()) {
        loadIconResources();
        QFile file(QStringLiteral(":/icons/%1.svg").arg(lucide));
        it = cache.insert(lucide, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return it.value();
}

// Everything that changes the drawn pixels or their layout size must be part of this key,
// otherwise one request would be answered with another's pixmap.
struct PixmapKey {
    QString lucide;
    // The 64-bit form includes alpha, so two colours that differ only in opacity get separate
    // entries.
    QRgba64 color;
    int size;
    // Kept apart from size because 16 at ratio 2.0 and 32 at ratio 1.0 both come to 32 pixels, yet
    // the pixmaps carry different ratios and are laid out at different sizes.
    qreal devicePixelRatio;

    friend bool operator==(const PixmapKey&, const PixmapKey&) = default;
};

// Must cover only fields that operator== compares, so that equal keys hash equally. It sits beside
// the type so that QCache finds it by argument-dependent lookup.
size_t qHash(const PixmapKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.lucide, quint64(key.color), key.size, key.devicePixelRatio);
}

// Painting happens on the GUI thread only, as QPixmap requires, so the cache needs no lock.
QCache<PixmapKey, QPixmap>& pixmapCache()
{
    // The limit is in bytes because pixmap() passes each entry's byte count as its cost; the two
    // units have to stay the same.
    static QCache<PixmapKey, QPixmap> cache(SymbolIcon::pixmapCacheLimit);
    return cache;
}

} // namespace

QString SymbolIcon::lucideName(const QString& symbol)
{
    // value() yields an empty string for a name not in the table, which pixmap() takes as "nothing
    // to draw".
    return table().value(symbol);
}

QStringList SymbolIcon::symbols()
{
    // QHash returns its keys in no particular order, so they are sorted to give callers a stable
    // list.
    QStringList names = table().keys();
    names.sort();
    return names;
}

QPixmap SymbolIcon::pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    const QString lucide = lucideName(symbol);
    // Stops before the cache is touched, so unknown names and non-positive sizes leave no entries
    // behind.
    if (lucide.isEmpty() || size <= 0)
        return {};
    const PixmapKey key {lucide, color.rgba64(), size, devicePixelRatio};
    // object() also marks the entry as recently used. The cache owns the pointed-to pixmap and may
    // delete it at a later insert, so a copy is returned and not the pointer.
    if (const QPixmap* kept = pixmapCache().object(key))
        return *kept;

    QByteArray source = svgSource(lucide);
    if (source.isEmpty())
        return {};
    // The name() form "#rrggbb" carries no alpha, so opacity is applied separately through the
    // painter below. Without that step a translucent colour would come out solid.
    source.replace("currentColor", color.name(QColor::HexRgb).toUtf8());
    QSvgRenderer renderer(source);
    // Device pixels, rounded to the nearest whole number: 14 at ratio 1.5 gives 21, and 13 at 1.25
    // gives 16.25 and so 16.
    const int pixels = qRound(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the outline covers only some of them.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved from; a painter must not be
        // active on an image that is handed away.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    // Makes the pixmap lay out at its logical size: 32 pixels at ratio 2.0 occupy 16 units.
    result.setDevicePixelRatio(devicePixelRatio);
    // A pixmap larger than the whole cache is drawn but not kept.
    const qsizetype bytes = qsizetype(pixels) * pixels * 4;
    // QCache takes ownership of the new object and deletes it at once when its cost exceeds the
    // limit, so the returned value has to be the separate `result`. A 16-unit icon at ratio 2.0
    // costs 32 × 32 × 4 = 4096 bytes, so 1024 of them fill the cache.
    pixmapCache().insert(key, new QPixmap(result), bytes);
    return result;
}

qsizetype SymbolIcon::pixmapCacheCost()
{
    return pixmapCache().totalCost();
}

QIcon SymbolIcon::icon(const QString& symbol, const QColor& color)
{
    QIcon result;
    // Drawn at twice each size, from 24 to 64 pixels, so the icon has detail for high-density
    // screens. The first null pixmap ends the loop, so an unknown name gives a null QIcon.
    for (int size : {12, 14, 16, 18, 24, 32}) {
        const QPixmap image = pixmap(symbol, color, size, 2.0);
        if (image.isNull())
            return {};
        // Giving the same pixmap to all four modes keeps the style from deriving its own greyed or
        // highlighted variant.
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
            result.addPixmap(image, mode);
    }
    return result;
}

void SymbolIcon::installForKit()
{
    // A function pointer doesn't carry default arguments, so the pixel ratio has to be supplied to
    // the provider explicitly.
    QuillonUI::QNSymbols::setProvider(&SymbolIcon::pixmap);
}

SymbolView::SymbolView(const QString& symbol, const QColor& color, int size, QWidget* parent)
    : QWidget(parent)
    , symbol_(symbol)
    , color_(color)
    , size_(size)
{
    // Clicks fall through to the widget beneath, so a symbol placed on a button doesn't block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Gives the widget its proper size even where no layout manages it.
    resize(sizeHint());
}

void SymbolView::setSymbol(const QString& symbol)
{
    if (symbol_ == symbol)
        return;
    symbol_ = symbol;
    // A repaint is enough here, as the size hint doesn't depend on the symbol.
    update();
}

void SymbolView::setColor(const QColor& color)
{
    if (color_ == color)
        return;
    color_ = color;
    update();
}

void SymbolView::setFrameWidth(int width)
{
    frameWidth_ = width;
    resize(sizeHint());
    // Unlike a new symbol or colour, this changes the size hint, so the parent layout has to be
    // told to ask for it again.
    updateGeometry();
}

QSize SymbolView::sizeHint() const
{
    // The frame can only widen the widget: size 14 with frame 20 gives 20 × 14, while frame 10
    // leaves 14 × 14.
    return {std::max(size_, frameWidth_), size_};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    // Asked for at each paint with the current pixel ratio, so a move to a screen with another
    // ratio gets a matching pixmap; repeated paints are normally answered from the cache.
    const QPixmap image = SymbolIcon::pixmap(symbol_, color_, size_, devicePixelRatioF());
    if (image.isNull())
        return;
    QPainter painter(this);
    // Centres by logical size, not by pixmap pixels: width 20 and size 14 give an x of 3.
    const QPoint origin((width() - size_) / 2, (height() - size_) / 2);
    painter.drawPixmap(origin, image);
}

} // namespace Ferrowind

#include "moc_SymbolIcon.cpp"
