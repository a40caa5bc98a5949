#pragma once

#include <QPushButton>
#include <QString>

namespace Ferrowind {

// The application's button style: plain (the window's default) or prominent.
struct FerrowindButtonStyle {
    bool prominent = false;
    friend bool operator==(const FerrowindButtonStyle&, const FerrowindButtonStyle&) = default;
};

// A push button drawn with FerrowindControl: label in the system font at 13 points, medium weight,
// with an optional leading symbol. The rounded body is the hit area.
class FerrowindButton : public QPushButton {
    Q_OBJECT
public:
    explicit FerrowindButton(const QString& text, FerrowindButtonStyle style = {}, QWidget* parent = nullptr);
    FerrowindButton(
        const QString& symbol, const QString& text, FerrowindButtonStyle style = {}, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    FerrowindButtonStyle buttonStyle() const { return style_; }
    void setButtonStyle(FerrowindButtonStyle style);
    bool isHovering() const { return hovering_; }
    // With a limit, the title wraps within the button's maximum width onto at most `lines` lines,
    // the last one elided: a long outside name never runs past the button's edges. 0 keeps one
    // unwrapped line.
    void setLineLimit(int lines);
    int lineLimit() const { return lineLimit_; }
    // The title's lines as drawn.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    FerrowindButtonStyle style_;
    bool hovering_ = false;
    int lineLimit_ = 0;
};

} // namespace Ferrowind
