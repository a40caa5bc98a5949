/*
 * Presents one redundancy finding as a panel that folds and unfolds. The constructor builds the
 * lasting parts from the row's own copy of the finding: a header in two arrangements, the agents
 * line and the recommendation. The evidence and member cards are built by makeDetail() when the
 * row opens and thrown away when it closes. Clicks go through setExpanded(), which stores the
 * state, lets applyExpanded() bring the widgets in line and then emits the signal. The static
 * helpers turn finding data into text, colours and tags.
 */
#include "app/Skills/RedundancyFindingRow.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Skills/SkillsLedgerLayout.h"
#include "app/Skills/TintedSurface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::SkillRedundancyConfidence;
using ContextCore::SkillRedundancyFinding;
using ContextCore::SkillRedundancyKind;
using ContextCore::SkillRedundancyMember;

namespace {

// Shared by title() and memberNames(), so both separate names in the same way.
const QString arrow = QStringLiteral(" \u2194 ");

// The spacing is absolute, in pixels added between letters, so it does not scale with `size`.
QFont tracked(int size, qreal tracking)
{
    QFont font = systemFont(size, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// The small bold heading of the unfolded part.
QLabel* sectionHeading(const QString& text, QWidget* parent)
{
    return makeText(text, tracked(9, 0.7), FerrowindTheme::muted(), parent);
}

// Takes its colour and wording from the public static helpers, so the badge agrees with what other
// callers of kindColor() and kindLabel() get. Upper case is applied here alone; kindLabel() itself
// returns the text as it is.
QWidget* kindBadge(SkillRedundancyKind kind, QWidget* parent)
{
    const QColor color = RedundancyFindingRow::kindColor(kind);
    auto* badge = new TintedSurface(Tint::of(color, 0.11, 0, 9), parent);
    badge->setObjectName(QStringLiteral("kindBadge"));
    auto* layout = new QHBoxLayout(badge);
    layout->setContentsMargins(7, 4, 7, 4);
    auto* label = makeText(RedundancyFindingRow::kindLabel(kind).toUpper(), tracked(9, 0.5), color, badge);
    layout->addWidget(label);
    // The fixed policy keeps the tinted background tight around the label instead of stretching
    // with the header.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

// A two-way choice: every value other than high reads as medium, so a further confidence level
// would need its own case here.
QLabel* confidenceBadge(SkillRedundancyConfidence confidence, QWidget* parent)
{
    const bool high = confidence == SkillRedundancyConfidence::high;
    auto* label = makeText(high ? QStringLiteral("High confidence") : QStringLiteral("Medium confidence"),
        textFont(TextStyle::caption2, QFont::DemiBold), high ? FerrowindTheme::mint() : FerrowindTheme::amber(),
        parent);
    label->setObjectName(QStringLiteral("confidenceBadge"));
    return label;
}

// Counts members, not distinct names, so it can be larger than the number of names in the title.
QString definitionCount(const SkillRedundancyFinding& finding)
{
    return QString::number(finding.members.size()) + QStringLiteral(" physical definitions");
}

} // namespace

// `finding` is moved into finding_, so the body must read the member and not the parameter. The
// starting fold state is stored directly, without going through setExpanded(), so building an
// unfolded row emits no expandedChanged.
RedundancyFindingRow::RedundancyFindingRow(SkillRedundancyFinding finding, bool expanded, QWidget* parent)
    : Panel(18, parent)
    , finding_(std::move(finding))
    , expanded_(expanded)
{
    setObjectName(QStringLiteral("redundancyFindingRow"));
    contentLayout()->setAlignment(Qt::AlignLeft);
    QVBoxLayout* column = contentLayout();
    column->setSpacing(11);

    header_ = new FirstFitContainer(this);
    header_->setObjectName(QStringLiteral("findingHeader"));
    // The wide header goes in first and the compact one second. headerButtons_ fills in the same
    // order, and headerButton() relies on that to match the container's index to a button.
    header_->addArrangement(makeHeader(false));
    header_->addArrangement(makeHeader(true));
    column->addWidget(header_);

    // The agents line.
    auto* agentsLine = new QHBoxLayout;
    agentsLine->setSpacing(7);
    const QFont small = textFont(TextStyle::caption2);
    // Without affected runtimes a single sentence takes the place of the agent names, so agents_
    // has at least one label and agentTexts() returns that sentence.
    if (finding_.affectedRuntimes.empty()) {
        agents_.push_back(makeText(QStringLiteral("No active exposure proven"), small, FerrowindTheme::muted(), this));
    } else {
        for (ContextCore::AgentRuntime runtime : finding_.affectedRuntimes) {
            agents_.push_back(makeText(SkillsLedgerLayout::agentName(runtime),
                textFont(TextStyle::caption2, QFont::DemiBold), FerrowindTheme::muted(), this));
        }
    }
    for (QLabel* agent : agents_)
        agentsLine->addWidget(agent);
    agentsLine->addStretch(1);
    // An empty text means there is no duplicate size worth showing, and then no label is created
    // at all.
    const QString bytes = bytesText(finding_.estimatedDuplicateBytes);
    if (!bytes.isEmpty()) {
        bytes_ = makeText(
            bytes, textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced), FerrowindTheme::muted(), this);
        bytes_->setObjectName(QStringLiteral("duplicateBytes"));
        agentsLine->addWidget(bytes_);
    }
    column->addLayout(agentsLine);

    recommendation_
        = makeText(fromUtf8(finding_.recommendation), textFont(TextStyle::caption), FerrowindTheme::muted(), this);
    recommendation_->setObjectName(QStringLiteral("recommendation"));
    recommendation_->setWordWrap(true);
    column->addWidget(recommendation_);
    // Comes last because it updates the chevrons and buttons that makeHeader() collected, and
    // appends the detail below whatever the column already holds.
    applyExpanded();
}

// Called once per arrangement, so each header has its own labels, chevron and button. The chevron
// and button are also recorded in member lists, which lets applyExpanded() update both headers,
// including the one not on display.
QWidget* RedundancyFindingRow::makeHeader(bool compact)
{
    auto* button = new HeaderButton;
    button->setObjectName(compact ? QStringLiteral("compactHeader") : QStringLiteral("wideHeader"));
    QHBoxLayout* row = button->row();
    auto* chevron
        = new SymbolView(QStringLiteral("chevron.right"), FerrowindTheme::muted(), pixelSize(TextStyle::body));
    chevrons_.push_back(chevron);
    auto* titleLabel = makeText(title(finding_), textFont(TextStyle::headline), FerrowindTheme::palette().foreground);
    titleLabel->setObjectName(QStringLiteral("findingTitle"));
    auto* count = makeText(definitionCount(finding_), textFont(TextStyle::caption2), FerrowindTheme::muted());
    // The wide form puts everything on one line with the count under the title, and the title does
    // not wrap. The compact form gives the title a line of its own below the badges.
    if (!compact) {
        row->setSpacing(11);
        chevron->setFrameWidth(14);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
        row->addWidget(kindBadge(finding_.kind, button), 0, Qt::AlignVCenter);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        titles->addWidget(titleLabel);
        titles->addWidget(count);
        row->addLayout(titles);
        row->addStretch(1);
        row->addWidget(confidenceBadge(finding_.confidence, button), 0, Qt::AlignVCenter);
    } else {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(7);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(chevron, 0, Qt::AlignVCenter);
        line->addWidget(kindBadge(finding_.kind, button), 0, Qt::AlignVCenter);
        line->addStretch(1);
        line->addWidget(confidenceBadge(finding_.confidence, button), 0, Qt::AlignVCenter);
        stack->addLayout(line);
        // A title longer than the row wraps here rather than widening it.
        titleLabel->setWordWrap(true);
        stack->addWidget(titleLabel);
        stack->addWidget(count);
        row->addLayout(stack, 1);
    }
    // Flips the row's shared state rather than one kept per button, so either header can fold what
    // the other unfolded.
    connect(button, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
    headerButtons_.push_back(button);
    return button;
}

QAbstractButton* RedundancyFindingRow::headerButton() const
{
    // A negative index, meaning no arrangement is current, is treated as the wide header at 0.
    // value() then returns null instead of failing if the index has no button.
    const int index = std::max(header_->currentIndex(), 0);
    return headerButtons_.value(index);
}

int RedundancyFindingRow::headerArrangement() const
{
    // Passes the container's index on as it is, without the lower limit that headerButton()
    // applies.
    return header_->currentIndex();
}

QStringList RedundancyFindingRow::agentTexts() const
{
    QStringList texts;
    for (const QLabel* label : agents_)
        texts.push_back(label->text());
    return texts;
}

void RedundancyFindingRow::setExpanded(bool expanded)
{
    // Setting the present state again does nothing, so listeners hear of real changes only.
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    applyExpanded();
    // Emitted last, so a listener that reads the row finds the new state and the detail already in
    // place.
    emit expandedChanged(expanded_);
}

// Brings the widgets in line with expanded_. It can be called repeatedly without harm, because the
// detail is built only when it is missing and removed only when it is there.
void RedundancyFindingRow::applyExpanded()
{
    for (SymbolView* chevron : chevrons_)
        chevron->setSymbol(expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    const QString name = title(finding_);
    // The spoken name tells what a click will do, not the present state: an open row says
    // "Collapse" followed by the title.
    for (QAbstractButton* button : headerButtons_)
        button->setAccessibleName((expanded_ ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + name);
    if (expanded_ && !detail_) {
        detail_ = makeDetail();
        contentLayout()->addWidget(detail_);
    } else if (!expanded_ && detail_) {
        // Built again when unfolded: folded rows of a long list stay light.
        contentLayout()->removeWidget(detail_);
        // deleteLater() leaves the widget alive until control returns to the event loop, so it is
        // hidden at once to keep it from staying on screen. Clearing detail_ lets the next
        // unfolding build a new one.
        detail_->hide();
        detail_->deleteLater();
        detail_ = nullptr;
    }
}

// Builds the unfolded part from finding_ alone: a divider, the evidence lines, a card per member
// and the closing note. The widget is a child of this row but not yet in its layout;
// applyExpanded() adds it.
QWidget* RedundancyFindingRow::makeDetail()
{
    auto* detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("findingDetail"));
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(11);

    auto* divider = new TintedSurface(Tint {FerrowindTheme::line(), Qt::transparent, 0}, detail);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto* evidence = new QVBoxLayout;
    evidence->setSpacing(6);
    evidence->addWidget(sectionHeading(QStringLiteral("WHY IT WAS FLAGGED"), detail));
    for (const std::string& line : finding_.evidence) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new SymbolView(QStringLiteral("checkmark.circle"), FerrowindTheme::muted(),
                           pixelSize(TextStyle::caption), detail),
            0, Qt::AlignTop);
        auto* text = makeText(fromUtf8(line), textFont(TextStyle::caption), FerrowindTheme::muted(), detail);
        text->setObjectName(QStringLiteral("evidenceLine"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        evidence->addLayout(row);
    }
    column->addLayout(evidence);

    auto* members = new QVBoxLayout;
    members->setSpacing(8);
    members->addWidget(sectionHeading(QStringLiteral("DEFINITIONS"), detail));
    for (const SkillRedundancyMember& member : finding_.members)
        members->addWidget(makeMember(member));
    // makeMember() returns cards without a parent. Adding this layout to the detail's column is
    // what makes them children of `detail`, which then deletes them with itself.
    column->addLayout(members);

    auto* note = new QHBoxLayout;
    note->setSpacing(6);
    note->addWidget(
        new SymbolView(QStringLiteral("lock.shield"), FerrowindTheme::mint(), pixelSize(TextStyle::caption2), detail));
    note->addWidget(makeText(QStringLiteral("This review never deletes or rewrites skill files."),
        textFont(TextStyle::caption2), FerrowindTheme::mint(), detail));
    note->addStretch(1);
    column->addLayout(note);
    return detail;
}

QWidget* RedundancyFindingRow::makeMember(const SkillRedundancyMember& member)
{
    QColor fill = FerrowindTheme::raised();
    // Scales the colour's own opacity instead of replacing it: a theme colour at 1.0 becomes 0.7,
    // and one at 0.5 becomes 0.35.
    fill.setAlphaF(fill.alphaF() * 0.7F);
    auto* card = new TintedSurface(Tint {fill, Qt::transparent, 9});
    card->setObjectName(QStringLiteral("memberCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);

    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* name = makeText(displayName(member.name), textFont(TextStyle::subheadline, QFont::DemiBold),
        FerrowindTheme::palette().foreground, card);
    name->setObjectName(QStringLiteral("memberName"));
    line->addWidget(name);
    for (const QString& tag : memberTags(finding_, member)) {
        // The colour is picked by comparing the tag's text, so this literal must match the one in
        // memberTags(); otherwise the keep candidate would turn amber like the cache tag.
        const QColor color = tag == QStringLiteral("KEEP CANDIDATE") ? FerrowindTheme::mint() : FerrowindTheme::amber();
        auto* label = makeText(tag, systemFont(8, QFont::Bold), color, card);
        label->setObjectName(QStringLiteral("memberTag"));
        line->addWidget(label);
    }
    line->addStretch(1);
    line->addWidget(makeText(fileSizeText(member.logicalBytes),
        textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced), FerrowindTheme::muted(), card));
    column->addLayout(line);

    auto* description
        = makeText(fromUtf8(member.description), textFont(TextStyle::caption), FerrowindTheme::muted(), card);
    description->setWordWrap(true);
    column->addWidget(description);

    auto* path = new SelectableLabel(displayPath(member.id), card);
    path->setObjectName(QStringLiteral("memberPath"));
    path->setFont(textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced));
    setTextColor(path, FerrowindTheme::blue());
    path->setWordWrap(true);
    // Allows selecting with the mouse, so the path can be copied from the card.
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(path);
    return card;
}

// Passes the names through uniqued() before turning them into display names, since members of one
// finding may well share a name. The result serves as the header's title and as part of the
// buttons' accessible names.
QString RedundancyFindingRow::title(const SkillRedundancyFinding& finding)
{
    std::vector<std::string> names;
    for (const SkillRedundancyMember& member : finding.members)
        names.push_back(member.name);
    QStringList shown;
    for (const std::string& name : uniqued(names))
        shown.push_back(displayName(name));
    return shown.join(arrow);
}

// Lists one name per member in member order, without the uniqued() step of title(), so two members
// with the same name show it twice.
QString RedundancyFindingRow::memberNames(const SkillRedundancyFinding& finding)
{
    QStringList shown;
    for (const SkillRedundancyMember& member : finding.members)
        shown.push_back(displayName(member.name));
    return shown.join(arrow);
}

QString RedundancyFindingRow::bytesText(std::int64_t bytes)
{
    // Zero and negative sizes give an empty string, which the constructor takes as the sign to
    // leave the label out; 1 is the smallest size shown.
    return bytes >= 1 ? fileSizeText(bytes) + QStringLiteral(" duplicate") : QString();
}

QString RedundancyFindingRow::kindLabel(SkillRedundancyKind kind)
{
    return fromUtf8(ContextCore::toString(kind));
}

// Each listed kind has its own colour. The switch has no default, and the return after it gives
// muted for a value outside the three.
QColor RedundancyFindingRow::kindColor(SkillRedundancyKind kind)
{
    switch (kind) {
    case SkillRedundancyKind::exactCopy:
        return FerrowindTheme::blue();
    case SkillRedundancyKind::versionDrift:
        return FerrowindTheme::amber();
    case SkillRedundancyKind::semanticOverlap:
        return FerrowindTheme::coral();
    }
    return FerrowindTheme::muted();
}

// The two checks are independent, so a member can carry both tags, one or none. The keep tag comes
// first when both apply, and makeMember() shows them in this order.
QStringList RedundancyFindingRow::memberTags(const SkillRedundancyFinding& finding, const SkillRedundancyMember& member)
{
    QStringList tags;
    if (member.id == finding.keepCandidateID)
        tags.push_back(QStringLiteral("KEEP CANDIDATE"));
    if (member.isManagedCache)
        tags.push_back(QStringLiteral("MANAGED CACHE"));
    return tags;
}

} // namespace Ferrowind

#include "moc_RedundancyFindingRow.cpp"
