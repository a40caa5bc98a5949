#pragma once

#include <QLabel>

namespace Ferrowind {

// Plain text that wraps onto at most a given number of lines, breaking inside a word when it has
// to; the last line shown ends in "…" when the text goes on, and then the whole text is in the
// tooltip. text() stays the whole text, and so does the accessible name. It never asks for more
// width than its room: an outside name of any length cannot widen a page.
class LineLimitedLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLimitedLabel(const QString& text, int maximumLines, QWidget* parent = nullptr);
    // An outside name (already escaped for showing) in a font and colour.
    static LineLimitedLabel* make(
        const QString& text, const QFont& font, const QColor& color, int maximumLines, QWidget* parent = nullptr);

    int maximumLines() const { return maximumLines_; }
    void setMaximumLines(int lines);
    // The lines drawn at the current width, the last one elided when the text goes on.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Whether the lines drawn at the current width leave part of the text out.
    bool isCut() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A heading given focus by the keyboard or an action shows the ring, as selectable text does.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QStringList linesFor(int width) const;
    void refreshToolTip();

    int maximumLines_;
    bool ringed_ = false;
};

} // namespace Ferrowind
