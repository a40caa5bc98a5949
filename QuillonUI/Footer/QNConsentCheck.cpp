/*
 * Shows a check box beside a consent sentence with a privacy link and reports changes of the box.
 * The box's checked flag is the one place where consent is held: isOn and setOn go straight to it,
 * and its toggled signal is passed on as this widget's own. restyle rebuilds fonts, colours and
 * the sentence from the palette, once at construction and again on theme events.
 */
#include "QuillonUI/Footer/QNConsentCheck.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNSymbols.h"
#include "QuillonUI/Components/QNTypography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace QuillonUI {

namespace {
constexpr int boxSize = 16;

class ConsentBox : public QAbstractButton {
public:
    explicit ConsentBox(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Follows the signal rather than the click, so a change made through setOn updates the
        // spoken state too.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            setAccessibleDescription(on ? QStringLiteral("Checked") : QStringLiteral("Unchecked"));
            update();
        });
        // toggled fires only on a change, so the starting state has to be described here.
        setAccessibleDescription(QStringLiteral("Unchecked"));
    }

    // One point of room on each side of the symbol, which is drawn at (1, 1).
    QSize sizeHint() const override { return {boxSize + 2, boxSize + 2}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QNPalette p = QNPalette::of(this);
        const QColor colour = isChecked() ? p.brand : p.mutedForeground;
        const QString symbol = isChecked() ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
        const QPixmap pixmap = QNSymbols::pixmap(symbol, colour, boxSize, devicePixelRatioF());
        QPainter painter(this);
        if (!pixmap.isNull()) {
            painter.drawPixmap(QPointF(1, 1), pixmap);
            return;
        }
        // Without a symbol provider: a plain box, filled when on.
        painter.setRenderHint(QPainter::Antialiasing);
        // The frame runs from 1.5 to 16.5, and its 1.5-point pen reaches 0.75 to 17.25, inside the
        // 18-point box.
        const QRectF r(1.5, 1.5, boxSize - 1, boxSize - 1);
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(isChecked() ? QBrush(colour) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(r, 3, 3);
        if (isChecked()) {
            painter.setPen(QPen(p.brandForeground, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF({{5, 9.5}, {8, 12.5}, {13.5, 6}}));
        }
    }
};
} // namespace

QNConsentCheck::QNConsentCheck(const QString& copy, const QUrl& privacyUrl, QWidget* parent)
    : QWidget(parent)
    , copy_(copy)
    , privacyUrl_(privacyUrl)
    , box_(new ConsentBox(this))
    , line_(new QLabel(this))
{
    // The box has no text of its own, so the sentence serves as its accessible name.
    box_->setAccessibleName(copy_);
    line_->setWordWrap(true);
    line_->setTextFormat(Qt::RichText);
    line_->setOpenExternalLinks(true);
    line_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(box_, 0, Qt::AlignTop);
    row->addWidget(line_, 1, Qt::AlignTop);
    connect(box_, &QAbstractButton::toggled, this, &QNConsentCheck::toggled);
    restyle();
}

bool QNConsentCheck::isOn() const
{
    return box_->isChecked();
}

// Setting the value it already has emits nothing; a real change emits toggled just as a click
// does.
void QNConsentCheck::setOn(bool on)
{
    box_->setChecked(on);
}

QString QNConsentCheck::consentLine() const
{
    const QNPalette p = QNPalette::of(this);
    const QString colour = p.mutedForeground.name(QColor::HexRgb);
    // The three values are filled in by one arg call, in a single pass. Chained calls could take a
    // "%2" in the copy, or a "%20" in the encoded address, for another placeholder. Escaping keeps
    // "&" and quotes from breaking the markup.
    return QStringLiteral("<p style=\"line-height: 140%;\">%1 <a href=\"%2\" style=\"color: %3; "
                          "text-decoration: underline;\">Privacy</a></p>")
        .arg(copy_.toHtmlEscaped(), privacyUrl_.toString(QUrl::FullyEncoded).toHtmlEscaped(), colour);
}

void QNConsentCheck::restyle()
{
    const QNPalette p = QNPalette::of(this);
    line_->setFont(qnFont(p.sansFont, 12));
    QPalette colours = line_->palette();
    colours.setColor(QPalette::WindowText, p.mutedForeground);
    colours.setColor(QPalette::Link, p.mutedForeground);
    line_->setPalette(colours);
    const QString text = consentLine();
    // The link colour is written into the text, so a new theme can change it; an unchanged
    // sentence is not laid out again.
    if (line_->text() != text)
        line_->setText(text);
    box_->update();
}

bool QNConsentCheck::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (qnIsThemeEvent(event))
        restyle();
    return handled;
}

} // namespace QuillonUI

#include "moc_QNConsentCheck.cpp"
