/*
 * Looks a symbol up through the installed provider, or in the desktop icon theme when there is
 * none. The provider is shared state, so both the write and the read of it hold the same mutex.
 */
#include "QuillonUI/Components/QNSymbols.h"

#include <QIcon>
#include <QMutex>
#include <QPainter>

namespace QuillonUI {

namespace {

QMutex& providerMutex()
{
    static QMutex mutex;
    return mutex;
}

QNSymbols::Provider& currentProvider()
{
    static QNSymbols::Provider provider;
    return provider;
}

QPixmap themed(const QString& symbol, const QColor& color, int size, qreal dpr)
{
    const QIcon icon = QIcon::fromTheme(symbol);
    if (icon.isNull())
        return {};
    QPixmap pixmap = icon.pixmap(QSize(size, size), dpr);
    if (pixmap.isNull())
        return {};
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's alpha and replaces its colours, so a multicoloured icon becomes a
    // shape in one colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

} // namespace

void QNSymbols::setProvider(Provider provider)
{
    QMutexLocker lock(&providerMutex());
    currentProvider() = std::move(provider);
}

QPixmap QNSymbols::pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    // Copied under the lock and called after its release, so a provider may call back into this
    // class without deadlock.
    Provider provider;
    {
        QMutexLocker lock(&providerMutex());
        provider = currentProvider();
    }
    if (symbol.isEmpty() || size <= 0)
        return {};
    return provider ? provider(symbol, color, size, devicePixelRatio) : themed(symbol, color, size, devicePixelRatio);
}

} // namespace QuillonUI
