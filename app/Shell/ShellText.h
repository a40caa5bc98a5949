#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <string_view>
#include <utility>

class QLabel;
class QWidget;

namespace Ferrowind {

// Core text (UTF-8, not necessarily null-terminated) as a QString.
QString fromUtf8(std::string_view text);

// A plain (never rich) text label in a font and colour.
QLabel* makeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// The same, wrapping at word boundaries.
QLabel* makeWrappedText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// An outside name or path (UTF-8 from the disk) as it may be shown: bytes that are no UTF-8,
// control characters, line breaks, bidirectional controls and tag characters become visible
// escapes ("\x{FF}", "\n", "\u{202E}", "\u{E0041}"), and a name holding right-to-left text is
// isolated so it cannot reorder what follows. Only for showing: the stored path stays as it is.
QString displayName(std::string_view text);
QString displayName(const QString& text);

// A document's text as it may be shown: its line breaks and tabs kept, every other control,
// bidirectional control and tag character escaped as displayName() escapes it.
QString displayDocument(const QString& text);

// Text ready to show in a tooltip or to assistive technology. Outside text gets in only through
// outside(), which escapes it as displayName() does, so a raw path cannot reach a hover text or an
// accessible description by mistake; shown() takes the app's own words, or text built from
// displayName()/displayPath() pieces.
class ShownText {
public:
    static ShownText outside(std::string_view text);
    static ShownText outside(const QString& text);
    static ShownText shown(QString text) { return ShownText(std::move(text)); }
    const QString& text() const { return text_; }

private:
    explicit ShownText(QString text)
        : text_(std::move(text))
    {
    }
    QString text_;
};

// Text as a tooltip. Qt guesses whether a tooltip is rich text; a name holding a tag would be
// rendered (an <img> reads its source). This form is always rich, with the text escaped and its
// spaces and line breaks kept, so it shows literally.
QString plainToolTip(const QString& text);
// Gives `widget` that tooltip, and the text itself as its accessible description: Qt would
// otherwise describe the widget by the tooltip, tags and all.
void setPlainToolTip(QWidget* widget, const ShownText& text);

// Text for a menu item, shown as written: a menu reads "&" as a shortcut mark, so it is doubled.
QString menuText(QString text);

// A text made with menuText as it is shown and read: "&&" is one "&".
QString shownText(const QString& text);

// Sets the colour a widget draws its text in.
void setTextColor(QWidget* widget, const QColor& color);

// A file size in the file style ("Zero KB", "1 byte", "1.5 MB").
QString fileSizeText(std::int64_t bytes);

// A path with the user's home folder shown as "~" where it leads the path.
QString displayPath(const QString& path);
QString displayPath(const QString& path, const QString& home);
// The same for a path as the core holds it, its bytes that are no UTF-8 shown as escapes.
QString displayPath(std::string_view path);
QString displayPath(std::string_view path, const QString& home);

} // namespace Ferrowind
