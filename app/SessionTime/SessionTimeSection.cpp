/*
 * Supplies the panel, heading and caption builders that the session-time sections share, so
 * spacing, fonts and colours are decided in one place. Callers fill the column that panel hands
 * back, while both captions go through one wrapping helper.
 */
#include "app/SessionTime/SessionTimeSection.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind::SessionTimeSection {

namespace {

QLabel* wrapping(const QString& text, TextStyle style)
{
    QLabel* label = makeText(text, textFont(style), FerrowindTheme::muted());
    label->setWordWrap(true);
    return label;
}

} // namespace

QWidget* panel(int padding, int spacing, QVBoxLayout** column)
{
    auto* card = new Panel(padding);
    card->contentLayout()->setSpacing(spacing);
    // Keeps the contents at the top when a layout gives the panel more height than they need.
    card->contentLayout()->setAlignment(Qt::AlignTop);
    *column = card->contentLayout();
    return card;
}

QLabel* heading(const QString& text)
{
    return makeText(text, textFont(TextStyle::headline), FerrowindTheme::palette().foreground);
}

QLabel* caption(const QString& text)
{
    return wrapping(text, TextStyle::caption);
}

QLabel* caption2(const QString& text)
{
    return wrapping(text, TextStyle::caption2);
}

} // namespace Ferrowind::SessionTimeSection
