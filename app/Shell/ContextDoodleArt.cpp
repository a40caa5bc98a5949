/*
 * Turns compiled-in SVG drawings into images and paints them. ContextArtLoader::image() rasterises
 * one drawing; sheet() and hero() each keep their result in a function static, so the load happens
 * at first use and lasts for the process, a failed one included. A topic's number picks its cell
 * through cellRect(), which both the widgets and appIcon() rely on. An image set on a widget
 * replaces the shared one for that widget alone.
 */
#include "app/Shell/ContextDoodleArt.h"

#include "app/Shell/ShellAccessibility.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// In a static build nothing else references the art's resource object, so load it here.
static void loadArtResources()
{
    // The initialiser of a function static runs once, so repeated calls register the resources a
    // single time. The function stands outside the namespace because Q_INIT_RESOURCE does not work
    // inside one.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(art);
        return true;
    }();
    Q_UNUSED(loaded);
}

namespace Ferrowind {

std::optional<ContextDoodleTopic> contextDoodleTopicFromRawValue(int rawValue)
{
    // The bounds are the first and last enumerators: 8 gives skills, while -1 and 9 give nothing.
    // A topic added to the enum needs the upper bound raised.
    if (rawValue < 0 || rawValue > 8)
        return std::nullopt;
    return static_cast<ContextDoodleTopic>(rawValue);
}

QImage ContextArtLoader::image(const QString& name)
{
    // This has to come before the file is opened, or a static build would not find the path under
    // ":/art".
    loadArtResources();
    // The drawings are vector sources; they are rasterised once at twice their own size so the
    // largest place they are shown (the 512-point icon cut from a 256-point cell) stays sharp.
    QFile file(QStringLiteral(":/art/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSvgRenderer renderer(file.readAll());
    if (!renderer.isValid())
        return {};
    // A sheet of 768 × 768 points becomes 1536 × 1536 pixels, which gives each of its nine cells
    // 512 × 512.
    const QSize size = renderer.defaultSize() * 2;
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return image;
}

ContextDoodleArt::ContextDoodleArt(ContextDoodleTopic topic, QWidget* parent)
    : QWidget(parent)
    , topic_(topic)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    ShellAccessibility::setHidden(this);
}

void ContextDoodleArt::setTopic(ContextDoodleTopic topic)
{
    topic_ = topic;
    update();
}

void ContextDoodleArt::setSheet(const QImage& sheet)
{
    // Even a null image fills the optional, so paintEvent() uses it and draws nothing instead of
    // falling back to the shared sheet.
    sheetOverride_ = sheet;
    update();
}

const QImage& ContextDoodleArt::sheet()
{
    static const QImage loaded = ContextArtLoader::image(QStringLiteral("PageDoodles"));
    return loaded;
}

QRectF ContextDoodleArt::cellRect(ContextDoodleTopic topic, const QSizeF& sheetSize)
{
    const int raw = static_cast<int>(topic);
    const qreal width = sheetSize.width() / 3;
    const qreal height = sheetSize.height() / 3;
    // Topic 5 on a 1536 × 1536 sheet has column 5 % 3 = 2 and row 5 / 3 = 1, so its cell starts at
    // (1024, 512).
    return {(raw % 3) * width, (raw / 3) * height, width, height};
}

void ContextDoodleArt::paintCell(QPainter& painter, const QRectF& target, const QImage& sheet, ContextDoodleTopic topic)
{
    if (sheet.isNull() || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(target);
    painter.drawImage(target, sheet, cellRect(topic, sheet.size()));
    painter.restore();
}

std::optional<QImage> ContextDoodleArt::appIcon()
{
    return appIcon(sheet());
}

std::optional<QImage> ContextDoodleArt::appIcon(const QImage& source)
{
    if (source.isNull())
        return std::nullopt;
    QImage icon(512, 512, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(0, 0, 512, 512), source, cellRect(ContextDoodleTopic::skills, source.size()));
    painter.end();
    return icon;
}

void ContextDoodleArt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCell(painter, rect(), sheetOverride_ ? *sheetOverride_ : sheet(), topic_);
}

ContextHeroArt::ContextHeroArt(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    ShellAccessibility::setHidden(this);
}

const QImage& ContextHeroArt::hero()
{
    static const QImage loaded = ContextArtLoader::image(QStringLiteral("AIContext"));
    return loaded;
}

void ContextHeroArt::setHero(const QImage& image)
{
    heroOverride_ = image;
    update();
}

void ContextHeroArt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& image = heroOverride_ ? *heroOverride_ : hero();
    if (image.isNull()) {
        ContextDoodleArt::paintCell(painter, rect(), ContextDoodleArt::sheet(), ContextDoodleTopic::skills);
        return;
    }
    // An 800 × 400 picture in a 300 × 300 widget is fitted to 300 × 150 and starts at y = (300 -
    // 150) / 2 = 75.
    QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace Ferrowind

#include "moc_ContextDoodleArt.cpp"
