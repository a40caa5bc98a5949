/*
 * Stacks up to three text views in one column and gives them a shared alignment. Spacing is added
 * only along with an optional view, so a missing eyebrow or lede leaves no gap, and its pointer
 * stays null for callers of the accessors.
 */
#include "QuillonUI/Gallery/GalleryHeader.h"

#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNEyebrow.h"
#include "QuillonUI/Components/QNLede.h"

#include <QVBoxLayout>

namespace QuillonUI {

// Only the horizontal centre bit counts: Qt::AlignCenter gives centred lines, while Qt::AlignRight
// ends up as left.
GalleryHeader::GalleryHeader(std::optional<QString> eyebrow, const QString& title, std::optional<QString> accent,
    std::optional<QString> lede, double size, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent)
    , alignment_((alignment & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto add = [&](QNTextView* view) {
        view->setTextAlignment(alignment_);
        column->addWidget(view);
    };
    if (eyebrow) {
        eyebrow_ = new QNEyebrow(*eyebrow, this);
        add(eyebrow_);
        column->addSpacing(14);
    }
    title_ = new QNDisplay(title, std::move(accent), size, this);
    add(title_);
    if (lede) {
        column->addSpacing(18);
        lede_ = new QNLede(*lede, this);
        add(lede_);
    }
    // As wide as offered up to the maximum, so that an aligned header still wraps in its room.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Wrapping makes the height depend on the width, and this flag tells a parent layout to ask
    // for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(maximumWidth);
}

} // namespace QuillonUI
