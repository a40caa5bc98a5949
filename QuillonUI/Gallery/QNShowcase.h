#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace QuillonUI {

class GalleryHeader;
class QNCaption;
class QNDevice;
class QNNote;

// A dark stage for one app screen: a centred header, a plate with a radial glow where the framed
// screen zooms as it scrolls, and an optional caption and note. It draws itself and everything in
// it in the showcase variant of the palette in effect.
class QNShowcase : public QWidget {
public:
    struct Options {
        std::optional<QString> eyebrow;
        QString title;
        std::optional<QString> accent;
        std::optional<QString> lede;
        QImage screen;
        std::optional<QString> screenLabel;
        double aspectRatio = 9.0 / 19.5;
        std::optional<QString> captionLead;
        std::optional<QString> caption;
        std::optional<QString> note;
        double deviceWidth = 300;
        double plateHeight = 520;
        double titleSize = 48;
    };

    explicit QNShowcase(Options options, QWidget* parent = nullptr);

    // Where the device frame's top sits in the plate: the plate centres the device when it is the
    // taller of the two, and the device is then raised by a tenth of its height.
    static double deviceTop(double frameHeight, double plateHeight);

    // The themed column inside, which carries the showcase palette.
    QWidget* content() const { return content_; }
    GalleryHeader* header() const { return header_; }
    QWidget* plate() const { return plate_; }
    QNDevice* device() const { return device_; }
    // The caption and note below the plate; none when neither is shown.
    QWidget* captionBlock() const { return captionBlock_; }
    QNCaption* caption() const { return caption_; }
    QNNote* note() const { return note_; }

protected:
    bool event(QEvent* event) override;

private:
    void applyPalette();

    QWidget* content_;
    GalleryHeader* header_;
    QWidget* plate_;
    QNDevice* device_;
    QWidget* captionBlock_ = nullptr;
    QNCaption* caption_ = nullptr;
    QNNote* note_ = nullptr;
    std::optional<QNPalette> applied_;
};

} // namespace QuillonUI
