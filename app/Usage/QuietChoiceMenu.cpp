/*
 * Draws a one-line text control and pulls down a menu from it, keeping the titles and a parallel
 * list of selection flags as the state behind both. A change to either list rebuilds the menu,
 * refreshes the accessible value and asks for a new size and repaint. A pick only emits its index;
 * the flags stay as they are until setSelectedFlags is called, so the caller decides what becomes
 * selected.
 */
#include "app/Usage/QuietChoiceMenu.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include <QMenu>
#include <QPainter>

namespace Ferrowind {

namespace {

constexpr int rowHeight = 28;
constexpr int padding = 10;
constexpr int spacing = 5;
constexpr int chevronSize = 8;

// Used for both measuring and painting the chosen title, so the reserved width matches the drawn
// text.
QFont selectedFont()
{
    return textFont(TextStyle::caption, QFont::DemiBold);
}

} // namespace

QuietChoiceMenuView::QuietChoiceMenuView(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , title_(title)
    , menu_(new QMenu(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(textFont(TextStyle::caption));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(spokenTitle(title_));
    setProperty("ferrowindAccessibleMenu", true);
    ShellAccessibility::setValue(this, selectedTitle());
    connect(this, &QAbstractButton::clicked, this, [this] { menu_->popup(mapToGlobal(QPoint(0, height()))); });
}

// Only whitespace starts a new word and other letters keep their case, so "top-level API" becomes
// "Top-level API".
QString QuietChoiceMenuView::spokenTitle(const QString& title)
{
    QString spoken = title;
    bool wordStart = true;
    for (QChar& character : spoken) {
        if (character.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            character = character.toUpper();
            wordStart = false;
        }
    }
    return spoken;
}

void QuietChoiceMenuView::setEntries(const QStringList& titles)
{
    titles_ = titles;
    // New entries drop the old selection, so flags have to be set after the entries.
    selected_ = QList<bool>(titles.size(), false);
    rebuildMenu();
}

void QuietChoiceMenuView::setSelectedFlags(const QList<bool>& selected)
{
    selected_ = selected;
    // Keeps one flag per title: a short list is padded with false, a long one is cut.
    selected_.resize(titles_.size());
    rebuildMenu();
}

QString QuietChoiceMenuView::selectedTitle() const
{
    for (int i = 0; i < titles_.size(); ++i)
        if (selected_.value(i))
            return titles_[i];
    return QStringLiteral("Choose");
}

void QuietChoiceMenuView::rebuildMenu()
{
    // Clearing deletes the actions the menu owns, and their connections go with them.
    menu_->clear();
    const QIcon check = SymbolIcon::icon(QStringLiteral("checkmark"), FerrowindTheme::mint());
    for (int i = 0; i < titles_.size(); ++i) {
        QAction* action = menu_->addAction(menuText(titles_[i]));
        if (selected_.value(i))
            action->setIcon(check);
        action->setIconVisibleInMenu(true);
        // The mark is drawn as an icon; assistive technology reads the entry as checked.
        action->setCheckable(true);
        action->setChecked(selected_.value(i));
        // Listens to triggered, not toggled, so the setChecked call during a rebuild does not
        // report a pick.
        connect(action, &QAction::triggered, this, [this, i] { emit entryPicked(i); });
    }
    ShellAccessibility::setValue(this, selectedTitle());
    // The width depends on the chosen title, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

QSize QuietChoiceMenuView::sizeHint() const
{
    // Must add up the same steps paintEvent takes: text widths of 40 and 50 give 10 + 40 + 5 + 50
    // + 5 + 8 + 10 = 128.
    const int width = padding + QFontMetrics(font()).horizontalAdvance(title_) + spacing
        + QFontMetrics(selectedFont()).horizontalAdvance(selectedTitle().toLower()) + spacing + chevronSize + padding;
    return {width, rowHeight};
}

void QuietChoiceMenuView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    int x = padding;
    const int titleWidth = QFontMetrics(font()).horizontalAdvance(title_);
    painter.setFont(font());
    painter.setPen(FerrowindTheme::muted());
    painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    x += titleWidth + spacing;

    const QString chosen = selectedTitle().toLower();
    const int chosenWidth = QFontMetrics(selectedFont()).horizontalAdvance(chosen);
    painter.setFont(selectedFont());
    painter.setPen(QColor(Qt::white));
    painter.drawText(QRect(x, 0, chosenWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, chosen);
    x += chosenWidth + spacing;

    painter.drawPixmap(x, (height() - chevronSize) / 2,
        SymbolIcon::pixmap(QStringLiteral("chevron.down"), FerrowindTheme::muted(), chevronSize, devicePixelRatioF()));
    if (hasFocus()) {
        painter.setPen(QPen(FerrowindTheme::mint(), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1-wide pen inside the widget, so the focus ring is not
        // clipped at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
}

} // namespace Ferrowind

#include "moc_QuietChoiceMenu.cpp"
