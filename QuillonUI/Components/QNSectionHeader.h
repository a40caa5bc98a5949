#pragma once

#include <QWidget>

#include <optional>

namespace QuillonUI {

class QNDisplay;
class QNEyebrow;
class QNLede;

// Eyebrow, display title and lede stacked 12 points apart, placed by `alignment`; wrapped lines are
// centred for a centred header and leading otherwise.
class QNSectionHeader : public QWidget {
    Q_OBJECT
public:
    QNSectionHeader(std::optional<QString> eyebrow, const QString& title, std::optional<QString> accent,
        std::optional<QString> lede, Qt::Alignment alignment, double size, QWidget* parent = nullptr);

    QNEyebrow* eyebrowView() const { return eyebrow_; }
    QNDisplay* titleView() const { return title_; }
    QNLede* ledeView() const { return lede_; }

private:
    QNEyebrow* eyebrow_ = nullptr;
    QNDisplay* title_ = nullptr;
    QNLede* lede_ = nullptr;
};

} // namespace QuillonUI
