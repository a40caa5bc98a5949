#include "QuillonUI/Footer/QNStudioFooter.h"

#include "QuillonUI/Components/QNButtonStyle.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/Footer/QNAskAI.h"
#include "QuillonUI/Footer/QNFeedbackForm.h"
#include "QuillonUI/Footer/QNFooterClient.h"
#include "QuillonUI/Footer/QNStudioStrip.h"
#include "QuillonUI/Footer/QNSubscribeCard.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace QuillonUI {

namespace {
// A label whose font and colour follow the palette.
class FooterText : public QLabel {
public:
    enum class Role { name, summary, legal };
    FooterText(const QString& text, Role role, QWidget* parent = nullptr)
        : QLabel(text, parent)
        , role_(role)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(role != Role::name);
    }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QLabel::event(event);
        if (qnIsThemeEvent(event)) {
            const QNPalette p = QNPalette::of(this);
            QFont font;
            switch (role_) {
            case Role::name:
                font = qnFont(p.displayFont, 18, QFont::Bold);
                font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
                break;
            case Role::summary:
                font = qnFont(p.textFont, 16);
                break;
            case Role::legal:
                font = qnFont(p.displayFont, 13);
                break;
            }
            setFont(font);
            QPalette colours = palette();
            colours.setColor(QPalette::WindowText, role_ == Role::name ? p.foreground : p.mutedForeground);
            setPalette(colours);
        }
        return handled;
    }

private:
    Role role_;
};

// The one-point hairline above the strip.
class Rule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        if (qnIsThemeEvent(event)) {
            setFixedHeight(1);
            setAutoFillBackground(true);
            QPalette colours = palette();
            colours.setColor(QPalette::Window, QNPalette::of(this).hairline);
            setPalette(colours);
        }
        return handled;
    }
};

QWidget* stack(int spacing, const QList<QWidget*>& widgets)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget* widget : widgets)
        column->addWidget(widget);
    return box;
}
} // namespace

QString QNStudioFooter::appIdentifier()
{
    const QString desktop = QGuiApplication::desktopFileName();
    if (!desktop.isEmpty())
        return desktop;
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("app") : name;
}

QNStudioFooter::QNStudioFooter(Options options, QNUrlOpener opener, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
    , client_(std::make_shared<QNFooterClient>(options_.projectKey, options_.catalogId, options_.transport,
          appIdentifier(), QNFooterClient::bundleVersion(QCoreApplication::applicationDirPath())))
{
    options_.projectKey.reset();
    options_.transport.reset();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(36);

    if (options_.capture != QNCapture::off) {
        card_ = new QNSubscribeCard(options_.product, options_.capture, client_, options_.privacyUrl, this);
        column->addWidget(card_);
    }

    QList<QWidget*> nameBlock {new FooterText(options_.product, FooterText::Role::name)};
    if (options_.summary)
        nameBlock.append(new FooterText(*options_.summary, FooterText::Role::summary));
    auto* feedback = new QNButton(QStringLiteral("Send feedback"), qnOutline());
    feedbackButton_ = feedback;
    connect(feedback, &QAbstractButton::clicked, this, &QNStudioFooter::showFeedback);
    QWidget* names = stack(8, nameBlock);
    QWidget* product = stack(18, {names, feedback});
    product->layout()->setAlignment(feedback, Qt::AlignLeft);
    column->addWidget(product);

    ask_ = new QNAskAI(options_.product, options_.url, opener, this);
    column->addWidget(ask_);

    strip_ = new QNStudioStrip(options_.product, options_.studio, options_.catalogId, opener);
    auto* bottom = new QWidget;
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(0, 0, 0, 0);
    bottomColumn->setSpacing(14);
    bottomColumn->addWidget(new Rule);
    bottomColumn->addWidget(strip_);
    if (options_.legal)
        bottomColumn->addWidget(new FooterText(*options_.legal, FooterText::Role::legal));
    column->addWidget(bottom);
}

QList<QWidget*> QNStudioFooter::blocks() const
{
    QList<QWidget*> children;
    for (int index = 0; index < layout()->count(); ++index)
        if (QWidget* widget = layout()->itemAt(index)->widget())
            children.append(widget);
    return children;
}

void QNStudioFooter::showFeedback()
{
    if (sheet_) {
        sheet_->raise();
        return;
    }
    auto* sheet = new QDialog(window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(QStringLiteral("Send feedback"));
    sheet->setFixedWidth(500);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    // Each presentation starts with an empty form.
    auto* form = new QNFeedbackForm(
        options_.product, options_.screen, client_, options_.privacyUrl, [sheet] { sheet->close(); }, sheet);
    column->addWidget(form);
    qnTheme(sheet, QNPalette::of(this));
    sheet_ = sheet;
    form_ = form;
    sheet->resize(500, 760);
    sheet->show();
}

} // namespace QuillonUI

#include "moc_QNStudioFooter.cpp"
