/*
 * Folds a content widget under a clickable header. The fold state lives in expanded_, the header's
 * checked state and the content's visibility, and setExpanded keeps the three in step. A click
 * toggles the header, whose toggled signal leads into setExpanded, so clicks and calls from code
 * take the same path.
 */
#include "app/Shell/Disclosure.h"

#include "app/Shell/FerrowindPalette.h"
#include "app/Shell/FocusRing.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

// The header row: chevron and title, the whole row clickable.
class DisclosureHeader : public QAbstractButton {
public:
    explicit DisclosureHeader(QWidget* parent)
        : QAbstractButton(parent)
    {
        // Checked means expanded: the button toggles itself on a click, and painting picks the
        // chevron and colour from that state.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(textFont(TextStyle::callout, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // A title 80 wide needs 80 + 12 + 6 = 98. The height is the taller of text and chevron
        // plus 8.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(shownText(text())) + chevronSize + gap,
            std::max(metrics.height(), chevronSize) + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor colour = isChecked() ? FerrowindPalette::mint() : FerrowindPalette::secondaryInk();
        const QString symbol = isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
        painter.drawPixmap(
            0, (height() - chevronSize) / 2, SymbolIcon::pixmap(symbol, colour, chevronSize, devicePixelRatioF()));
        painter.setPen(colour);
        painter.setFont(font());
        painter.drawText(
            rect().adjusted(chevronSize + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, shownText(text()));
        if (hasFocus())
            paintFocusRing(painter, QRectF(rect()), 4);
    }

private:
    static constexpr int chevronSize = 12;
    static constexpr int gap = 6;
};

} // namespace

Disclosure::Disclosure(const QString& title, QWidget* parent)
    : QWidget(parent)
    , header_(new DisclosureHeader(this))
    , layout_(new QVBoxLayout(this))
{
    // The button holds the title as menuText returns it; measuring, painting and title() pass it
    // through shownText, so the two calls belong together.
    header_->setText(menuText(title));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    layout_->addWidget(header_);
    ShellAccessibility::setExpanded(header_, false);
    connect(header_, &QAbstractButton::toggled, this, &Disclosure::setExpanded);
}

void Disclosure::setContent(QWidget* content)
{
    // deleteLater keeps the old content alive until the event loop runs again, so it may be
    // replaced from within one of its own signals.
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content_) {
        // Adding to the layout comes first because it gives the content a parent; shown before
        // that, it would open as a window of its own.
        layout_->addWidget(content_);
        content_->setVisible(expanded_);
    }
}

void Disclosure::setTitle(const QString& title)
{
    header_->setText(menuText(title));
    header_->updateGeometry();
}

QString Disclosure::title() const
{
    return shownText(header_->text());
}

void Disclosure::setExpanded(bool expanded)
{
    // Also ends the recursion: setChecked below emits toggled, which calls back in here. As
    // expanded_ already holds the new value by then, the inner call returns and expandedChanged is
    // emitted once.
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    header_->setChecked(expanded);
    ShellAccessibility::setExpanded(header_, expanded);
    if (content_)
        content_->setVisible(expanded);
    // Emitted last, so listeners find the header and content already in the new state.
    emit expandedChanged(expanded);
}

} // namespace Ferrowind

#include "moc_Disclosure.cpp"
