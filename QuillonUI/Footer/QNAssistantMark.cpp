/*
 * Parses an assistant's path data once and maps the stored path into whatever rectangle is asked
 * for.
 */
#include "QuillonUI/Footer/QNAssistantMark.h"

#include "QuillonUI/Footer/SVGPath.h"

#include <QTransform>

#include <algorithm>

namespace QuillonUI {

QNAssistantMark::QNAssistantMark(QNAssistant assistant)
    : path_(SVGPath::parse(markPathData(assistant)))
{
    path_.setFillRule(Qt::OddEvenFill);
}

QPainterPath QNAssistantMark::path(const QRectF& rect) const
{
    const double s = std::min(rect.width(), rect.height()) / 24;
    const QPointF corner(rect.center().x() - 12 * s, rect.center().y() - 12 * s);
    // Points are scaled first and moved second, so the corner stays in target units.
    return QTransform::fromTranslate(corner.x(), corner.y()).scale(s, s).map(path_);
}

} // namespace QuillonUI
