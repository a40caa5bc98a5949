#pragma once

#include "QuillonUI/Components/QNTextView.h"

namespace QuillonUI {

// A small label above a title: display family, 13 points, semibold, in the brand colour.
class QNEyebrow : public QNTextView {
    Q_OBJECT
public:
    explicit QNEyebrow(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

protected:
    QList<Run> makeRuns(const QNPalette& palette) const override;

private:
    QString text_;
};

} // namespace QuillonUI
