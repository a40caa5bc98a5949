/*
 * Shows one context file read-only in a sheet. The constructor builds the fixed header, draws the
 * Loading state and starts a background read. read() turns the item into a State, and setState()
 * stores it, rebuilds the content area and emits stateChanged(). The variant in state_ alone
 * decides what rebuildContent() puts there: a spinner, a failure sentence, an empty-file notice or
 * the text.
 */
#include "app/Shell/ContextDocumentPreviewSheet.h"

#include "app/Core/BackgroundJobs.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/ContextFileRow.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/OutlinedRoundedRect.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include "ContextCore/Skills/SkillDocumentReader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>

namespace Ferrowind {

using ContextCore::AIContextItem;
using ContextCore::SkillDocument;

namespace {

// The text's frame: the canvas colour in a rounded rectangle with a 1-point outline.
class DocumentFrame : public QWidget {
public:
    explicit DocumentFrame(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintOutlinedRoundedRect(painter, QRectF(rect()), 10, FerrowindTheme::canvas(), FerrowindTheme::line());
    }
};

// The row is made without a parent, so the caller has to put it in a layout that gives it one.
QWidget* symbolLabel(
    const QString& symbol, const QString& text, const QFont& font, const QColor& color, bool selectable)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // The symbol follows the font it stands beside: a font 16 high gets a symbol of 14.
    layout->addWidget(new SymbolView(symbol, color, QFontMetrics(font).height() - 2), 0, Qt::AlignVCenter);
    if (selectable) {
        auto* label = new SelectableLabel(text);
        label->setFont(font);
        setTextColor(label, color);
        layout->addWidget(label, 1);
    } else {
        layout->addWidget(makeText(text, font, color), 1);
    }
    return row;
}

} // namespace

// The item is taken by value and moved in, so the sheet keeps its own copy whatever the caller
// does with the original.
ContextDocumentPreviewSheet::ContextDocumentPreviewSheet(BackgroundJobs& jobs, AIContextItem item, QWidget* parent)
    : SheetDialog(parent)
    , item_(std::move(item))
    , done_(new FerrowindButton(QStringLiteral("Done")))
    , layout_(new QVBoxLayout(this))
    , jobs_(new BackgroundJobs(BackgroundJobs::inside(jobs), this))
{
    setWindowTitle(displayName(item_.name));
    setMinimumSize(720, 520);
    setSurface(FerrowindTheme::panel(), QColor(Qt::white));

    layout_->setContentsMargins(22, 22, 22, 22);
    layout_->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    QLabel* name = makeText(displayName(item_.name), textFont(TextStyle::title2, QFont::Bold), QColor(Qt::white));
    name->setObjectName(QStringLiteral("name"));
    titles->addWidget(name);
    const QString metadata = displayName(item_.source) + QStringLiteral(" · ")
        + fromUtf8(ContextCore::toString(item_.kind)) + QStringLiteral(" · ")
        + fromUtf8(ContextCore::toString(item_.provider));
    QLabel* meta = makeText(metadata, textFont(TextStyle::caption), FerrowindTheme::muted());
    meta->setObjectName(QStringLiteral("metadata"));
    titles->addWidget(meta);
    header->addLayout(titles);
    header->addStretch(1);
    header->addWidget(done_, 0, Qt::AlignTop);
    layout_->addLayout(header);
    setCancelButton(done_);
    // The button ends in reject(), the slot QDialog itself calls for Escape.
    connect(done_, &QAbstractButton::clicked, this, &QDialog::reject);

    auto* path = new SelectableLabel(displayName(item_.path));
    path->setObjectName(QStringLiteral("path"));
    path->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    setTextColor(path, FerrowindTheme::muted());
    layout_->addWidget(path);

    // The target gets its own line only when it differs from the path, so the same path is not
    // printed twice.
    if (item_.resolvedPath && *item_.resolvedPath != item_.path) {
        QWidget* resolved = symbolLabel(QStringLiteral("link"), displayName(*item_.resolvedPath),
            textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced), FerrowindTheme::blue(), true);
        resolved->setObjectName(QStringLiteral("resolvedPath"));
        layout_->addWidget(resolved);
    }

    // The content is built before the read starts, so the loading notice is in place and there is
    // a content widget for the result to replace.
    rebuildContent();
    startRead();
}

// Static and given only the item, so it touches no widget and can run off the main thread. A
// refusal or an exception comes back as Failed, so the sheet leaves the Loading state in those
// cases too.
ContextDocumentPreviewSheet::State ContextDocumentPreviewSheet::read(const AIContextItem& item)
{
    // Not a regular file (a device, a FIFO, a file of /proc): reading it would show live data or
    // never end.
    if (item.unreadable)
        return Failed {ContextFileRow::unreadableSentence()};
    try {
        // Both branches are existing const strings, so the reference binds to the item's own one
        // without a copy.
        const std::string& target = item.resolvedPath ? *item.resolvedPath : item.path;
        auto result = ContextCore::SkillDocumentReader::read(target, readLimit, item.kind);
        if (result)
            return *result;
        return Failed {fromUtf8(ContextCore::errorDescription(result.error()))};
    } catch (...) {
        return Failed {QStringLiteral("The file could not be read safely.")};
    }
}

