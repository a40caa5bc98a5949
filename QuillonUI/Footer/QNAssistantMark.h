#pragma once

#include "QuillonUI/Footer/QNAssistant.h"

#include <QPainterPath>
#include <QRectF>

namespace QuillonUI {

// An assistant's mark: its path data parsed once, in a 24-unit square, fitted into any rectangle.
class QNAssistantMark {
public:
    explicit QNAssistantMark(QNAssistant assistant);

    const QPainterPath& path() const { return path_; }
    // Scaled uniformly to the rectangle's shorter side and centred in it; filled even-odd.
    QPainterPath path(const QRectF& rect) const;

private:
    QPainterPath path_;
};

} // namespace QuillonUI
