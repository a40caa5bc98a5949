/*
 * Builds the row for one context file in two arrangements, a wide line and a compact stack, and
 * hands both to a FirstFitContainer, whose current index layoutIndex() reports. The constructor
 * builds both in full from the item it keeps. Each has its own labels and buttons, since a widget
 * can sit in only one place, so the helpers return a new widget on each call. A click on "Preview"
 * goes to the caller's action, while the reveal button calls the file manager directly.
 */
#include "app/Shell/ContextFileRow.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FileManagerReveal.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolButton.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AIContextItem;
using ContextCore::AIContextKind;
using ContextCore::AIContextOrigin;

namespace {

QLabel* sizeText(const AIContextItem& item)
{
    // An import that is no regular file has no size worth showing: it is never read.
    if (item.unreadable) {
        QLabel* label = makeText(
            ContextFileRow::unreadableWord(), textFont(TextStyle::caption, QFont::DemiBold), FerrowindTheme::amber());
        label->setObjectName(QStringLiteral("unreadable"));
        // The label shows a single word, so the tooltip gives the reason, in the same sentence the
        // preview sheet shows for such an item.
        label->setToolTip(ContextFileRow::unreadableSentence());
        return label;
    }
    return makeText(fileSizeText(item.logicalBytes), textFont(TextStyle::caption), FerrowindTheme::muted());
}

SelectableLabel* pathText(const AIContextItem& item)
{
    auto* label = new SelectableLabel(displayName(item.path));
    label->setFont(textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced));
    setTextColor(label, FerrowindTheme::muted());
    // Cutting in the middle keeps both the start of the path and the file name at its end
    // readable.
    label->setElideMode(Qt::ElideMiddle);
    return label;
}

QLabel* nameText(const AIContextItem& item)
{
    return makeText(displayName(item.name), textFont(TextStyle::subheadline, QFont::DemiBold), QColor(Qt::white));
}

QLabel* installedOnlyText()
{
    return makeText(QStringLiteral("Installed only"), textFont(TextStyle::caption2), FerrowindTheme::muted());
}

QLabel* providerText(const AIContextItem& item)
{
    return makeText(
        fromUtf8(ContextCore::toString(item.provider)), textFont(TextStyle::caption), FerrowindTheme::muted());
}

} // namespace

QString ContextFileRow::kindSymbol(AIContextKind kind)
{
    // Without a default case, a compiler that warns about unhandled enumerators points here when a
    // kind is added. A value that matches no case gets the plain document symbol below.
    switch (kind) {
    case AIContextKind::instruction:
        return QStringLiteral("text.book.closed.fill");
    case AIContextKind::skill:
        return QStringLiteral("sparkles.square.fill");
    case AIContextKind::rule:
        return QStringLiteral("checklist");
    case AIContextKind::mcpConfig:
        return QStringLiteral("server.rack");
    case AIContextKind::agentDefinition:
        return QStringLiteral("person.crop.square.filled.and.at.rectangle");
    }
    return QStringLiteral("doc.text");
}

QString ContextFileRow::unreadableWord()
{
    return QStringLiteral("Unreadable");
}

QString ContextFileRow::unreadableSentence()
{
    return QStringLiteral("This import is not a regular file, so it is never read and adds no bytes.");
}

QColor ContextFileRow::kindColor(AIContextKind kind)
{
    return kind == AIContextKind::skill ? FerrowindTheme::blue() : FerrowindTheme::mint();
}

ContextFileRow::ContextFileRow(AIContextItem item, PreviewAction preview, QWidget* parent)
    : QWidget(parent)
    , item_(std::move(item))
    , preview_(std::move(preview))
    , layouts_(new FirstFitContainer)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 9, 0, 9);
    layout->setSpacing(0);
    // Both makers read item_, which the initialiser list has already filled; the parameter `item`
    // has been moved from and must not be used here.
    layouts_->addArrangement(makeWideRow());
    layouts_->addArrangement(makeCompactRow());
    layout->addWidget(layouts_);
}

int ContextFileRow::layoutIndex() const
{
    return layouts_->currentIndex();
}

