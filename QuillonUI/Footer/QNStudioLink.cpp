/*
 * Turns the footer's catalogue rows into the links a page shows. siblings() takes a list and drops
 * the product's own row, and referred() rewrites the query of a single address. Both return new
 * values and leave their input as it was, so the one static list can be shared by callers.
 */
#include "QuillonUI/Footer/QNStudioLink.h"

#include <QDesktopServices>
#include <QStringList>

namespace QuillonUI {

const QList<QNStudioLink>& QNStudioLink::studio()
{
    static const QList<QNStudioLink> rows {
        {QStringLiteral("Ferrowind"), QUrl(QStringLiteral("https://ferrowind.example/"))},
        {QStringLiteral("Tallyfold"), QUrl(QStringLiteral("https://tallyfold.example/"))},
        {QStringLiteral("Quietmark"), QUrl(QStringLiteral("https://quietmark.example/"))},
        {QStringLiteral("Lanternpost"), QUrl(QStringLiteral("https://lanternpost.example/"))},
        {QStringLiteral("Driftnote"), QUrl(QStringLiteral("https://driftnote.example/"))},
    };
    return rows;
}

QUrl QNStudioLink::allProjects()
{
    return QUrl(QStringLiteral("https://studio.example/projects"));
}

QList<QNStudioLink> QNStudioLink::siblings(const QString& product, const QList<QNStudioLink>& links)
{
    QList<QNStudioLink> kept;
    for (const QNStudioLink& link : links)
        if (link.label.compare(product, Qt::CaseInsensitive) != 0)
            kept.append(link);
    return kept;
}

QUrl QNStudioLink::referred(const std::optional<QString>& tag) const
{
    // An empty tag counts as no tag, and an invalid address is passed through rather than rebuilt.
    if (!tag || tag->isEmpty() || !url.isValid())
        return url;
    QStringList items;
    if (url.hasQuery()) {
        // Items are split and kept in encoded form, so an escaped "&" inside a value does not
        // break it apart. With the tag "a b", "?x=1&ref=old" becomes "?x=1&ref=a%20b".
        for (const QString& item : url.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
            const QString name = QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toUtf8());
            if (name != QStringLiteral("ref"))
                items.append(item);
        }
    }
    items.append(QStringLiteral("ref=") + QString::fromLatin1(QUrl::toPercentEncoding(*tag)));
    QUrl tagged = url;
    // Strict parsing makes a malformed query invalidate the copy, and the next line then falls
    // back to the untagged address.
    tagged.setQuery(items.join(u'&'), QUrl::StrictMode);
    return tagged.isValid() ? tagged : url;
}

QNUrlOpener qnBrowserOpener()
{
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

} // namespace QuillonUI
