/*
 * Builds one row as a button that holds a column of labels: the layout draws the text and answers
 * the size questions, while the paint handler adds the selection tint and the focus ring. The
 * entry and the selected flag are copied in at construction and nothing here changes them later,
 * so a changed selection needs a new row.
 */
#include "app/Memory/MemoryRow.h"

#include "app/Memory/MemoryElidedPath.h"
#include "app/Memory/MemoryLibraryState.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FocusRing.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::MemoryEntry;

namespace {

QLabel* rowText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = makeText(text, font, color, parent);
    // Lets a press on the text fall through to the row, so the button gets the click wherever it
    // lands.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setWordWrap(true);
    return label;
}

} // namespace

MemoryRow::MemoryRow(const MemoryEntry& entry, bool selected, bool hasCopy, QWidget* parent)
    : QAbstractButton(parent)
    , entry_(entry)
    , selected_(selected)
{
    setObjectName(QStringLiteral("memoryRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const QString name = displayName(entry.name());
    setAccessibleName(name);
    // Files of one name differ in their folder: read the path with the name.
    setAccessibleDescription(displayPath(entry.path));
    // The button's own text is not painted, since paintEvent draws none; the visible name is the
    // label below.
    setText(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(5);
    // A long name takes two lines at most and never widens the page.
    name_ = LineLimitedLabel::make(name, textFont(TextStyle::headline), QColor(Qt::white), 2, this);
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    name_->setObjectName(QStringLiteral("name"));
    layout->addWidget(name_);
    meta_ = rowText(metaLine(entry), textFont(TextStyle::caption), FerrowindTheme::mint(), this);
    meta_->setObjectName(QStringLiteral("meta"));
    layout->addWidget(meta_);
    path_ = new MemoryElidedPath(displayPath(entry.path), textFont(TextStyle::caption), FerrowindTheme::muted(), this);
    path_->setObjectName(QStringLiteral("path"));
    path_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(path_);
    if (hasCopy) {
        badge_ = rowText(copyBadgeText(), textFont(TextStyle::caption), FerrowindTheme::amber(), this);
        badge_->setObjectName(QStringLiteral("copyBadge"));
        layout->addWidget(badge_);
    }
    // The vertical hint is a lower bound: the row may grow but not shrink under its wrapped text.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString MemoryRow::metaLine(const MemoryEntry& entry)
{
    return MemoryLibraryState::agentName(entry.agent) + QStringLiteral(" · ") + fromUtf8(entry.scope)
        + QStringLiteral(" · ") + fileSizeText(entry.bytes);
}

QSize MemoryRow::sizeHint() const
{
    // QAbstractButton knows nothing of the layout inside it, so the three size overrides pass the
    // question on.
    return layout()->sizeHint();
}

QSize MemoryRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

int MemoryRow::heightForWidth(int width) const
{
    // The total height includes the layout's margins, here 10 above and 10 below.
    return layout()->totalHeightForWidth(width);
}

void MemoryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    if (selected_) {
        QColor tint = FerrowindTheme::mint();
        // One tenth opacity keeps the labels readable over the tint.
        tint.setAlphaF(0.1F);
        painter.fillPath(shape, tint);
    }
    // Drawn after the tint with the same radius of 8, so a selected and focused row shows both.
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), 8);
}

} // namespace Ferrowind

#include "moc_MemoryRow.cpp"
