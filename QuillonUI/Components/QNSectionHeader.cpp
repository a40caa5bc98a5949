#include "QuillonUI/Components/QNSectionHeader.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNEyebrow.h"
#include "QuillonUI/Components/QNLede.h"

#include <QVBoxLayout>

namespace QuillonUI {

QNSectionHeader::QNSectionHeader(std::optional<QString> eyebrow, const QString& title, std::optional<QString> accent,
    std::optional<QString> lede, Qt::Alignment alignment, double size, QWidget* parent)
    : QWidget(parent)
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    const Qt::Alignment place = horizontal ? horizontal : Qt::AlignLeft;
    const Qt::Alignment lines = place == Qt::AlignHCenter ? Qt::AlignHCenter : Qt::AlignLeft;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const auto add = [&](QNTextView* view) {
        view->setTextAlignment(lines);
        // A leading header lets its texts take the whole width; others sit at their natural width.
        layout->addWidget(view, 0, place == Qt::AlignLeft ? Qt::Alignment() : place);
    };
    if (eyebrow) {
        eyebrow_ = new QNEyebrow(*eyebrow);
        add(eyebrow_);
    }
    title_ = new QNDisplay(title, std::move(accent), size);
    add(title_);
    if (lede) {
        layout->addSpacing(4);
        lede_ = new QNLede(*lede);
        add(lede_);
    }
    layout->addStretch();
    // Read as one heading, named by its title unless the caller names it; the eyebrow and the title
    // are not read a second time on their own.
    qnSetAccessibleRole(this, QAccessible::Heading);
    setAccessibleName(title);
    if (eyebrow_)
        qnSetAccessibleHidden(eyebrow_, true);
    qnSetAccessibleHidden(title_, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace QuillonUI

#include "moc_QNSectionHeader.cpp"
