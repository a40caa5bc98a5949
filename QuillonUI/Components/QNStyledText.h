#pragma once

#include "QuillonUI/Components/QNTextView.h"

#include <functional>

namespace QuillonUI {

// A text in one font and colour chosen from the palette in effect, e.g. a muted 13-point label.
class QNStyledText : public QNTextView {
    Q_OBJECT
public:
    using Style = std::function<std::pair<QFont, QColor>(const QNPalette&)>;
    // How the palette changes the text as shown (for example lower-casing it); none keeps it.
    using Transform = std::function<QString(const QNPalette&, const QString&)>;

    QNStyledText(const QString& text, Style style, Transform transform = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

protected:
    QList<Run> makeRuns(const QNPalette& palette) const override;

private:
    QString text_;
    Style style_;
    Transform transform_;
};

} // namespace QuillonUI
