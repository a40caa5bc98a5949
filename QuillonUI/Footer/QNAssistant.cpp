#include "QuillonUI/Footer/QNAssistant.h"

using namespace Qt::StringLiterals;

namespace QuillonUI {

QString rawValue(QNAssistant assistant)
{
    switch (assistant) {
    case QNAssistant::claude:
        return u"Claude"_s;
    case QNAssistant::chatgpt:
        return u"ChatGPT"_s;
    case QNAssistant::perplexity:
        return u"Perplexity"_s;
    case QNAssistant::grok:
        break;
    }
    return u"Grok"_s;
}

std::optional<QNAssistant> assistantFromRawValue(const QString& raw)
{
    for (const QNAssistant assistant : allAssistants)
        if (rawValue(assistant) == raw)
            return assistant;
    return std::nullopt;
}

QUrl action(QNAssistant assistant)
{
    switch (assistant) {
    case QNAssistant::claude:
        return QUrl(u"https://claude.ai/new"_s);
    case QNAssistant::chatgpt:
        return QUrl(u"https://chatgpt.com/"_s);
    case QNAssistant::perplexity:
        return QUrl(u"https://www.perplexity.ai/search"_s);
    case QNAssistant::grok:
        break;
    }
    return QUrl(u"https://grok.com/"_s);
}

QUrl url(QNAssistant assistant, const QString& asking)
{
    // Query-safe punctuation stays readable; "&", "=", "#" and "+" are encoded so the question cannot
    // split `q` or end the query, and the space's %20 then becomes "+".
    QByteArray encoded = QUrl::toPercentEncoding(asking, "!$'()*,;:@/?");
    encoded.replace("%20", "+");
    QUrl address = action(assistant);
    address.setQuery(QString::fromLatin1("q=" + encoded), QUrl::StrictMode);
    return address;
}

QString question(const QString& product, const QString& productURL)
{
    return u"What does "_s + product + u" ("_s + productURL + u") do, and who is it best for? Keep it concise."_s;
}

// Neutral geometric marks of our own, one per assistant.
QString markPathData(QNAssistant assistant)
{
    switch (assistant) {
    case QNAssistant::claude:
        // An eight-pointed star.
        return u"M12 1.5l2.1 6.4 6.1-2.6-2.6 6.1 6.4 2.1-6.4 2.1 2.6 6.1-6.1-2.6L12 22.5l-2.1-6.4-6.1 2.6 "
               u"2.6-6.1L1.5 12l6.4-2.1-2.6-6.1 6.1 2.6z"_s;
    case QNAssistant::chatgpt:
        // Six round petals around a hole, drawn with arcs whose two flags are written without a separator.
        return u"M12 5a3.5 3.5 0 016.06 3.5a3.5 3.5 0 010 7a3.5 3.5 0 01-6.06 3.5a3.5 3.5 0 01-6.06-3.5"
               u"a3.5 3.5 0 010-7a3.5 3.5 0 016.06-3.5zM12 9.5a2.5 2.5 0 000 5a2.5 2.5 0 000-5z"_s;
    case QNAssistant::perplexity:
        // A curved diamond around a cross.
        return u"M12 2C15 6 18 9 22 12S15 18 12 22Q8 17 2 12T12 2z"
               u"M11 7h2v4h4v2h-4v4h-2v-4H7v-2h4z"_s;
    case QNAssistant::grok:
        break;
    }
    // A framed square cut by a slash.
    return u"M3 3H21V21H3Z M6 6V18H18V6Z M8 16L15 8H17L10 16Z"_s;
}

} // namespace QuillonUI
