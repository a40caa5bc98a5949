#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QFont>
#include <QList>
#include <QWidget>

namespace QuillonUI {

// Base of the kit's text views: a run list (text, font, colour) laid out with wrapping inside the
// offered width, taking its full height (height-for-width). Subclasses build the runs from the palette
// in effect, again whenever it changes.
class QNTextView : public QWidget {
    Q_OBJECT
public:
    struct Run {
        QString text;
        QFont font;
        QColor color;
        friend bool operator==(const Run&, const Run&) = default;
    };

    explicit QNTextView(QWidget* parent = nullptr);

    // The runs as last built from the palette.
    const QList<Run>& runs() const { return runs_; }
    // The text shown, all runs joined.
    QString shownText() const;

    // One line only: no wrapping; a single run that does not fit is elided at its end.
    void setSingleLine(bool single);
    bool isSingleLine() const { return singleLine_; }

    // Horizontal placement of wrapped lines (leading by default).
    void setTextAlignment(Qt::Alignment alignment);
    Qt::Alignment textAlignment() const { return alignment_; }

    bool hasHeightForWidth() const override { return !singleLine_; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    virtual QList<Run> makeRuns(const QNPalette& palette) const = 0;
    // Extra space between wrapped lines, in points.
    virtual double lineSpacing() const { return 0; }

    // Rebuilds the runs from the palette in effect; subclasses call it when their fields change.
    void refresh();

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Run> runs_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool singleLine_ = false;
    // The name this view last gave itself: a name set by its owner since then is kept.
    QString shownName_;
};

} // namespace QuillonUI
