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

QList<QNTextView::Run> QNDisplay::runsFor(
    const QNPalette& p, const QString& text, const std::optional<QString>& accent, double size)
{
    const auto shown = [&p](const QString& s) { return p.displayLowercase ? s.toLower() : s; };
    const double tracking = size * p.displayTracking;

    QFont main = qnFont(p.displayFont, size, fontWeight(p.displayWeight));
    main.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    QList<Run> runs {{shown(text), main, p.foreground}};
    if (accent) {
        QFont accentFont = p.accentFont == p.displayFont ? qnFont(p.displayFont, size, fontWeight(p.displayWeight))
                                                         : qnFont(p.accentFont, size);
        accentFont.setItalic(p.accentItalic);
        accentFont.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        runs.append({QStringLiteral(" ") + shown(*accent), accentFont, p.accentInk});
    }
    return runs;
}

QList<QNTextView::Run> QNDisplay::makeRuns(const QNPalette& palette) const
{
    return runsFor(palette, text_, accent_, size_);
}

} // namespace QuillonUI

#include "moc_QNDisplay.cpp"
