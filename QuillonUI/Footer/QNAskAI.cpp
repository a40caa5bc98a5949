/*
 * Draws the ask card and turns a click on an assistant's button into a web address handed to the
 * opener. The constructor fills the text field with a ready-made question and adds the buttons in
 * the order of allAssistants, an order that button() relies on. A click reads the field at that
 * moment, so edits count without being stored anywhere else. Colours and fonts are taken from the
 * palette when painting or when a theme event arrives, and fitField keeps the field's height in
 * step with its text and font.
 */
#include "QuillonUI/Footer/QNAskAI.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNSymbols.h"
#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/Footer/QNAssistantMark.h"
#include "QuillonUI/Footer/QNField.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace QuillonUI {

namespace {
// The assistant's mark, 18 points, on a 40-point ringed circle that is its hit area.
class AssistantButton : public QAbstractButton {
public:
    AssistantButton(QNAssistant assistant, QWidget* parent)
        : QAbstractButton(parent)
        , mark_(assistant)
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        const QString title = QStringLiteral("Ask ") + rawValue(assistant);
        setAccessibleName(title);
        setToolTip(title);
    }

protected:
    // Measures from the middle of the pixel, hence the added half point, to the centre of the
    // button. A click on pixel (0, 0) lies about 27.6 from (20, 20) and misses, while (0, 19) lies
    // about 19.5 away and hits.
    bool hitButton(const QPoint& position) const override
    {
        return QLineF(QPointF(position) + QPointF(0.5, 0.5), QRectF(rect()).center()).length() <= 20;
    }
    void paintEvent(QPaintEvent*) override
    {
        const QNPalette p = QNPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p.border, 1));
        painter.setBrush(p.background);
        // The half-point inset keeps the 1-point ring inside the widget, where it would otherwise
        // be clipped at the edges.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.foreground);
        // An 18-point mark centred in 40 points starts at (40 - 18) / 2 = 11.
        QPainterPath path = mark_.path(QRectF(11, 11, 18, 18));
        path.setFillRule(Qt::OddEvenFill);
        painter.drawPath(path);
    }

private:
    QNAssistantMark mark_;
};

// The "sparkles" symbol on a 26-point brand-soft tile.
class SparkleTile : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QNPalette p = QNPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.brandSoft);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        const QPixmap symbol = QNSymbols::pixmap(QStringLiteral("sparkles"), p.brand, 12, devicePixelRatioF());
        // A 12-point symbol centred in 26 points starts at (26 - 12) / 2 = 7.
        painter.drawPixmap(QPointF(7, 7), symbol);
    }
};

class ThemedLabel : public QLabel {
public:
    ThemedLabel(const QString& text, double size, QFont::Weight weight, bool muted, QWidget* parent)
        : QLabel(text, parent)
        , size_(size)
        , weight_(weight)
        , muted_(muted)
    {
        // Plain text keeps a product name containing markup characters from being read as rich
        // text.
        setTextFormat(Qt::PlainText);
    }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QLabel::event(event);
        if (qnIsThemeEvent(event)) {
            const QNPalette p = QNPalette::of(this);
            setFont(qnFont(p.sansFont, size_, weight_));
            QPalette colours = palette();
            colours.setColor(QPalette::WindowText, muted_ ? p.mutedForeground : p.foreground);
            setPalette(colours);
        }
        return handled;
    }

private:
    double size_;
    QFont::Weight weight_;
    bool muted_;
};
} // namespace

QNAskAI::QNAskAI(const QString& product, const QString& url, QNUrlOpener opener, QWidget* parent)
    : QWidget(parent)
    , opener_(std::move(opener))
    , field_(new QPlainTextEdit(QuillonUI::question(product, url)))
{
    // The field is created without a parent; adding it to this widget's layout below makes the
    // card its owner.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto* tile = new SparkleTile(this);
    tile->setFixedSize(26, 26);
    heading->addWidget(tile);
    heading->addWidget(new ThemedLabel(QStringLiteral("Ask AI about ") + product, 14, QFont::Medium, false, this));
    heading->addStretch();
    column->addLayout(heading);

    field_->setAccessibleName(QStringLiteral("Question for the assistant"));
    // Tab moves on to the buttons instead of inserting a tab character, so the keyboard can leave
    // the field.
    field_->setTabChangesFocus(true);
    QNField::apply(field_);
    column->addWidget(field_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    for (const QNAssistant assistant : allAssistants) {
        auto* button = new AssistantButton(assistant, this);
        // The question as edited, also when empty, and not trimmed.
        connect(button, &QAbstractButton::clicked, this, [this, assistant] {
            // With an empty opener a click does nothing. The qualified name is needed because the
            // constructor's own `url` parameter hides the function.
            if (opener_)
                opener_(QuillonUI::url(assistant, question()));
        });
        buttons_.append(button);
        actions->addWidget(button);
    }
    actions->addSpacing(8);
    actions->addStretch();
    actions->addWidget(new ThemedLabel(QStringLiteral("Opens in your browser"), 11, QFont::Normal, true, this));
    column->addLayout(actions);

    // The initial text was set before this connection existed, so the first fit has to be called
    // by hand.
    connect(field_, &QPlainTextEdit::textChanged, this, &QNAskAI::fitField);
    fitField();
}

QString QNAskAI::question() const
{
    return field_->toPlainText();
}

// Uses the enum value as an index into buttons_, so the enum and allAssistants must keep the same
// order. A value outside the list gives null.
QAbstractButton* QNAskAI::button(QNAssistant assistant) const
{
    return buttons_.value(qsizetype(assistant));
}

void QNAskAI::fitField()
{
    // Two to five lines, growing with the question.
    const int lines = std::clamp(int(field_->document()->size().height()), 2, 5);
    // A plain text edit's document reports its height in lines, not points. With a line spacing of
    // 17 and no margins, one line gives 2 * 17 + 22 = 56 and nine lines give 5 * 17 + 22 = 107.
    const QMargins margins = field_->contentsMargins();
    field_->setFixedHeight(
        lines * QFontMetrics(field_->font()).lineSpacing() + 2 * 11 + margins.top() + margins.bottom());
}

bool QNAskAI::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A theme can change the font and with it the line spacing, so the height is worked out again.
    if (qnIsThemeEvent(event))
        fitField();
    return handled;
}

void QNAskAI::paintEvent(QPaintEvent*)
{
    const QNPalette p = QNPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p.hairline, 1));
    painter.setBrush(p.card);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), p.radius, p.radius);
}

} // namespace QuillonUI
