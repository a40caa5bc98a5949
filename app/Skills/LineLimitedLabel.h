#pragma once

#include <QLabel>

namespace Ferrowind {

// Plain text that wraps onto at most a given number of lines; the last line shown ends in "…" when
// the text goes on. text() stays the whole text.
class LineLimitedLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLimitedLabel(const QString& text, int maximumLines, QWidget* parent = nullptr);

    int maximumLines() const { return maximumLines_; }
    void setMaximumLines(int lines);
    // The lines drawn at the current width, the last one elided when the text goes on.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    int maximumLines_;
};

} // namespace Ferrowind
