/*
 * Builds the list's widgets in one go from a prepared Content value: a caption, a clickable row
 * for each visible entry and the paging bar. Filtering, paging and the choice of selection are
 * done by the caller; clicks leave through the callbacks given to the constructor. Nothing here
 * updates the rows or labels afterwards, so a changed state needs a new view. A row leaves its
 * texts to child labels in a layout and paints only the selection tint and the focus ring itself.
 */
#include "app/Plugins/PluginLedgerView.h"

#include "app/Plugins/PluginCountCopy.h"
#include "app/Plugins/PluginLedger.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::PluginInventoryEntry;

namespace {

QLabel* line(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = makeText(text, font, color);
    // Wrapping ties the label's height to its width, which is why the row has to answer
    // heightForWidth.
    label->setWordWrap(true);
    // The row takes the click, not its texts.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

QString PluginLedgerRow::versionsText(const PluginInventoryEntry& entry)
{
    return PluginCountCopy::counted(static_cast<qint64>(entry.versions.size()), QStringLiteral("version"));
}

// When sizeComplete is false the byte count is only a lower bound, and the prefix says so instead
// of passing it off as a total.
QString PluginLedgerRow::skillsText(const PluginInventoryEntry& entry)
{
    return PluginCountCopy::counted(static_cast<qint64>(entry.skillNames().size()), QStringLiteral("skill name"))
        + QStringLiteral(" · ") + (entry.sizeComplete() ? QString() : QStringLiteral("At least "))
        + fileSizeText(entry.bytes());
}

// The entry is read only during construction and its id is copied, so it need not outlive the row.
PluginLedgerRow::PluginLedgerRow(const PluginInventoryEntry& entry, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , id_(entry.id())
    , selected_(selected)
    , layout_(new QVBoxLayout(this))
{
    setCursor(Qt::PointingHandCursor);
    // A clicked row keeps the focus, as a row opened from the keyboard does.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const QString owner = fromUtf8(ContextCore::toString(entry.owner));
    setAccessibleName(QStringLiteral("Inspect ") + displayName(entry.name) + QStringLiteral(" for ") + owner);
    // Plugins of one name differ in their marketplace and setting.
    setAccessibleDescription(
        QStringLiteral("%1 · %2").arg(displayName(entry.marketplace), fromUtf8(entry.settingLabel())));
    layout_->setContentsMargins(12, 12, 12, 12);
    layout_->setSpacing(7);

    auto* first = new QHBoxLayout;
    // Without the layout's own spacing, the explicit 8 pixels are the whole gap between name and
    // count. The name has the only stretch and takes the remaining width.
    first->setSpacing(0);
    // A long name elides on its one line and never widens the page.
    QLabel* name = LineLimitedLabel::make(
        displayName(entry.name), textFont(TextStyle::headline), FerrowindTheme::palette().foreground, 1);
    name->setObjectName(QStringLiteral("name"));
    first->addWidget(name, 1);
    first->addSpacing(8);
    QLabel* versions = line(versionsText(entry), textFont(TextStyle::caption), FerrowindTheme::mint());
    // Undoes the wrapping set by the helper: the count stays on one line and the name gives way
    // when space is short.
    versions->setWordWrap(false);
    first->addWidget(versions, 0, Qt::AlignTop);
    layout_->addLayout(first);
    layout_->addWidget(line(owner + QStringLiteral(" · ") + displayName(entry.marketplace),
        textFont(TextStyle::caption), FerrowindTheme::muted()));
    layout_->addWidget(line(skillsText(entry), textFont(TextStyle::caption), FerrowindTheme::muted()));
    // An entry without preferences gets the amber colour, so its setting line stands out from the
    // muted ones around it.
    setting_ = line(fromUtf8(entry.settingLabel()), textFont(TextStyle::caption),
        entry.preferences.empty() ? FerrowindTheme::amber() : FerrowindTheme::muted());
    setting_->setObjectName(QStringLiteral("setting"));
    layout_->addWidget(setting_);
}

// Relies on child order: labels come back in the order they became children of the row, so the
// name and version count lead because their layout is added before the other lines. Reordering the
// constructor's layout calls reorders this list too.
QStringList PluginLedgerRow::lines() const
{
    QStringList texts;
    for (QLabel* label : findChildren<QLabel*>())
        texts.push_back(label->text());
    return texts;
}

QSize PluginLedgerRow::sizeHint() const
{
    return layout_->sizeHint();
}

QSize PluginLedgerRow::minimumSizeHint() const
{
    return layout_->minimumSize();
}

// Wrapped lines need more height in a narrower row, and only the layout can add that up for all of
// them.
int PluginLedgerRow::heightForWidth(int width) const
{
    return layout_->heightForWidth(width);
}

// QAbstractButton draws nothing and leaves this method pure virtual, so the row must supply it.
// Children are painted after their parent, which puts the tint behind the texts. Selection and
// focus are independent, and a row can show both.
void PluginLedgerRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        QColor tint = FerrowindTheme::mint();
        tint.setAlphaF(0.10F);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(shape, tint);
    }
    if (hasFocus()) {
        QPen pen(FerrowindTheme::mint());
        pen.setWidthF(1.5);
        painter.setPen(pen);
        // The pen is centred on the outline, so a width of 1.5 reaches 0.75 pixels outwards. The
        // inset of 1 keeps the ring from being cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
    }
}

// The callbacks are copied into the connections and live as long as those do. Each must hold a
// function, since calling an empty std::function throws. The content is read only here and may be
// temporary.
PluginLedgerView::PluginLedgerView(const Content& content, std::function<void(const std::string&)> select,
    std::function<void()> previous, std::function<void()> next, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pluginLedger"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    caption_
        = makeText(PluginLedger::caption(content.matchCount), textFont(TextStyle::caption), FerrowindTheme::muted());
    caption_->setObjectName(QStringLiteral("ledgerCaption"));
    layout->addWidget(caption_);
    layout->addSpacing(12);

    for (const PluginInventoryEntry& entry : content.visible) {
        // Without a selection id no row is tinted, and the same holds when the selected entry is
        // on another page, because only visible entries are compared.
        auto* row = new PluginLedgerRow(entry, content.selectionID && *content.selectionID == entry.id());
        // The id is captured by value because the entry belongs to the content, which may be gone
        // by the time of the click.
        connect(row, &QAbstractButton::clicked, this, [select, id = entry.id()] { select(id); });
        rows_.push_back(row);
        layout->addWidget(row);
        layout->addSpacing(3);
        layout->addWidget(dividerLine(Qt::Horizontal));
        layout->addSpacing(3);
    }

    layout->addSpacing(12);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    previous_ = new FerrowindButton(QStringLiteral("Previous"));
    previous_->setObjectName(QStringLiteral("previous"));
    // Whether a button can be used is decided by the caller along with the rest of the content;
    // this view does not compare the page with the count.
    previous_->setEnabled(content.previousEnabled);
    connect(previous_, &QAbstractButton::clicked, this, [previous] { previous(); });
    next_ = new FerrowindButton(QStringLiteral("Next"));
    next_->setObjectName(QStringLiteral("next"));
    next_->setEnabled(content.nextEnabled);
    connect(next_, &QAbstractButton::clicked, this, [next] { next(); });
    pageLabel_ = makeText(content.pageLabel, textFont(TextStyle::caption), FerrowindTheme::palette().foreground);
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    bar->addWidget(previous_);
    // This stretch and the equal one after the label share the spare width, pushing the buttons to
    // the two edges.
    bar->addStretch(1);
    bar->addWidget(pageLabel_);
    bar->addStretch(1);
    bar->addWidget(next_);
    layout->addLayout(bar);
}

} // namespace Ferrowind

#include "moc_PluginLedgerView.cpp"
