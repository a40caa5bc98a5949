/*
 * Lays out a symbol, a heading and an optional text once, in the constructor, and gives the whole
 * widget one accessible name made from the same strings.
 */
#include "app/Shell/ContentUnavailableView.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

ContentUnavailableView::ContentUnavailableView(
    const QString& title, const QString& symbol, const QString& description, QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , description_(description)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which keeps the column in
    // the vertical middle.
    layout->addStretch(1);
    auto* icon = new SymbolView(symbol, FerrowindTheme::muted(), 36);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    QLabel* heading = makeText(title, textFont(TextStyle::title3, QFont::Bold), QColor(Qt::white));
    heading->setAlignment(Qt::AlignHCenter);
    heading->setObjectName(QStringLiteral("title"));
    layout->addWidget(heading);
    if (!description.isEmpty()) {
        QLabel* text = makeText(description, textFont(TextStyle::callout), FerrowindTheme::muted());
        text->setObjectName(QStringLiteral("description"));
        text->setAlignment(Qt::AlignHCenter);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
    }
    layout->addStretch(1);
    // With "Empty" and "Nothing here" the name reads "Empty, Nothing here"; without a description
    // no trailing comma is left.
    setAccessibleName(description.isEmpty() ? title : title + QStringLiteral(", ") + description);
}

} // namespace Ferrowind

#include "moc_ContentUnavailableView.cpp"
