/*
 * Builds a cover from layers that share one area and keeps them in a recoloured palette. The
 * constructor makes the layers and hands them to an inner stack, which places them by hand on a
 * resize or a layout request instead of through a layout. Theme events reach the outer widget,
 * which derives the over-photo palette from its own and installs it on the stack, so that the
 * layers inside take it from there.
 */
#include "QuillonUI/Gallery/QNCover.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Components/QNStyledText.h"
#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/Gallery/FillImage.h"
#include "QuillonUI/Gallery/GalleryHeader.h"
#include "QuillonUI/Gallery/QNGalleryPalettes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace QuillonUI {

namespace {

// Opacity runs from 0 to 1 and is rounded to an 8-bit alpha: 0.62 gives 158.
QColor ink(double opacity)
{
    return QColor(20, 12, 6, qRound(opacity * 255));
}

// The two ink washes that keep white text readable over any picture.
class Shade : public QWidget {
public:
    explicit Shade(QWidget* parent)
        : QWidget(parent)
    {
        qnSetAccessibleHidden(this, true);
        // The shade covers the whole filler, so mouse events have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRectF area = rect();
        QLinearGradient across(area.topLeft(), area.topRight());
        across.setColorAt(0, ink(0.62));
        across.setColorAt(0.45, ink(0.25));
        across.setColorAt(0.7, ink(0));
        painter.fillRect(area, across);
        QLinearGradient up(area.bottomLeft(), area.topLeft());
        up.setColorAt(0, ink(0.7));
        up.setColorAt(0.55, ink(0));
        // The washes add up where they overlap: in the bottom left corner 0.62 and 0.7 leave 0.38
        // * 0.3, about 11 % of the picture.
        painter.fillRect(area, up);
    }
};

// Stacks the filler, the washes, the header at the bottom left and the credit at the bottom right.
class Stack : public QWidget {
public:
    // Only stores the pointers; the layers must become children of the stack before place() runs,
    // since it sets their geometry in the stack's coordinates. The credit may be null.
    Stack(FillImage* filler, Shade* shade, GalleryHeader* header, QWidget* credit, QWidget* parent)
        : QWidget(parent)
        , filler_(filler)
        , shade_(shade)
        , header_(header)
        , credit_(credit)
    {
    }

protected:
    bool event(QEvent* event) override
    {
        // The header asks again after its fonts change.
        if (event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Measures the header at its final width and hangs it upwards from a fixed bottom line, so
    // longer text grows towards the top. In a cover 800 wide and 520 tall with a credit, the room
    // is 752, the header is 640 wide and its bottom lies at 464.
    void place()
    {
        filler_->setGeometry(rect());
        shade_->setGeometry(rect());
        const int room = std::max(0, width() - 48);
        const int headerWidth = std::min(room, GalleryHeader::maximumWidth);
        const int headerHeight = header_->heightForWidth(headerWidth);
        const int headerBottom = height() - QNCover::headerBottomInset(credit_ != nullptr);
        header_->setGeometry(24, headerBottom - headerHeight, headerWidth, headerHeight);
        if (credit_) {
            const int creditHeight = credit_->heightForWidth(room);
            credit_->setGeometry(24, height() - 16 - creditHeight, room, creditHeight);
        }
    }

    FillImage* filler_;
    Shade* shade_;
    GalleryHeader* header_;
    QWidget* credit_;
};

} // namespace

QNCover::QNCover(Options options, QWidget* parent)
    : QWidget(parent)
{
    // The layers start without a parent because the stack that will own them needs their pointers
    // first.
    filler_ = new FillImage(std::move(options.image));
    auto* shade = new Shade(nullptr);
    header_ = new GalleryHeader(std::move(options.eyebrow), options.title, std::move(options.accent),
        std::move(options.lede), options.titleSize, Qt::AlignLeft);
    if (options.credit) {
        credit_ = new QNStyledText(*options.credit, [](const QNPalette& p) {
            return std::pair {qnFont(p.displayFont, 12), QColor(255, 255, 255, qRound(0.8 * 255))};
        });
        credit_->setTextAlignment(Qt::AlignRight);
    }
    content_ = new Stack(filler_, shade, header_, credit_, this);
    // The order sets the stacking: later siblings are drawn above earlier ones, so the shade must
    // follow the filler and precede the texts. A missing credit is skipped.
    for (QWidget* layer : {static_cast<QWidget*>(filler_), static_cast<QWidget*>(shade), static_cast<QWidget*>(header_),
             static_cast<QWidget*>(credit_)})
        if (layer)
            layer->setParent(content_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content_);
    setFixedHeight(int(std::round(options.height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyPalette();
}

bool QNCover::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (qnIsThemeEvent(event))
        applyPalette();
    return handled;
}

void QNCover::applyPalette()
{
    // As the showcase does: the variant goes on the stack inside, the palette around stays.
    const QNPalette photo = qnOverPhotoPalette(QNPalette::of(this));
    // An empty applied_ equals no palette, so the first call installs one; later calls do so only
    // when the derived palette has changed.
    if (applied_ == photo)
        return;
    applied_ = photo;
    qnTheme(content_, photo);
}

} // namespace QuillonUI
