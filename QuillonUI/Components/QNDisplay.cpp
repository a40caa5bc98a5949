/*
 * Turns a headline, an optional accent and a size into one or two styled text runs. The setters
 * store their value and call refresh(); makeRuns() hands the stored values to the static
 * runsFor(), which works without a widget. Lower-casing happens only while runs are built, so
 * text() and accent() keep the spelling they were given.
 */
#include "QuillonUI/Components/QNDisplay.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Components/QNTypography.h"

namespace QuillonUI {

QNDisplay::QNDisplay(const QString& text, std::optional<QString> accent, double size, QWidget* parent)
    : QNTextView(parent)
    , text_(text)
    , accent_(std::move(accent))
    , size_(size)
{
    // A display headline heads what follows it; screen readers list it among the headings.
    qnSetAccessibleRole(this, QAccessible::Heading);
    // Called from this body because a virtual call made during the base constructor would not
    // reach this class's makeRuns().
    refresh();
}

void QNDisplay::setText(const QString& text)
{
    text_ = text;
    refresh();
}

void QNDisplay::setAccent(std::optional<QString> accent)
{
    accent_ = std::move(accent);
    refresh();
}

void QNDisplay::setKeptSpellings(const QStringList& names)
{
    keptSpellings_ = names;
    refresh();
}

// Matching is case-sensitive. With Nova and NovaMax kept, "Ask Nova or NovaMax" becomes "ask Nova
// or NovaMax": Nova wins at 4, then at 12 both match and the longer one is taken.
QString QNDisplay::lowerCasedKeeping(const QString& text, const QStringList& keptSpellings)
{
    QString shown;
    qsizetype from = 0;
    while (from < text.size()) {
        // The earliest kept name from here; the longer one where two start together.
        qsizetype at = -1;
        qsizetype length = 0;
        for (const QString& name : keptSpellings) {
            // An empty name would match at `from` with length 0, and the outer loop would never
            // advance.
            if (name.isEmpty())
                continue;
            const qsizetype found = text.indexOf(name, from);
            if (found >= 0 && (at < 0 || found < at || (found == at && name.size() > length))) {
                at = found;
                length = name.size();
            }
        }
        if (at < 0)
            break;
        shown += text.mid(from, at - from).toLower() + text.mid(at, length);
        from = at + length;
    }
    return shown + text.mid(from).toLower();
}

QList<QNTextView::Run> QNDisplay::runsFor(const QNPalette& p, const QString& text, const std::optional<QString>& accent,
    double size, const QStringList& keptSpellings)
{
    const auto shown = [&p, &keptSpellings](
                           const QString& s) { return p.displayLowercase ? lowerCasedKeeping(s, keptSpellings) : s; };
    // Tracking is a fraction of the size: size 40 with a tracking of -0.02 gives a spacing of
    // -0.8.
    const double tracking = size * p.displayTracking;

    QFont main = qnFont(p.displayFont, size, fontWeight(p.displayWeight));
    main.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    QList<Run> runs {{shown(text), main, p.foreground}};
    if (accent) {
        // The display weight carries over only when both families are the same; another accent
        // family gets qnFont()'s default weight.
        QFont accentFont = p.accentFont == p.displayFont ? qnFont(p.displayFont, size, fontWeight(p.displayWeight))
                                                         : qnFont(p.accentFont, size);
        accentFont.setItalic(p.accentItalic);
        accentFont.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        // The joining space belongs to the accent run, so it takes the accent font's width; an
        // empty but present accent still adds it.
        runs.append({QStringLiteral(" ") + shown(*accent), accentFont, p.accentInk});
    }
    return runs;
}

QList<QNTextView::Run> QNDisplay::makeRuns(const QNPalette& palette) const
{
    return runsFor(palette, text_, accent_, size_, keptSpellings_);
}

} // namespace QuillonUI

#include "moc_QNDisplay.cpp"
