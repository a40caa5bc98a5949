#pragma once

#include <QWidget>

#include <optional>

namespace QuillonUI {

class QNDisplay;
class QNEyebrow;
class QNLede;

// The gallery's own section header (used only by its page sections): eyebrow, 14 points, display
// title, 18 points, lede, without further spacing. At most 640 wide; the owner places it by
// `alignment`, and its lines are centred for a centred header and leading otherwise.
class GalleryHeader : public QWidget {
public:
    static constexpr int maximumWidth = 640;

    GalleryHeader(std::optional<QString> eyebrow, const QString& title, std::optional<QString> accent,
        std::optional<QString> lede, double size, Qt::Alignment alignment, QWidget* parent = nullptr);

    Qt::Alignment alignment() const { return alignment_; }
    QNEyebrow* eyebrowView() const { return eyebrow_; }
    QNDisplay* titleView() const { return title_; }
    QNLede* ledeView() const { return lede_; }

private:
    Qt::Alignment alignment_;
    QNEyebrow* eyebrow_ = nullptr;
    QNDisplay* title_ = nullptr;
    QNLede* lede_ = nullptr;
};

} // namespace QuillonUI
