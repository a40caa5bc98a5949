/*
 * Builds a scrolling feedback sheet and carries one message from its fields to the footer client.
 * Edits go through readFields, which copies the widgets into draft_, and on to refresh, which sets
 * the send button, the screenshot row and the details height from draft_, screenshotName_, state_
 * and the consent box. submit passes the draft to the client once canSend allows it, and the reply
 * returns through setState; a result other than a failure or preview also empties the form.
 * Consent lives in its box, outside the draft.
 */
#include "QuillonUI/Footer/QNFeedbackForm.h"

#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNSymbols.h"
#include "QuillonUI/Components/QNTypography.h"
#include "QuillonUI/Footer/QNConsentCheck.h"
#include "QuillonUI/Footer/QNDimmableButton.h"
#include "QuillonUI/Footer/QNField.h"
#include "QuillonUI/Footer/QNFooterClient.h"
#include "QuillonUI/Footer/QNFooterCopy.h"
#include "QuillonUI/Footer/QNScreenshotChip.h"
#include "QuillonUI/Footer/QNStatusLine.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuillonUI {

namespace {
// A label that re-reads its font and colour from the palette.
class PaletteLabel : public QLabel {
public:
    PaletteLabel(const QString& text, double size, QFont::Weight weight, bool wrap, QWidget* parent = nullptr)
        : QLabel(text, parent)
        , size_(size)
        , weight_(weight)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(wrap);
    }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QLabel::event(event);
        if (qnIsThemeEvent(event)) {
            const QNPalette p = QNPalette::of(this);
            setFont(qnFont(p.sansFont, size_, weight_));
            QPalette colours = palette();
            colours.setColor(QPalette::WindowText, p.mutedForeground);
            colours.setColor(QPalette::ButtonText, p.mutedForeground);
            setPalette(colours);
        }
        return handled;
    }

private:
    double size_;
    QFont::Weight weight_;
};

// The sheet's close button: an "xmark" in a 32-point circle, the circle being the hit area.
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Close"));
    }

protected:
    // Only points within 16 of the centre count: the corner pixel (0, 0) is about 21.9 away and
    // misses.
    bool hitButton(const QPoint& position) const override
    {
        return QLineF(QPointF(position) + QPointF(0.5, 0.5), QRectF(rect()).center()).length() <= 16;
    }
    void paintEvent(QPaintEvent*) override
    {
        const QNPalette p = QNPalette::of(this);
        QPainter painter(this);
        const QPixmap symbol = QNSymbols::pixmap(QStringLiteral("xmark"), p.mutedForeground, 13, devicePixelRatioF());
        if (!symbol.isNull()) {
            // A 13-point symbol centred in 32 points starts at (32 - 13) / 2 = 9.5.
            painter.drawPixmap(QPointF(9.5, 9.5), symbol);
            return;
        }
        // Without a symbol pixmap, two strokes from 11 to 21 cross at the circle's centre, 16.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(p.mutedForeground, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(11, 11), QPointF(21, 21));
        painter.drawLine(QPointF(21, 11), QPointF(11, 21));
    }
};

// "Remove": small, muted and underlined.
class RemoveButton : public QAbstractButton {
public:
    explicit RemoveButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Remove"));
        setCursor(Qt::PointingHandCursor);
    }
    // Measures with the same font that paintEvent draws with, so the word fits; the 2 extra points
    // leave a little room around it.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFont font = labelFont();
        font.setUnderline(true);
        painter.setFont(font);
        painter.setPen(QNPalette::of(this).mutedForeground);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QFont labelFont() const { return qnFont(QNPalette::of(this).sansFont, 12); }
};

// Stacks the widgets in a column and takes ownership of them through its layout. The returned box
// has no parent, so the caller must add it to a layout or otherwise own it.
QWidget* section(int spacing, const QList<QWidget*>& widgets)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget* widget : widgets)
        column->addWidget(widget);
    return box;
}

QLabel* fieldLabel(const QString& text)
{
    return new PaletteLabel(text, 12, QFont::Medium, false);
}

// HexArgb keeps a colour's alpha, which style sheets read as #AARRGGBB. The family name is quoted
// because it may contain spaces, and %5 serves for both fill and border so that a checked segment
// has no visible outline.
QString segmentSheet(const QNPalette& p)
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 6px 12px; "
                          "font-family: \"%4\"; font-size: 13px; } "
                          "QPushButton:checked { background: %5; color: %6; border-color: %5; }")
        .arg(p.background.name(QColor::HexArgb), p.foreground.name(QColor::HexArgb), p.input.name(QColor::HexArgb),
            p.sansFont, p.primary.name(QColor::HexArgb), p.primaryForeground.name(QColor::HexArgb));
}

