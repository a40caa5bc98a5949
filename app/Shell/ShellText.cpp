/*
 * Turns text and paths from outside the program into strings that can be shown literally, and
 * builds the labels and tooltips that show them. Byte input is first checked for well-formed
 * UTF-8, then takes the same code-point escaping as QString input, so both forms end in one
 * displayName(). Paths are shortened against the home folder before that step. Escape a text only
 * once: a second pass would escape the isolate marks that the first one puts around right-to-left
 * text.
 */
#include "app/Shell/ShellText.h"

#include "ContextCore/Support/ByteCountFormat.h"
#include "ContextCore/Support/PathDisplay.h"
#include "ContextCore/Support/UnicodeText.h"

#include <QDir>
#include <QLabel>

namespace Ferrowind {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* makeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel's default format guesses from the text, so a name holding tags could be drawn as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

QLabel* makeWrappedText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = makeText(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

namespace {

bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Unicode tag characters draw nothing and can carry hidden text.
bool isTag(char32_t c)
{
    return c >= 0xE0000 && c <= 0xE007F;
}

} // namespace

QString displayName(std::string_view text)
{
    // Each byte that is not part of well-formed UTF-8 shows as "\x{FF}": two names that differ
    // only there must not look alike, as they would with U+FFFD for both.
    QString decoded;
    // `start` is the first byte of the well-formed run not yet copied, `index` the byte being
    // tested. For the bytes 61 FF 62, "a" is copied on reaching FF, "\x{FF}" is appended, and "b"
    // is copied after the loop.
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t length = ContextCore::UnicodeText::wellFormedSequenceLength(text, index);
        if (length > 0) {
            index += length;
            continue;
        }
        decoded += fromUtf8(text.substr(start, index - start));
        decoded += QStringLiteral("\\x{") + QString::number(static_cast<unsigned char>(text[index]), 16).toUpper()
            + QLatin1Char('}');
        start = ++index;
    }
    decoded += fromUtf8(text.substr(start));
    // The escapes added above are printable ASCII, so this pass leaves them as they are.
    return displayName(decoded);
}

QString displayName(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    bool rightToLeft = false;
    // Whole code points are needed: tag characters lie above U+FFFF and would appear as surrogate
    // pairs in a walk over QChars.
    for (const char32_t c : text.toUcs4()) {
        if (c == '\n') {
            shown += QStringLiteral("\\n");
        } else if (c == '\r') {
            shown += QStringLiteral("\\r");
        } else if (c == '\t') {
            shown += QStringLiteral("\\t");
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || isBidiControl(c) || isTag(c)) {
            shown += QStringLiteral("\\u{") + QString::number(static_cast<uint>(c), 16).toUpper() + QLatin1Char('}');
        } else {
            const auto direction = QChar::direction(c);
            rightToLeft = rightToLeft || direction == QChar::DirR || direction == QChar::DirAL;
            shown += QString::fromUcs4(&c, 1);
        }
    }
    // First-strong isolate … pop directional isolate.
    if (rightToLeft)
        return QChar(u'\u2068') + shown + QChar(u'\u2069');
    return shown;
}

QString displayDocument(const QString& text)
{
    // Line by line, so the isolation of right-to-left text applies within a line.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // The "\r" of a "\r\n" ending is dropped and not put back, so such a document comes out
        // with "\n" endings. One inside a line still shows as an escape.
        const bool carriage = line.endsWith(QLatin1Char('\r'));
        if (carriage)
            line.chop(1);
        QStringList cells = line.split(QLatin1Char('\t'));
        for (QString& cell : cells)
            cell = displayName(cell);
        line = cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString shownText(const QString& text)
{
    // "&&" gives "&", "&Open" gives "Open", and a lone "&" at the very end stays, as nothing
    // follows it.
    QString shown;
    shown.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        // A single "&" marks a shortcut letter and is not shown.
        if (text[index] == QLatin1Char('&') && index + 1 < text.size())
            ++index;
        shown += text[index];
    }
    return shown;
}

QString plainToolTip(const QString& text)
{
    // Empty text must stay empty: wrapped in a paragraph it would no longer mean "no tooltip" to
    // Qt.
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

ShownText ShownText::outside(std::string_view text)
{
    return ShownText(displayName(text));
}

ShownText ShownText::outside(const QString& text)
{
    return ShownText(displayName(text));
}

void setPlainToolTip(QWidget* widget, const ShownText& text)
{
    widget->setToolTip(plainToolTip(text.text()));
    widget->setAccessibleDescription(text.text());
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    // Which role draws the text depends on the kind of widget, so three are set, each for the
    // disabled and inactive states too.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QString fileSizeText(std::int64_t bytes)
{
    return QString::fromStdString(ContextCore::ByteCountFormat::file(bytes));
}

QString displayPath(const QString& path)
{
    return displayPath(path, QDir::homePath());
}

QString displayPath(const QString& path, const QString& home)
{
    return displayName(
        QString::fromStdString(ContextCore::PathDisplay::abbreviatingHome(path.toStdString(), home.toStdString())));
}

QString displayPath(std::string_view path)
{
    return displayPath(path, QDir::homePath());
}

QString displayPath(std::string_view path, const QString& home)
{
    // The home folder is matched against the stored bytes, before escaping could change characters
    // in the part to be matched.
    return displayName(ContextCore::PathDisplay::abbreviatingHome(std::string(path), home.toStdString()));
}

} // namespace Ferrowind
