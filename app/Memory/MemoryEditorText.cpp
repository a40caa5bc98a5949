/*
 * Puts a document's own line endings back into the editor's raw text, and checks with a scratch
 * document whether a text survives that round trip.
 */
#include "app/Memory/MemoryEditorText.h"

#include <QTextDocument>

namespace Ferrowind::MemoryEditorText {

LineEnding lineEnding(const QString& text)
{
    return text.contains(QStringLiteral("\r\n")) ? LineEnding::crlf : LineEnding::lf;
}

QString fromRaw(const QString& raw, LineEnding ending)
{
    QString text = raw;
    text.replace(QChar::ParagraphSeparator, ending == LineEnding::crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    return text;
}

QString text(const QTextDocument& document, LineEnding ending)
{
    return fromRaw(document.toRawText(), ending);
}

bool reproduces(const QString& original)
{
    QTextDocument document;
    document.setPlainText(original);
    // A mixed "a\r\nb\nc" counts as CR LF, comes back as "a\r\nb\r\nc" and fails.
    return text(document, lineEnding(original)) == original;
}

} // namespace Ferrowind::MemoryEditorText
