/*
 * Dresses a line edit in the theme's colours and keeps its width between two limits. Colours and
 * font are read once, in the constructor, so an existing field does not follow a later change of
 * theme.
 */
#include "app/Shell/SearchField.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/TextStyle.h"

namespace Ferrowind {

SearchField::SearchField(const QString& placeholder, int minimumWidth, int maximumWidth, QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(placeholder);
    // The placeholder goes once something is typed; the field keeps its name. A screen may name it
    // more closely.
    setAccessibleName(placeholder);
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(textFont(TextStyle::body));
    const QColor foreground = FerrowindTheme::palette().foreground;
    // HexArgb keeps each colour's alpha, which the plain name would drop.
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                 " padding: 4px 8px; selection-background-color: %4; }"
                                 "QLineEdit:focus { border-color: %4; }")
                      .arg(FerrowindTheme::raised().name(QColor::HexArgb), foreground.name(QColor::HexArgb),
                          FerrowindTheme::line().name(QColor::HexArgb), FerrowindTheme::mint().name(QColor::HexArgb)));
    // The style sheet has no placeholder rule, so that colour goes through the palette.
    QPalette colors = palette();
    colors.setColor(QPalette::PlaceholderText, FerrowindTheme::muted());
    setPalette(colors);
}

QSize SearchField::sizeHint() const
{
    // Asks for the minimum and grows through the Expanding policy: with limits 180 and 320, a row
    // with 250 to spare gives it 250.
    return {minimumWidth(), QLineEdit::sizeHint().height()};
}

} // namespace Ferrowind

#include "moc_SearchField.cpp"