QWidget* ContextFileRow::makePreviewButton()
{
    auto* button = new FerrowindButton(QStringLiteral("Preview"));
    button->setObjectName(QStringLiteral("preview"));
    connect(button, &QAbstractButton::clicked, this, [this] {
        // The action may be empty: the button is still shown then, but a click does nothing.
        if (preview_)
            preview_(item_);
    });
    return button;
}

QWidget* ContextFileRow::makeRevealButton()
{
    auto* button = new SymbolButton(QStringLiteral("arrow.up.forward.square"), FerrowindTheme::muted(), QSize(18, 18));
    button->setObjectName(QStringLiteral("reveal"));
    button->setToolTip(QStringLiteral("Show in File Manager"));
    // The button shows only a symbol, so its name includes the file's, which lets a screen
    // reader's user tell the buttons of several rows apart.
    button->setAccessibleName(QStringLiteral("Show ") + displayName(item_.name) + QStringLiteral(" in File Manager"));
    // The row's own path, not the link's target: the user sees the file where it was found.
    const QString path = QString::fromStdString(item_.path);
    // The path is captured by value, so the click handler needs nothing from the row or its item.
    connect(button, &QAbstractButton::clicked, this, [path] { FileManagerReveal::reveal(path); });
    return button;
}

QWidget* ContextFileRow::makeWideRow()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("wideRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* icon = new SymbolView(kindSymbol(item_.kind), kindColor(item_.kind), 15);
    icon->setFrameWidth(18);
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* title = new QHBoxLayout;
    title->setSpacing(7);
    title->addWidget(nameText(item_));
    if (item_.applicability == AIContextOrigin::installedOnly)
        title->addWidget(installedOnlyText());
    // The preview sheet applies the same test before it lists the target, so the two should change
    // together.
    if (item_.resolvedPath && *item_.resolvedPath != item_.path) {
        auto* link = new SymbolView(QStringLiteral("link"), FerrowindTheme::blue(), pixelSize(TextStyle::caption2));
        link->setObjectName(QStringLiteral("link"));
        title->addWidget(link);
    }
    // The stretch takes the spare width, so the note and the link mark stay next to the name.
    title->addStretch(1);
    text->addLayout(title);
    text->addWidget(pathText(item_));
    layout->addLayout(text, 1);

    // The text block takes the free width. The flexible gap of at least 10 has the row's spacing on
    // both of its sides; Qt adds the spacing only once between two widgets.
    layout->addSpacing(10 + 12);
    layout->addWidget(providerText(item_));
    QLabel* size = sizeText(item_);
    // A fixed width with right alignment lines the sizes up in a column from row to row, however
    // many digits they have.
    size->setFixedWidth(70);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(size);
    // makeCompactRow() repeats this condition. The two must agree, or a change of arrangement
    // would change which buttons the file has.
    if (item_.kind != AIContextKind::mcpConfig)
        layout->addWidget(makePreviewButton());
    layout->addWidget(makeRevealButton());
    return row;
}

QWidget* ContextFileRow::makeCompactRow()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("compactRow"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(9);
    top->addWidget(new SymbolView(kindSymbol(item_.kind), kindColor(item_.kind), 15));
    QLabel* name = nameText(item_);
    // With Ignored the name's own width does not count, so a long name cannot widen the compact
    // row; the stretch of 1 then gives it the width the symbol, the gap and the size leave.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(name, 1);
    top->addSpacing(8 + 9); // the flexible gap of at least 8, with the spacing on both sides
    top->addWidget(sizeText(item_));
    layout->addLayout(top);

    layout->addWidget(pathText(item_));

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addWidget(providerText(item_));
    if (item_.applicability == AIContextOrigin::installedOnly)
        bottom->addWidget(installedOnlyText());
    // The stretch parts the line: provider and note stay at the left, the buttons at the right.
    bottom->addStretch(1);
    if (item_.kind != AIContextKind::mcpConfig)
        bottom->addWidget(makePreviewButton());
    bottom->addWidget(makeRevealButton());
    layout->addLayout(bottom);
    return row;
}

} // namespace Ferrowind

#include "moc_ContextFileRow.cpp"
