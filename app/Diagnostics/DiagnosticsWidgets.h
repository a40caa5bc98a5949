#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

namespace Ferrowind {

class FerrowindButton;

// Small pieces the diagnostics screens share.
namespace DiagnosticsWidgets {

// Replaces the clipboard's content with `text` as plain text and reads it back: true only when the
// clipboard now holds exactly that text. The clipboard is never cleared first, so a refusal leaves
// what it held.
bool copyPlainText(const QString& text);

// A plain-text label that wraps.
QLabel* wrappedText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// An icon followed by a plain-text label, both in `color`.
QWidget* iconLabel(
    const QString& symbol, const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// The application's button in the small type the diagnostics panels use, at its natural size.
FerrowindButton* smallButton(const QString& symbol, const QString& text, QWidget* parent = nullptr);

} // namespace DiagnosticsWidgets

// An upper-case status word on a capsule of its colour at 11 % opacity, padded 8 points across and 5
// points up and down, in 9-point bold type with 0.6 points of letter spacing.
class CapsuleBadge : public QWidget {
    Q_OBJECT
public:
    CapsuleBadge(const QString& text, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QColor color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
};

} // namespace Ferrowind
