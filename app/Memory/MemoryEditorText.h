#pragma once

#include <QString>

class QTextDocument;

namespace Ferrowind {

// The memory editor's text as the document holds it. A plain-text editor keeps its text as blocks:
// its plain form turns "\r\n" into "\n" and non-breaking and line separators into spaces and
// breaks, so comparing that form with the file would call an untouched CR LF document changed and
// an apply would rewrite every line ending. The editor's raw text keeps every character; its block
// separators become the document's own line ending again here.
namespace MemoryEditorText {

enum class LineEnding { lf, crlf };

// CR LF when the text has one, else LF.
LineEnding lineEnding(const QString& text);

// The editor's raw text (block separators U+2029) with each separator as `ending`.
QString fromRaw(const QString& raw, LineEnding ending);

// The text of `document` as the file would hold it.
QString text(const QTextDocument& document, LineEnding ending);

// Whether the editor gives back exactly `text` when nothing is typed: not for mixed line endings, a
// lone CR or a paragraph separator in the file, which the editor would silently turn into another
// line ending. Such a document opens read-only.
bool reproduces(const QString& text);

} // namespace MemoryEditorText

} // namespace Ferrowind
