/*
 * Paints a compact choice control and keeps its pull-down menu in step with two lists matched by
 * position: the titles and their selected flags. Setting either list rebuilds the menu's actions,
 * the accessible value and the painting. A pick only emits the entry's index; the flags, and with
 * them the shown title, stay as they are until setSelectedFlags() is called. Titles have to be set
 * before flags, since setEntries() clears the selection and setSelectedFlags() fits its list to
 * the number of titles.
 */
#include "app/Shell/ContextChoiceMenu.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/OutlinedRoundedRect.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include <QMenu>
#include <QPainter>

namespace Ferrowind {

namespace {

constexpr int controlHeight = 32;
constexpr int horizontalPadding = 10;
constexpr int gap = 7;
constexpr int chevronSize = 9;
constexpr int minimumSpace = 2;
constexpr qreal radius = 8;

QFont captionFont()
{
    QFont font = systemFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

} // namespace

ContextChoiceMenuView::ContextChoiceMenuView(const QString& title, int width, QWidget* parent)
    : QAbstractButton(parent)
    , title_(title)
    , width_(width)
    , menu_(new QMenu(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(width_, controlHeight);
    setFont(textFont(TextStyle::caption, QFont::DemiBold));
    setAccessibleName(title_);
    setProperty("ferrowindAccessibleMenu", true);
    ShellAccessibility::setValue(this, selectedTitle());
    // The point is the control's bottom left corner in global coordinates, so the menu opens just
    // below it; popup() returns at once instead of blocking as exec() would.
    connect(this, &QAbstractButton::clicked, this, [this] { menu_->popup(mapToGlobal(QPoint(0, height()))); });
}

void ContextChoiceMenuView::setEntries(const QStringList& titles)
{
    titles_ = titles;
    // A new list starts with nothing selected, so selectedTitle() gives "Choose" until flags
    // arrive.
    selected_ = QList<bool>(titles.size(), false);
    rebuildMenu();
}

void ContextChoiceMenuView::setSelectedFlags(const QList<bool>& selected)
{
    selected_ = selected;
    // Missing flags become false and surplus ones are dropped: with three titles, [true] becomes
    // [true, false, false].
    selected_.resize(titles_.size());
    rebuildMenu();
}

QString ContextChoiceMenuView::selectedTitle() const
{
    for (int i = 0; i < titles_.size(); ++i) {
        if (selected_.value(i))
            return titles_[i];
    }
    return QStringLiteral("Choose");
}

void ContextChoiceMenuView::rebuildMenu()
{
    menu_->clear();
    const QIcon check = SymbolIcon::icon(QStringLiteral("checkmark"), FerrowindTheme::mint());
    for (int i = 0; i < titles_.size(); ++i) {
        // Titles can be folder names, where "&" is plain text.
        QAction* action = menu_->addAction(menuText(titles_[i]));
        if (selected_.value(i))
            action->setIcon(check);
        action->setIconVisibleInMenu(true);
        // The mark is drawn as an icon; assistive technology reads the entry as checked.
        action->setCheckable(true);
        action->setChecked(selected_.value(i));
        connect(action, &QAction::triggered, this, [this, i] { emit entryPicked(i); });
    }
    ShellAccessibility::setValue(this, selectedTitle());
    update();
}

QSize ContextChoiceMenuView::sizeHint() const
{
    return {width_, controlHeight};
}

int ContextChoiceMenuView::titleLeft() const
{
    // The caption is measured in lower case and in the caption font, just as paintEvent() draws
    // it; measuring another text or font would let caption and title overlap.
    return horizontalPadding + QFontMetrics(captionFont()).horizontalAdvance(title_.toLower()) + gap;
}

int ContextChoiceMenuView::titleWidth() const
{
    // The selected title takes what is left before the chevron; the row's gaps stand on both sides
    // of the flexible space of at least 2 points.
    const int chevronX = width() - horizontalPadding - chevronSize;
    // At a width of 200 the chevron starts at 200 - 10 - 9 = 181 and 7 + 2 + 7 = 16 stay free
    // before it, so a titleLeft() of 60 leaves 105. A long caption could make this negative, hence
    // the floor of 0.
    return std::max(0, chevronX - (gap + minimumSpace + gap) - titleLeft());
}

QString ContextChoiceMenuView::shownTitle() const
{
    const QFontMetrics metrics(font());
    const int room = titleWidth();
    QString title = selectedTitle();
    if (metrics.horizontalAdvance(title) > room) {
        const qsizetype selected = selected_.indexOf(true);
        // The compact list may be shorter than the entries: value() gives an empty string past its
        // end, and the full title is then elided instead.
        if (selected >= 0 && !compactTitles_.value(selected).isEmpty())
            title = compactTitles_[selected];
    }
    return metrics.elidedText(title, Qt::ElideRight, room);
}

void ContextChoiceMenuView::setCompactTitles(const QStringList& titles)
{
    compactTitles_ = titles;
    update();
}

void ContextChoiceMenuView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintOutlinedRoundedRect(painter, QRectF(rect()), radius, FerrowindTheme::raised(),
        hasFocus() ? FerrowindTheme::mint() : FerrowindTheme::line());

    painter.setFont(captionFont());
    painter.setPen(FerrowindTheme::muted());
    painter.drawText(QRect(horizontalPadding, 0, titleLeft() - gap - horizontalPadding, height()),
        Qt::AlignLeft | Qt::AlignVCenter, title_.toLower());

    // One line, cut to its room.
    painter.setFont(font());
    painter.setPen(FerrowindTheme::mint());
    painter.drawText(QRect(titleLeft(), 0, titleWidth(), height()), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());

    const int chevronX = width() - horizontalPadding - chevronSize;
    painter.drawPixmap(chevronX, (height() - chevronSize) / 2,
        SymbolIcon::pixmap(
            QStringLiteral("chevron.up.chevron.down"), FerrowindTheme::muted(), chevronSize, devicePixelRatioF()));
}

} // namespace Ferrowind

#include "moc_ContextChoiceMenu.cpp"
