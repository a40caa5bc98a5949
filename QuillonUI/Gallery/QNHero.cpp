/*
 * Puts a centred text block above a stage that holds the device. The block and the stage sit in
 * one column layout, while the stage positions its two children itself, because they overlap and
 * reach past its edge. The device decides the dimensions: its frame height is read once at
 * construction and fixes the height of the stage and the start of the backdrop.
 */
#include "QuillonUI/Gallery/QNHero.h"

#include "QuillonUI/Gallery/FillImage.h"
#include "QuillonUI/Gallery/GalleryHeader.h"
#include "QuillonUI/Gallery/QNDevice.h"
#include "QuillonUI/Gallery/QNNote.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace QuillonUI {

namespace {

// The device on its backdrop: the backdrop starts 0.26 of the frame's height down, the device is
// centred at the top, and the stage, 0.9 of the frame tall, cuts both at its bottom edge.
class Stage : public QWidget {
public:
    // Takes both widgets as children, so the stage owns them and clips them to its own area. A
    // frame 629 tall gives a stage of 567.
    Stage(FillImage* backdrop, QNDevice* device, double frameHeight, QWidget* parent)
        : QWidget(parent)
        , backdrop_(backdrop)
        , device_(device)
        , frameHeight_(frameHeight)
    {
        backdrop_->setParent(this);
        device_->setParent(this);
        setFixedHeight(int(std::ceil(0.9 * frameHeight)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {device_->sizeHint().width(), height()}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int top = int(std::round(0.26 * frameHeight_));
        // With that frame the backdrop starts at 164 and is 403 tall; the limit at zero keeps its
        // height from going negative.
        backdrop_->setGeometry(0, top, width(), std::max(0, height() - top));
        const QSize device = device_->sizeHint();
        // The frame, not the room for its shadows, is what is centred.
        const double frameLeft = device_->frameRect().left();
        // In a stage 1000 wide, a frame 300 wide with 15 of shadow room puts the widget at 335 and
        // the frame itself at 350.
        const double left = (width() - device_->frameRect().width()) / 2 - frameLeft;
        // The device keeps its full hinted height, and what passes the bottom of the stage is not
        // shown.
        device_->setGeometry(int(std::round(left)), 0, device.width(), device.height());
        // Keeps the device in front of the backdrop whatever order they were added in.
        device_->raise();
    }

private:
    FillImage* backdrop_;
    QNDevice* device_;
    double frameHeight_;
};

} // namespace

QNHero::QNHero(Options options, const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 56, 0, 0);
    column->setSpacing(0);

    auto* block = new QWidget(this);
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(24, 0, 24, 0);
    blockColumn->setSpacing(0);
    header_ = new GalleryHeader(std::move(options.eyebrow), options.title, std::move(options.accent),
        std::move(options.lede), options.titleSize, Qt::AlignHCenter, block);
    blockColumn->addWidget(header_, 0, Qt::AlignHCenter);
    blockColumn->addSpacing(28);
    actions_ = new QWidget(block);
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // Adding an action to the row also makes it a child of the row's widget, which then owns it.
    for (QWidget* action : actions)
        row->addWidget(action);
    blockColumn->addWidget(actions_, 0, Qt::AlignHCenter);
    if (options.note) {
        blockColumn->addSpacing(14);
        note_ = new QNNote(*options.note, block);
        note_->setTextAlignment(Qt::AlignHCenter);
        blockColumn->addWidget(note_);
    }
    column->addWidget(block);
    column->addSpacing(52);

    // Neither widget has a parent until the stage adopts them.
    backdrop_ = new FillImage(std::move(options.backdrop));
    device_ = new QNDevice(std::move(options.screen), options.deviceWidth, options.aspectRatio,
        QColor(40, 20, 10, qRound(0.42 * 255)), std::move(options.screenLabel));
    stage_ = new Stage(backdrop_, device_, device_->frameRect().height(), this);
    column->addWidget(stage_);
}

} // namespace QuillonUI
