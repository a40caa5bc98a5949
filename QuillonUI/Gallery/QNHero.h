#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

#include <optional>

namespace QuillonUI {

class FillImage;
class GalleryHeader;
class QNDevice;
class QNNote;

// A page's opening section: a centred header with a row of actions and an optional note, over a
// stage where the framed app screen stands on a backdrop and is cut at the stage's bottom edge.
class QNHero : public QWidget {
public:
    struct Options {
        std::optional<QString> eyebrow;
        QString title;
        std::optional<QString> accent;
        std::optional<QString> lede;
        std::optional<QString> note;
        QImage screen;
        std::optional<QString> screenLabel;
        double aspectRatio = 9.0 / 19.5; // a phone screen, width over height
        std::optional<QImage> backdrop; // none: the palette's gradient
        double deviceWidth = 300;
        double titleSize = 56;
    };

    // The actions are taken into the row in order; none leaves the row empty.
    explicit QNHero(Options options, const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

    GalleryHeader* header() const { return header_; }
    QWidget* actionRow() const { return actions_; }
    QNNote* note() const { return note_; }
    QWidget* stage() const { return stage_; }
    QNDevice* device() const { return device_; }
    FillImage* backdrop() const { return backdrop_; }

private:
    GalleryHeader* header_;
    QWidget* actions_;
    QNNote* note_ = nullptr;
    QWidget* stage_;
    QNDevice* device_;
    FillImage* backdrop_;
};

} // namespace QuillonUI
