#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QWidget>

namespace QuillonUI {

// A small status label: a 5-point dot and mono text in the tone's colour on a 12 % tint capsule.
class QNStatusPill : public QWidget {
    Q_OBJECT
public:
    enum class Tone { neutral, success, danger, warning, brand };

    QNStatusPill(const QString& text, Tone tone, QWidget* parent = nullptr);

    QString text() const { return text_; }
    Tone tone() const { return tone_; }
    void setText(const QString& text);
    void setTone(Tone tone);

    static QColor toneColor(const QNPalette& palette, Tone tone);
    static QColor tintColor(const QNPalette& palette, Tone tone);
    static QFont textFont(const QNPalette& palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Tone tone_;
};

} // namespace QuillonUI
