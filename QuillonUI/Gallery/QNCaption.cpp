/*
 * Turns an optional lead and a text into styled runs for QNTextView. The static runsFor does the
 * work from its arguments alone, and makeRuns feeds it the stored strings.
 */
#include "QuillonUI/Gallery/QNCaption.h"

#include "QuillonUI/Components/QNTypography.h"

namespace QuillonUI {

QNCaption::QNCaption(std::optional<QString> lead, const QString& text, QWidget* parent)
    : QNTextView(parent)
    , lead_(std::move(lead))
    , text_(text)
{
    // Called here because makeRuns of this class is not yet in effect while the base constructor
    // runs.
    refresh();
}

QList<QNTextView::Run> QNCaption::runsFor(const QNPalette& p, const std::optional<QString>& lead, const QString& text)
{
    QList<Run> runs;
    // An empty lead still leaves its space, in the lead's style.
    if (lead)
        runs.append({*lead + QLatin1Char(' '), qnFont(p.displayFont, 16, QFont::DemiBold), p.foreground});
    runs.append({text, qnFont(p.textFont, 16), p.mutedForeground});
    return runs;
}

QList<QNTextView::Run> QNCaption::makeRuns(const QNPalette& p) const
{
    return runsFor(p, lead_, text_);
}

} // namespace QuillonUI

#include "moc_QNCaption.cpp"