// Segments restyle with the palette.
class Segments : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        if (qnIsThemeEvent(event)) {
            // setStyleSheet sends a style change back to the widget. Comparing first ends the
            // round should that change count as a theme event, and spares restyling when nothing
            // differs.
            const QString sheet = segmentSheet(QNPalette::of(this));
            if (styleSheet() != sheet)
                setStyleSheet(sheet);
        }
        return handled;
    }
};

// Reads a regular file of at most `limit` bytes without following a link or blocking on a FIFO.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 limit)
{
    const QByteArray encoded = QFile::encodeName(path);
    // O_NOFOLLOW refuses a link only as the last part of the path; directories on the way may
    // still be links. O_NONBLOCK lets the open of a FIFO return at once, so that the type check
    // below can reject it. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    struct stat info { };
    // Asks the open descriptor, not the path, so the file checked is the file read even if the
    // name is replaced in between. Directories and devices can be opened too, but fail S_ISREG.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        QByteArray buffer;
        // One byte more than allowed makes growth visible. With a limit of 10 the buffer holds 11:
        // a file of exactly 10 bytes stops at 10 and passes, while a longer one fills 11 and is
        // refused.
        buffer.resize(qsizetype(limit) + 1);
        qsizetype filled = 0;
        bool failed = false;
        while (filled < buffer.size()) {
            // A read may return less than asked for, so the loop goes on until the end of the
            // file, an error or a full buffer.
            const ssize_t got = ::read(fd, buffer.data() + filled, std::size_t(buffer.size() - filled));
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0)
                break;
            filled += qsizetype(got);
        }
        // A file that grew past the limit while being read is refused too.
        if (!failed && filled <= limit) {
            // Drops the unused tail of the buffer. An empty file yields an empty array, which is
            // different from the nullopt of a failure.
            buffer.truncate(filled);
            bytes = std::move(buffer);
        }
    }
    ::close(fd);
    // Empty when the size, type or read check failed; the descriptor is closed on this path as
    // well.
    return bytes;
}
} // namespace

