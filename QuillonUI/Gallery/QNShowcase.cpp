/*
 * Builds a column of header, plate and optional texts inside a content widget, and gives that
 * widget a dark palette of its own. The plate paints a glow in fixed colours, which do not follow
 * the palette, and places the device by hand, using deviceTop for the vertical position. Theme
 * events arrive at the outer widget, which works out the variant again from its own palette and
 * passes it inwards only when it has changed.
 */
#include "QuillonUI/Gallery/QNShowcase.h"

#include "QuillonUI/Components/QNMotion.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Gallery/GalleryHeader.h"
#include "QuillonUI/Gallery/QNCaption.h"
#include "QuillonUI/Gallery/QNDevice.h"
#include "QuillonUI/Gallery/QNGalleryPalettes.h"
#include "QuillonUI/Gallery/QNNote.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <cmath>

namespace QuillonUI {

namespace {

// The glow across the plate, and the device raised by a tenth of its height; both are clipped to
// the plate.
class Plate : public QWidget {
public:
    // Makes the device a child of the plate, which is what clips it at the plate's edges.
    Plate(QNDevice* device, double plateHeight, QWidget* parent)
        : QWidget(parent)
        , device_(device)
        , plateHeight_(plateHeight)
    {
        device_->setParent(this);
        setFixedHeight(int(std::ceil(plateHeight)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {device_->sizeHint().width(), height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPointF centre(0.5 * width(), 0.4 * height());
        // The radius depends on the plate's height alone: 442 for a plate of 520. Beyond it the
        // outer colour continues, so a wide plate is still filled to its sides.
        QRadialGradient glow(centre, 0.85 * plateHeight_);
        glow.setColorAt(0, qnRgb(0.227, 0.165, 0.122));
        glow.setColorAt(1, qnRgb(0.09, 0.067, 0.051));
        painter.fillRect(rect(), glow);
    }

    void resizeEvent(QResizeEvent*) override
    {
        const QSize size = device_->sizeHint();
        const QRectF frame = device_->frameRect();
        // The device widget is wider than its frame by the shadow room, so the frame's own offset
        // is taken off to centre what is seen.
        const double left = (width() - frame.width()) / 2 - frame.left();
        device_->setGeometry(int(std::round(left)),
            int(std::round(QNShowcase::deviceTop(frame.height(), plateHeight_) - frame.top())), size.width(),
            size.height());
    }

private:
    QNDevice* device_;
    double plateHeight_;
};

} // namespace

double QNShowcase::deviceTop(double frameHeight, double plateHeight)
{
    // A frame of 629 in a plate of 520 gives -54.5 - 62.9 = -117.4, so it is cut at the top. A
    // frame of 400 fits, so the first term is 0 and it starts at -40.
    return std::min(0.0, (plateHeight - frameHeight) / 2) - 0.1 * frameHeight;
}

QNShowcase::QNShowcase(Options options, QWidget* parent)
    : QWidget(parent)
    , content_(new QWidget(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The outer layout has no margins, so the content covers the whole showcase.
    outer->addWidget(content_);

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 96, 0, 72);
    column->setSpacing(0);

    auto* headerRoom = new QWidget(content_);
    auto* headerColumn = new QVBoxLayout(headerRoom);
    headerColumn->setContentsMargins(24, 0, 24, 0);
    header_ = new GalleryHeader(std::move(options.eyebrow), options.title, std::move(options.accent),
        std::move(options.lede), options.titleSize, Qt::AlignHCenter, headerRoom);
    headerColumn->addWidget(header_, 0, Qt::AlignHCenter);
    column->addWidget(headerRoom);
    column->addSpacing(64);

    // The device has no parent here; the plate adopts it next.
    device_ = new QNDevice(
        std::move(options.screen), options.deviceWidth, options.aspectRatio, qnRgb(0, 0, 0, 0.6), options.screenLabel);
    plate_ = new Plate(device_, options.plateHeight, content_);
    qnZoom(device_);
    column->addWidget(plate_);

    // A caption lead alone shows nothing.
    if (options.caption || options.note) {
        // The gap belongs to the block, so without a caption and a note the column ends at the
        // plate and its bottom margin.
        column->addSpacing(18);
        captionBlock_ = new QWidget(content_);
        auto* texts = new QVBoxLayout(captionBlock_);
        texts->setContentsMargins(24, 0, 24, 0);
        texts->setSpacing(6);
        // The lead is used only in this branch, so a note without a caption leaves it out.
        if (options.caption) {
            caption_ = new QNCaption(std::move(options.captionLead), *options.caption, captionBlock_);
            texts->addWidget(caption_);
        }
        if (options.note) {
            note_ = new QNNote(*options.note, captionBlock_);
            texts->addWidget(note_);
        }
        column->addWidget(captionBlock_);
    }
    applyPalette();
}

bool QNShowcase::event(QEvent* event)
{
    // The base class handles the event first, and its result is returned unchanged even when the
    // palette is applied.
    const bool handled = QWidget::event(event);
    if (qnIsThemeEvent(event))
        applyPalette();
    return handled;
}

void QNShowcase::applyPalette()
{
    // The variant of the palette around the showcase, installed on the column inside so that the
    // palette around it stays what it was.
    const QNPalette stage = qnShowcasePalette(QNPalette::of(this));
    if (applied_ == stage)
        return;
    // Recorded before the palette is installed, so a theme event arriving during that call with
    // the same palette stops at the comparison above.
    applied_ = stage;
    qnTheme(content_, stage);
}

} // namespace QuillonUI