ContextDocumentPreviewSheet* ContextDocumentPreviewSheet::present(
    BackgroundJobs& jobs, const AIContextItem& item, QWidget* window)
{
    auto* sheet = new ContextDocumentPreviewSheet(jobs, item, window);
    // The static present() of this class hides the base's member function of the same name, so the
    // call has to be qualified.
    sheet->SheetDialog::present();
    return sheet;
}

void ContextDocumentPreviewSheet::startRead()
{
    // The bounded read is short, so it is not interrupted; its jobs are the sheet's, so a result
    // that arrives after the sheet closed is dropped.
    jobs_->run<State>({
        .work = [item = item_](std::stop_token) { return read(item); },
        .apply = [this](State& state) { setState(std::move(state)); },
    });
}

void ContextDocumentPreviewSheet::setState(State state)
{
    // The state is stored before the rebuild, which reads it, and the signal comes last, so
    // listeners find both state() and the widgets up to date.
    state_ = std::move(state);
    rebuildContent();
    emit stateChanged();
}

void ContextDocumentPreviewSheet::rebuildContent()
{
    // There is no old content on the first call, from the constructor. Later the old widget is
    // hidden at once, because deleteLater() waits for the event loop and the widget would
    // otherwise stay visible, out of the layout, until then.
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("content"));
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    if (std::holds_alternative<Loading>(state_)) {
        layout->addStretch(1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(new BusyIndicator(18));
        row->addSpacing(6);
        QLabel* label = makeText(
            QStringLiteral("Reading the selected local text…"), textFont(TextStyle::body), FerrowindTheme::muted());
        label->setObjectName(QStringLiteral("loading"));
        row->addWidget(label);
        row->addStretch(1);
        layout->addLayout(row);
        layout->addStretch(1);
    } else if (const auto* failure = std::get_if<Failed>(&state_)) {
        layout->addWidget(new ContentUnavailableView(QStringLiteral("Preview unavailable"),
                              QStringLiteral("exclamationmark.triangle"), failure->sentence),
            1);
    } else {
        // With Loading and Failed ruled out, the document is the one alternative of the three that
        // is left.
        const auto& document = std::get<SkillDocument>(state_);
        if (document.truncated) {
            // The size in this sentence is readLimit written out, 262,144 = 256 × 1024, so a new
            // limit needs a new text.
            QWidget* label = symbolLabel(QStringLiteral("scissors"), QStringLiteral("Preview truncated at 256 KiB"),
                textFont(TextStyle::caption), FerrowindTheme::amber(), false);
            label->setObjectName(QStringLiteral("truncated"));
            layout->addWidget(label);
        }
        if (document.text.empty()) {
            layout->addWidget(
                new ContentUnavailableView(QStringLiteral("This file is empty"), QStringLiteral("doc.text")), 1);
        } else {
            auto* frame = new DocumentFrame;
            auto* frameLayout = new QVBoxLayout(frame);
            // The frame keeps the scroll bars clear of its rounded outline; the text itself sits 14
            // points in from the outline, the frame's margin included.
            constexpr int frameMargin = 3;
            frameLayout->setContentsMargins(frameMargin, frameMargin, frameMargin, frameMargin);
            auto* text = new QPlainTextEdit;
            text->setObjectName(QStringLiteral("text"));
            text->setReadOnly(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            // Lines keep the breaks they have in the file; a long one is reached with the
            // horizontal scroll bar.
            text->setLineWrapMode(QPlainTextEdit::NoWrap);
            text->setFrameShape(QFrame::NoFrame);
            text->setFont(textFont(TextStyle::body, std::nullopt, FontDesign::monospaced));
            // Read-only text: selectable, but with no caret to suggest it can be edited.
            text->setCursorWidth(0);
            text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            // The document's own margin is 14 - 3 = 11, and the frame's 3 completes the 14.
            text->document()->setDocumentMargin(14 - frameMargin);
            QPalette palette = text->palette();
            // Base is the colour DocumentFrame paints, so the editor's background blends into the
            // frame around it.
            palette.setColor(QPalette::Base, FerrowindTheme::canvas());
            palette.setColor(QPalette::Text, QColor(Qt::white));
            text->setPalette(palette);
            // The bytes are decoded as UTF-8, and markup in the file is shown as typed, not
            // rendered.
            text->setPlainText(QString::fromStdString(document.text));
            frameLayout->addWidget(text);
            layout->addWidget(frame, 1);
        }
    }
    // The new content goes to the end of the sheet's layout, below the header and the paths, and
    // its stretch takes the height they leave.
    layout_->addWidget(content_, 1);
}

} // namespace Ferrowind

#include "moc_ContextDocumentPreviewSheet.cpp"
