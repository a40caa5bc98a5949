/*
 * Builds a screen's heading twice, as a wide row and as a compact one, and leaves it to a
 * FirstFitContainer to show one of them. The constructor stores the texts before it builds,
 * because both builders read them from the members. Both rows get their words from makeTextBlock
 * and differ in title size, spacing and art. The rows are not rebuilt afterwards, so a changed
 * title needs a new header.
 */
#include "app/Shell/ScreenHeader.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNSectionHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

ScreenHeader::ScreenHeader(const QString& eyebrow, const QString& title, const QString& subtitle,
    ContextDoodleTopic art, bool hero, bool compact, const QStringList& keptSpellings, QWidget* parent)
    : QWidget(parent)
    , eyebrow_(eyebrow)
    , title_(title)
    , subtitle_(subtitle)
    , keptSpellings_(keptSpellings)
    , art_(art)
    , hero_(hero)
    , arrangements_(new FirstFitContainer)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The order is the preference: the wide row is offered first. A compact header leaves it out,
    // so its compact row sits at index 0, which arrangementIndex reports as 1.
    if (!compact)
        arrangements_->addArrangement(makeHorizontal());
    arrangements_->addArrangement(makeCompact());
    layout->addWidget(arrangements_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

int ScreenHeader::arrangementIndex() const
{
    // A header built compact has only the compact arrangement.
    return arrangements_->count() == 1 ? 1 : arrangements_->currentIndex();
}

QString ScreenHeader::accessibleLabel(const QString& eyebrow, const QString& title)
{
    // An empty eyebrow must not leave a leading comma: "" and "Agents" give "Agents", while
    // "Library" and "Agents" give "Library, Agents".
    return eyebrow.isEmpty() ? title : eyebrow + QStringLiteral(", ") + title;
}

QWidget* ScreenHeader::makeTextBlock(double titleSize) const
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    // Lower-cased for display only. An empty eyebrow is passed as no value, not as an empty
    // string.
    const std::optional<QString> eyebrow = eyebrow_.isEmpty() ? std::nullopt : std::optional(eyebrow_.toLower());
    auto* heading
        = new QuillonUI::QNSectionHeader(eyebrow, title_, std::nullopt, std::nullopt, Qt::AlignLeft, titleSize);
    heading->setObjectName(QStringLiteral("heading"));
    heading->titleView()->setKeptSpellings(keptSpellings_);
    heading->setAccessibleName(accessibleLabel(eyebrow_, title_));
    layout->addWidget(heading);
    QLabel* subtitle = makeText(subtitle_, textFont(TextStyle::subheadline), FerrowindTheme::muted());
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    return block;
}

QWidget* ScreenHeader::makeHorizontal() const
{
    auto* row = new QWidget;
    // Both rows hold children named heading, subtitle and art, so a lookup by name has to start
    // from the row it means.
    row->setObjectName(QStringLiteral("horizontal"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(22);
    // The stretch gives the text the width the art leaves. In 600 that is 600 - 72 - 56 = 472
    // beside a doodle and 600 - 200 - 56 = 344 beside the hero, 56 being the 34 added below plus
    // one spacing of 22.
    layout->addWidget(makeTextBlock(27), 1, Qt::AlignVCenter);
    // The flexible gap of at least 12, with the stack's spacing on both of its sides (Qt adds the
    // spacing only once between two widgets).
    layout->addSpacing(12 + 22);
    QWidget* art = nullptr;
    if (hero_) {
        art = new ContextHeroArt;
        art->setFixedSize(200, 92);
    } else {
        art = new ContextDoodleArt(art_);
        art->setFixedSize(72, 72);
    }
    art->setObjectName(QStringLiteral("art"));
    layout->addWidget(art, 0, Qt::AlignVCenter);
    return row;
}

QWidget* ScreenHeader::makeCompact() const
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("compact"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(makeTextBlock(22), 1, Qt::AlignTop);
    layout->addSpacing(8 + 14); // the flexible gap of at least 8, with the spacing on both sides
    // The hero picture belongs to the wide row alone; this row draws the topic's doodle even when
    // hero_ is set.
    auto* art = new ContextDoodleArt(art_);
    art->setObjectName(QStringLiteral("art"));
    art->setFixedSize(46, 46);
    layout->addWidget(art, 0, Qt::AlignTop);
    return row;
}

} // namespace Ferrowind

#include "moc_ScreenHeader.cpp"