// Creates the controls, lays them out from top to bottom, connects them and ends with resetDraft.
// Most controls start without a parent and are adopted by the layouts they are added to.
QNFeedbackForm::QNFeedbackForm(const QString& product, const QString& screen, std::shared_ptr<QNFooterClient> client,
    const QUrl& privacyUrl, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , product_(product)
    , screen_(screen)
    , client_(std::move(client))
    , close_(std::move(close))
    , chooser_([](QWidget* owner) -> std::optional<QString> {
        // The dialog gives an empty path when cancelled, which becomes nullopt so that callers
        // need not test for an empty string.
        const QString path = QFileDialog::getOpenFileName(
            owner, QString(), QString(), QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)"));
        return path.isEmpty() ? std::nullopt : std::optional(path);
    })
    , types_(new QButtonGroup(this))
    , summary_(new QLineEdit)
    , details_(new QPlainTextEdit)
    , email_(new QLineEdit)
    , chip_(new QNScreenshotChip)
    , remove_(new RemoveButton(nullptr))
    , closeButton_(nullptr)
    , consent_(new QNConsentCheck(QNFooterCopy::feedbackConsent(), privacyUrl))
    , send_(new QNDimmableButton(QStringLiteral("Send"), QNButtonStyle {QNButtonStyle::Kind::solid}))
    , status_(new QNStatusLine)
{
    scroll_ = new QScrollArea(this);
    QScrollArea* scroll = scroll_;
    // Lets the content follow the viewport's width, so labels wrap and fields stretch instead of
    // keeping their own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    // 1. Heading and close button.
    auto* heading = new QWidget;
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->addWidget(
        section(6,
            {new QNDisplay(QStringLiteral("Send feedback"), std::nullopt, 26),
                new PaletteLabel(QStringLiteral("Read by the person who builds ") + product_ + QStringLiteral("."), 14,
                    QFont::Normal, true)}),
        1, Qt::AlignTop);
    // Made here rather than in the initialiser list because its parent, the heading, exists only
    // now.
    closeButton_ = new CloseButton(heading);
    headingRow->addWidget(closeButton_, 0, Qt::AlignTop);
    column->addWidget(heading);

    // 2. Type.
    auto* segments = new Segments;
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    for (const QNFeedbackType type : allFeedbackTypes) {
        auto* button = new QPushButton(label(type), segments);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        // The enum value is the button's id, which typeButton, readFields and resetDraft use to
        // get from one to the other. The group is exclusive by default, so checking one segment
        // unchecks the others.
        types_->addButton(button, int(type));
        segmentRow->addWidget(button);
    }
    segments->setAccessibleName(QStringLiteral("What is it about?"));
    segmentRow->addStretch();
    column->addWidget(section(8, {fieldLabel(QStringLiteral("What is it about?")), segments}));

    // 3–4. Summary and details.
    summary_->setPlaceholderText(QStringLiteral("One line"));
    summary_->setAccessibleName(QStringLiteral("Summary"));
    QNField::apply(summary_, false);
    column->addWidget(section(6, {fieldLabel(QStringLiteral("Summary")), summary_}));
    details_->setPlaceholderText(QStringLiteral("What happened, or what would make it better?"));
    details_->setAccessibleName(QStringLiteral("Details"));
    // Tab leaves the field instead of typing a tab, so keyboard users can reach the controls below
    // it.
    details_->setTabChangesFocus(true);
    QNField::apply(details_);
    column->addWidget(section(6, {fieldLabel(QStringLiteral("Details")), details_}));

    // 5. Screenshot.
    auto* screenshotRow = new QWidget;
    auto* chipRow = new QHBoxLayout(screenshotRow);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(10);
    chipRow->addWidget(chip_);
    chipRow->addWidget(remove_);
    chipRow->addStretch();
    remove_->hide();
    column->addWidget(screenshotRow);

    // 6–7. Consent and reply address.
    column->addWidget(consent_);
    email_->setPlaceholderText(QStringLiteral("you@example.com"));
    email_->setAccessibleName(QStringLiteral("Email, if you want a reply"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QNField::apply(email_, false);
    column->addWidget(section(6, {fieldLabel(QStringLiteral("Email, if you want a reply")), email_}));

    // 8. Status and send.
    auto* sendRow = new QWidget;
    auto* sendLayout = new QHBoxLayout(sendRow);
    sendLayout->setContentsMargins(0, 0, 0, 0);
    sendLayout->addWidget(status_, 1);
    sendLayout->addStretch();
    sendLayout->addWidget(send_, 0, Qt::AlignVCenter);
    column->addWidget(sendRow);

    // 9. What a message carries.
    column->addWidget(new PaletteLabel(QNFooterCopy::feedbackNote(), 11, QFont::Normal, true));
    column->addStretch();
    // The scroll area takes ownership of the content, whose layout is already complete.
    scroll->setWidget(content);

    // idClicked reports clicks but not setChecked, so code that selects a segment has to call
    // readFields itself, as resetDraft does.
    connect(types_, &QButtonGroup::idClicked, this, [this] { readFields(); });
    connect(summary_, &QLineEdit::textChanged, this, &QNFeedbackForm::readFields);
    connect(details_, &QPlainTextEdit::textChanged, this, &QNFeedbackForm::readFields);
    connect(email_, &QLineEdit::textChanged, this, &QNFeedbackForm::readFields);
    // Consent is not a draft field, so there is nothing to copy and refresh alone is enough.
    connect(consent_, &QNConsentCheck::toggled, this, &QNFeedbackForm::refresh);
    connect(chip_, &QAbstractButton::clicked, this, &QNFeedbackForm::chooseScreenshot);
    connect(remove_, &QAbstractButton::clicked, this, &QNFeedbackForm::clearScreenshot);
    connect(send_, &QAbstractButton::clicked, this, &QNFeedbackForm::submit);
    // Return sends from the one-line fields; the details field keeps it for new lines.
    connect(summary_, &QLineEdit::returnPressed, this, &QNFeedbackForm::submit);
    connect(email_, &QLineEdit::returnPressed, this, &QNFeedbackForm::submit);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] {
        if (close_)
            close_();
    });
    // Works while the focus is on the sheet or one of its children, and goes through the close
    // button's click so that both ways of closing run the same code.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, closeButton_, &QAbstractButton::click);

    // Must come after the connections and the layout: it selects the default type and brings the
    // button, screenshot row and details height to their first state.
    resetDraft();
}

bool QNFeedbackForm::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (qnIsThemeEvent(event)) {
        // The sheet sits on the card colour, under the scroll bars too.
        QPalette colours = scroll_->palette();
        colours.setColor(QPalette::Window, QNPalette::of(this).card);
        scroll_->setPalette(colours);
        scroll_->viewport()->setAutoFillBackground(true);
        scroll_->viewport()->setPalette(colours);
    }
    return handled;
}

QAbstractButton* QNFeedbackForm::typeButton(QNFeedbackType type) const
{
    return types_->button(int(type));
}

bool QNFeedbackForm::isConsentGiven() const
{
    return consent_->isOn();
}

// Guards both the look of the button and submit itself. The second matters because Return in a
// one-line field calls submit directly, even while the button is disabled.
bool QNFeedbackForm::canSend() const
{
    return consent_->isOn() && draft_.isComplete() && state_.kind != QNSendState::Kind::sending;
}

