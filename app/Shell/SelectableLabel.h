#pragma once

#include <QLabel>

namespace Ferrowind {

// Text the user can select and copy. On one line it may be elided (for paths: in the middle); the
// full text stays in the tooltip, and copying an elided label copies the full text.
class SelectableLabel : public QLabel {
    Q_OBJECT
public:
    explicit SelectableLabel(const QString& text = {}, QWidget* parent = nullptr);
    // Wrapping selectable text in a font and colour.
    static SelectableLabel* make(
        const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    // A wrapping label shows its whole text, however it was set (QLabel::setText included).
    QString fullText() const { return elideMode_ == Qt::ElideNone ? text() : fullText_; }

    // Qt::ElideNone (the default) wraps; any other mode keeps the label on one line.
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return elideMode_; }
    bool isElided() const { return elideMode_ != Qt::ElideNone && text() != fullText_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Focus given by the keyboard or by an action (a heading the inspector focuses) shows the ring;
    // a click to select text shows only the caret.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshElision();
    void copy() const;

    QString fullText_;
    Qt::TextElideMode elideMode_ = Qt::ElideNone;
    bool ringed_ = false;
};

} // namespace Ferrowind
