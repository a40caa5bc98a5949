#pragma once

#include "QuillonUI/Components/QNTextView.h"

#include <optional>

namespace QuillonUI {

// A caption under a showcase: an optional lead (display family, 16 points, semibold, in the
// foreground, followed by one space) and the text (running-text family, 16 points, muted), as one
// wrapping run with 3 points between lines.
class QNCaption : public QNTextView {
    Q_OBJECT
public:
    QNCaption(std::optional<QString> lead, const QString& text, QWidget* parent = nullptr);

    std::optional<QString> lead() const { return lead_; }
    QString text() const { return text_; }

    static QList<Run> runsFor(const QNPalette& palette, const std::optional<QString>& lead, const QString& text);

protected:
    QList<Run> makeRuns(const QNPalette& palette) const override;
    double lineSpacing() const override { return 3; }

private:
    std::optional<QString> lead_;
    QString text_;
};

} // namespace QuillonUI