// Copies the widgets into the draft and leaves the screenshot alone, since that has no text widget
// to be read from.
void QNFeedbackForm::readFields()
{
    // checkedId() is -1 when nothing is checked; raising it to 0 keeps the cast inside the enum,
    // at `bug`.
    draft_.type = QNFeedbackType(std::max(0, types_->checkedId()));
    draft_.title = summary_->text();
    draft_.description = details_->toPlainText();
    draft_.email = email_->text();
    refresh();
}

// Derives what is shown from the current values and changes none of them, so it can be called
// after any change and as often as needed.
void QNFeedbackForm::refresh()
{
    send_->setEnabled(canSend());
    send_->setOpacity(canSend() ? 1.0 : 0.6);
    chip_->setName(screenshotName_.value_or(QString()));
    remove_->setVisible(screenshotName_.has_value());
    // Four to ten lines of details, growing with the text.
    const QFontMetrics metrics(details_->font());
    // The document's height is in lines. With a line spacing of 16 and no margins, one line gives
    // 4 * 16 + 22 = 86 points and twenty lines give 10 * 16 + 22 = 182; beyond ten the field
    // scrolls.
    const int lines = std::clamp(int(details_->document()->size().height()), 4, 10);
    const QMargins margins = details_->contentsMargins();
    details_->setFixedHeight(lines * metrics.lineSpacing() + 2 * 11 + margins.top() + margins.bottom());
}

// state_ is stored before refresh because canSend reads it; entering the sending state is what
// disables the button.
void QNFeedbackForm::setState(const QNSendState& state)
{
    state_ = state;
    status_->setState(state_);
    refresh();
}

// Empties the draft and the fields together, but leaves consent and the status as they are.
// Clearing a filled field runs readFields through its signal, which can copy text from fields not
// yet cleared back into the draft, so the last call here settles it. That call is also needed when
// the fields were already empty and sent no signal.
void QNFeedbackForm::resetDraft()
{
    draft_ = {};
    screenshotName_.reset();
    types_->button(int(QNFeedbackType::feedback))->setChecked(true);
    summary_->clear();
    details_->clear();
    email_->clear();
    readFields();
}

void QNFeedbackForm::chooseScreenshot()
{
    if (!chooser_)
        return;
    // A cancelled choice leaves an earlier screenshot attached.
    if (const std::optional<QString> path = chooser_(this))
        attachScreenshot(*path);
}

// Reads the file at once, so later changes on disk do not alter what is sent. On failure it
// returns false before touching anything, and an earlier screenshot stays.
bool QNFeedbackForm::attachScreenshot(const QString& path)
{
    std::optional<QByteArray> bytes = readRegularFile(path, screenshotLimit);
    if (!bytes)
        return false;
    draft_.screenshot = std::move(*bytes);
    // The name is what refresh looks at to show the chip and "Remove", so it has to be set and
    // cleared together with the bytes. Only the last part of the path is kept.
    screenshotName_ = QFileInfo(path).fileName();
    refresh();
    return true;
}

void QNFeedbackForm::clearScreenshot()
{
    draft_.screenshot.reset();
    screenshotName_.reset();
    refresh();
}

void QNFeedbackForm::submit()
{
    if (!canSend())
        return;
    // Set before the client is called: from here canSend is false, so a second Return or click
    // cannot send the message twice, and a quick reply is not overwritten by the sending state.
    setState(QNSendState::sending());
    // Becomes null when the form is destroyed, which lets the completion tell whether there is
    // still a sheet to update.
    const QPointer<QNFeedbackForm> form(this);
    // The completion holds the client, so a sheet closed meanwhile neither cancels nor receives it.
    client_->sendFeedback(
        draft_, screen_, product_, consent_->isOn(), [form, client = client_](QNFooterOutcome outcome) {
            if (!form)
                return;
            if (!outcome) {
                // After a failure the draft and consent stay, and leaving the sending state
                // enables the button again for another try.
                form->setState(QNSendState::done(QNFooterCopy::failure(outcome.error())));
            } else if (*outcome == QNFooterResult::preview) {
                // A preview keeps the fields and consent as well.
                form->setState(QNSendState::done(QNFooterCopy::preview()));
            } else {
                // Clears the message first and then the consent, so the next one needs fresh
                // agreement. The status is set last and the emptied form leaves Send disabled.
                form->resetDraft();
                form->consent_->setOn(false);
                form->setState(QNSendState::done(QNFooterCopy::feedbackSent(form->product_)));
            }
        });
}

} // namespace QuillonUI

#include "moc_QNFeedbackForm.cpp"
