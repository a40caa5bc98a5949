/*
 * Supplies the layout pieces that screens are put together from: a scrolling column, cards, plain
 * columns and slots whose content can be swapped. scrollingColumn builds the scroll area and hangs
 * two helpers on its vertical bar, one for the scroll position and one for the right padding; the
 * bar owns both. Rebuilds go through removeWidgetsLater, which fillSlot also uses, so that a
 * widget can ask for its own replacement.
 */
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/DividerLine.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScrollPositionKeeper.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace Ferrowind::ScreenScaffold {

namespace {

// Keeps the column as wide with the vertical scroll bar as without it: while the bar shows, the
// column's right padding gives up the bar's width, so nothing moves sideways when it comes and goes.
class ScrollGutter : public QObject {
public:
    ScrollGutter(QScrollBar* bar, QLayout* column)
        : QObject(bar)
        , bar_(bar)
        , column_(column)
    {
        // The scroll area shows and hides the container around its bar, not the bar itself.
        bar->installEventFilter(this);
        if (QWidget* container = bar->parentWidget())
            container->installEventFilter(this);
        // The bar may already be showing, and no event would then announce it.
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // These two events arrive even while the screen itself is hidden, so the padding is right
        // before it is first shown. The filter only watches: the event still goes on to its
        // receiver.
        const auto type = event->type();
        if (type == QEvent::ShowToParent || type == QEvent::HideToParent || type == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        QWidget* container = bar_->parentWidget();
        // Asks whether the container would show once its parent does; isVisible would say no for
        // as long as the whole screen is hidden.
        const bool shown = container && container->parentWidget() ? container->isVisibleTo(container->parentWidget())
                                                                  : bar_->isVisible();
        // A bar 12 wide leaves 28 - 12 = 16 of padding, so bar and padding together still take 28.
        // A bar wider than 28 leaves 0, and the column then does get narrower.
        const int right = shown ? std::max(0, padding - bar_->width()) : padding;
        QMargins margins = column_->contentsMargins();
        if (margins.right() != right) {
            margins.setRight(right);
            column_->setContentsMargins(margins);
        }
    }

    // Must equal the right margin that scrollingColumn gives the column.
    static constexpr int padding = 28;
    QScrollBar* bar_;
    QLayout* column_;
};

} // namespace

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
    // The rule names its three widgets because a bare background rule would also reach the
    // controls inside them.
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
    new ScrollGutter(scroll->verticalScrollBar(), column);
    outer->addWidget(scroll);
    if (scrollArea)
        *scrollArea = scroll;
    return column;
}

void removeWidgetsLater(QLayout* layout)
{
    // Taking an item moves the rest up, so index 0 is the next one until takeAt returns null.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Only widgets added directly are removed. A nested layout is deleted, but its widgets
        // stay with their parent, so wrap such a row in a widget.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

QWidget* column(int spacing, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

QVBoxLayout* columnLayout(QWidget* column)
{
    // The cast is unchecked: the widget must have come from column() or otherwise hold a
    // QVBoxLayout.
    return static_cast<QVBoxLayout*>(column->layout());
}

QWidget* slot(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return holder;
}

void fillSlot(QWidget* holder, QWidget* content)
{
    // The old widget is already set to be deleted here, so `content` must be a different one.
    removeWidgetsLater(holder->layout());
    // A box layout skips a hidden widget together with its spacing. Left visible, an empty slot in
    // a column spaced by 20 would put 40 between its neighbours instead of 20.
    holder->setVisible(content != nullptr);
    if (content)
        holder->layout()->addWidget(content);
}

} // namespace Ferrowind::ScreenScaffold
