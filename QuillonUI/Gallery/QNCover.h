#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace QuillonUI {

class FillImage;
class GalleryHeader;
class QNStyledText;

// A photographic cover: the picture (or the palette's gradient) darkened towards the bottom and
// the leading edge, with a leading header over it and an optional credit at the bottom right. It
// draws itself and everything in it in the over-photo variant of the palette in effect.
class QNCover : public QWidget {
public:
    struct Options {
        std::optional<QString> eyebrow;
        QString title;
        std::optional<QString> accent;
        std::optional<QString> lede;
        std::optional<QImage> image;
        std::optional<QString> credit;
        double height = 520;
        double titleSize = 48;
    };

    explicit QNCover(Options options, QWidget* parent = nullptr);

    // The header's distance from the bottom edge: more room when a credit sits below it.
    static int headerBottomInset(bool hasCredit) { return hasCredit ? 56 : 48; }

    QWidget* content() const { return content_; }
    FillImage* filler() const { return filler_; }
    GalleryHeader* header() const { return header_; }
    QNStyledText* credit() const { return credit_; }

protected:
    bool event(QEvent* event) override;

private:
    void applyPalette();

    QWidget* content_;
    FillImage* filler_;
    GalleryHeader* header_;
    QNStyledText* credit_ = nullptr;
    std::optional<QNPalette> applied_;
};

} // namespace QuillonUI
