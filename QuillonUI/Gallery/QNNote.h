#pragma once

#include "QuillonUI/Components/QNTextView.h"

namespace QuillonUI {

// A small note line: display family at 13 points in the muted foreground at 85 %, wrapping.
class QNNote : public QNTextView {
    Q_OBJECT
public:
    explicit QNNote(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }

protected:
    QList<Run> makeRuns(const QNPalette& palette) const override;

private:
    QString text_;
};

} // namespace QuillonUI
