#pragma once

#include "QuillonUI/Components/QNTextView.h"

namespace QuillonUI {

// An introductory paragraph: running-text family at 19 points in the muted foreground, 4 points
// between lines.
class QNLede : public QNTextView {
    Q_OBJECT
public:
    explicit QNLede(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

protected:
    QList<Run> makeRuns(const QNPalette& palette) const override;
    double lineSpacing() const override { return 4; }

private:
    QString text_;
};

} // namespace QuillonUI
