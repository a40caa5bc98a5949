#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/DividerLine.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScrollPositionKeeper.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Ferrowind::ScreenScaffold {

QWidget* panel(QWidget* content, int padding, QWidget* parent)
{
    auto* card = new Panel(padding, parent);
    card->contentLayout()->addWidget(content);
    return card;
}

QWidget* divider(QWidget* parent)
{
    return dividerLine(Qt::Horizontal, parent);
}

QVBoxLayout* scrollingColumn(QWidget* host, int spacing, QScrollArea** scrollArea)
{
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(host);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The window's canvas shows through: the screen paints no background of its own.
    // Under the window's style sheet a scroll area would fill itself with the light default base.
    scroll->setObjectName(QStringLiteral("screenScroll"));
    scroll->viewport()->setObjectName(QStringLiteral("screenViewport"));
    scroll->setStyleSheet(
        QStringLiteral("#screenScroll, #screenViewport, #screenContent { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("screenContent"));
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(spacing);
    scroll->setWidget(content);
    new ScrollPositionKeeper(scroll->verticalScrollBar());
    outer->addWidget(scroll);
    if (scrollArea)
        *scrollArea = scroll;
    return column;
}

void removeWidgetsLater(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace Ferrowind::ScreenScaffold
