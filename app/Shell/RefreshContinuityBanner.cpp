/*
 * Shows a busy indicator, a title whose text is set once, and a label with the seconds elapsed.
 * Showing the banner updates the label and waits for the next whole second before the repeating
 * timer starts; hiding it stops the timer. Each tick works the seconds out anew from the start
 * time and the clock, so a late or missed tick adds no lasting error.
 */
#include "app/Shell/RefreshContinuityBanner.h"

#include "app/Shell/BusyIndicator.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/RefreshContinuityText.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include "QuillonUI/Components/QNPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace Ferrowind {

RefreshContinuityBanner::RefreshContinuityBanner(const QDateTime& started, bool hasPreviousResults, QWidget* parent)
    : QWidget(parent)
    , started_(started)
    , hasPreviousResults_(hasPreviousResults)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);

    row->addWidget(new BusyIndicator(16, this), 0, Qt::AlignVCenter);

    title_ = new QLabel(RefreshContinuityText::title(hasPreviousResults_), this);
    title_->setObjectName(QStringLiteral("bannerTitle"));
    title_->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    setTextColor(title_, QuillonUI::QNPalette::of(this).foreground);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    // The stretch pushes the elapsed label to the far edge.
    row->addStretch(1);

    elapsed_ = new QLabel(this);
    elapsed_->setFont(textFont(TextStyle::caption));
    QPalette palette = elapsed_->palette();
    palette.setColor(QPalette::WindowText, FerrowindTheme::muted());
    elapsed_->setPalette(palette);
    row->addWidget(elapsed_, 0, Qt::AlignVCenter);

    // The label follows a one-second timeline that starts at `started`.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &RefreshContinuityBanner::tick);
    // Fills the label now, so it has its text and width before the banner is first shown.
    tick();
}

QString RefreshContinuityBanner::titleText() const
{
    return title_->text();
}

QString RefreshContinuityBanner::elapsedText() const
{
    return elapsed_->text();
}

void RefreshContinuityBanner::tick()
{
    elapsed_->setText(RefreshContinuityText::elapsed(started_, QDateTime::currentDateTimeUtc()));
}

bool RefreshContinuityBanner::event(QEvent* event)
{
    // The title takes the text colour of the theme in force where the banner sits: the plain Qt
    // palette it would inherit can be a style sheet's light default inside a scroll view.
    if (QuillonUI::qnIsThemeEvent(event))
        setTextColor(title_, QuillonUI::QNPalette::of(this).foreground);
    return QWidget::event(event);
}

void RefreshContinuityBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = FerrowindTheme::mint();
    // At 7% opacity the fill is a tint over whatever lies behind the banner.
    fill.setAlphaF(0.07f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, fill);
}

void RefreshContinuityBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    tick();
    // Ticks land on whole seconds after the start, as a timeline anchored at `started` would.
    const qint64 sinceStart = started_.msecsTo(QDateTime::currentDateTimeUtc());
    // Shown 3400 ms after the start, it waits 1000 - 400 = 600 ms, so the first tick comes as the
    // label turns to 4 s. With a start 300 ms ahead it waits those 300 ms; a start further off is
    // capped at one second.
    const int untilNext = sinceStart < 0 ? static_cast<int>(std::min<qint64>(-sinceStart, 1000))
                                         : 1000 - static_cast<int>(sinceStart % 1000);
    // With `this` as context, the call is dropped if the banner is deleted during the wait. If it
    // was merely hidden, the visibility check keeps the timer from starting again after hideEvent
    // has stopped it.
    QTimer::singleShot(untilNext, this, [this] {
        if (!isVisible())
            return;
        tick();
        timer_.start();
    });
}

void RefreshContinuityBanner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_.stop();
}

} // namespace Ferrowind

#include "moc_RefreshContinuityBanner.cpp"
