/*
 * Builds one skill's card, with a header, a grid of per-agent policy badges and an exposure count
 * that stay in place, and a detail section that exists only while the card is unfolded. The
 * constructor lays out the fixed parts and then calls applyExpanded, the one place that matches
 * the widgets to expanded_. A click on the chevron goes through setExpanded to the same method,
 * and a signal follows. Each detail line is built twice, on one line and stacked, inside a
 * container that shows one of the two. The lookups for the copy button and the expected root
 * therefore search only the arrangement in use.
 */
#include "app/Skills/SkillRow.h"

#include "app/Shell/AdaptiveGridLayout.h"
#include "app/Shell/Badges.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Skills/SkillsLedgerLayout.h"
#include "app/Skills/TintedSurface.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::InvocationMode;
using ContextCore::SkillExposure;
using ContextCore::SkillRecord;
using ContextCore::SkillRuntimePolicy;

namespace {

// Scales the alpha the colour already has instead of replacing it: an opaque colour at 0.8 ends at
// 0.8, and one at 0.5 alpha ends at 0.4. The colour comes in by value, so the caller's own stays
// as it was.
QColor withOpacity(QColor color, float opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// The label has no parent yet, so the caller must put it in a layout that gives it one. Wrapping
// starts switched on, and the one-line arrangements have to switch it off again.
QLabel* selectablePath(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new SelectableLabel(text);
    label->setFont(font);
    setTextColor(label, color);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// The order of the body matters: makeHeader sets chevron_, expandButton_ and description_, which
// applyExpanded uses without a null check. The last step calls applyExpanded directly because
// expanded_ already holds the wanted value, so setExpanded would return early and a row created
// unfolded would get no detail. It also means that construction emits no expandedChanged.
SkillRow::SkillRow(SkillRecord skill, AgentRuntime selectedRuntime, bool expanded, QWidget* parent)
    : Panel(18, parent)
    , skill_(std::move(skill))
    , selectedRuntime_(selectedRuntime)
    , expanded_(expanded)
{
    // The parameter skill has been moved from by now, so everything below must read skill_.
    setObjectName(QStringLiteral("skillRow"));
    // The card aligns its content to the top at the content's size hint, and Qt then never gives it
    // more than that hint even when wrapped or stacked lines need more: fill the card instead.
    contentLayout()->setAlignment(Qt::AlignLeft);
    QVBoxLayout* column = contentLayout();
    column->setSpacing(12);
    column->addWidget(makeHeader());
    column->addWidget(makePolicyGrid());
    exposureCount_ = makeText(
        exposureCountText(skill_.exposures.size()), textFont(TextStyle::caption2), FerrowindTheme::muted(), this);
    exposureCount_->setObjectName(QStringLiteral("exposureCount"));
    exposureCount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // This is the last permanent item of the column. applyExpanded appends the detail at the end,
    // which places it under the count.
    column->addWidget(exposureCount_);
    applyExpanded();
}

// Lays out the chevron button, the titles, the size and, where needed, the definitions note from
// left to right. Besides returning the widget it fills the member pointers that applyExpanded and
// the accessors use, so it has to run before either of them.
QWidget* SkillRow::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->setAlignment(Qt::AlignTop);

    auto* button = new HeaderButton(header);
    button->setObjectName(QStringLiteral("expandButton"));
    chevron_ = new SymbolView(QStringLiteral("chevron.right"), FerrowindTheme::muted(), pixelSize(TextStyle::body));
    chevron_->setFrameWidth(16);
    button->row()->addWidget(chevron_);
    // The state is read at the moment of the click, so the button keeps toggling correctly after
    // setExpanded was called from elsewhere.
    connect(button, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
    expandButton_ = button;
    row->addWidget(button, 0, Qt::AlignTop);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* name = makeText(
        displayName(skill_.name), textFont(TextStyle::headline), FerrowindTheme::palette().foreground, header);
    name->setObjectName(QStringLiteral("skillName"));
    titles->addWidget(name);
    auto* description = new LineLimitedLabel(fromUtf8(skill_.description), 1, header);
    description->setObjectName(QStringLiteral("skillDescription"));
    description->setFont(textFont(TextStyle::caption));
    setTextColor(description, FerrowindTheme::muted());
    titles->addWidget(description);
    // The member is a plain QLabel pointer, but applyExpanded casts it back to LineLimitedLabel
    // without a check. Whatever is stored here must be of that type.
    description_ = description;

    const QColor sourceColor = withOpacity(FerrowindTheme::muted(), 0.8F);
    const QFont sourceFont = textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced);
    auto* sourceLine = new QHBoxLayout;
    sourceLine->setSpacing(6);
    // front() on an empty list is undefined behaviour, so a skill without exposures gets a fixed
    // text. With several exposures only the first one's source is named here; the detail shows
    // them all.
    const QString source
        = skill_.exposures.empty() ? QStringLiteral("Unknown source") : displayName(skill_.exposures.front().source);
    source_ = makeText(source, sourceFont, sourceColor, header);
    source_->setObjectName(QStringLiteral("skillSource"));
    sourceLine->addWidget(source_);
    sourceLine->addWidget(makeText(QStringLiteral("·"), sourceFont, sourceColor, header));
    auto* path = new SelectableLabel(displayPath(skill_.id), header);
    path->setObjectName(QStringLiteral("skillPath"));
    path->setFont(sourceFont);
    setTextColor(path, sourceColor);
    // The middle of a long path is cut, so both its start and its last folder stay readable.
    path->setElideMode(Qt::ElideMiddle);
    // Ignoring the width hint keeps a long path from widening the whole row. The stretch of 1
    // below then gives the label whatever the source and the dot leave over.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sourceLine->addWidget(path, 1);
    titles->addLayout(sourceLine);
    row->addLayout(titles, 1);

    auto* size
        = makeText(fileSizeText(skill_.logicalBytes), textFont(TextStyle::caption), FerrowindTheme::muted(), header);
    size->setObjectName(QStringLiteral("skillSize"));
    row->addWidget(size, 0, Qt::AlignTop);
    // A count of 0 or 1 means nothing competes, so definitions_ stays null and the header ends
    // with the size. A count of 2 reads "2 definitions".
    if (skill_.definitionConflictCount >= 2) {
        definitions_ = makeText(QString::number(skill_.definitionConflictCount) + QStringLiteral(" definitions"),
            textFont(TextStyle::caption2, QFont::DemiBold), FerrowindTheme::amber(), header);
        definitions_->setObjectName(QStringLiteral("definitions"));
        row->addWidget(definitions_, 0, Qt::AlignTop);
    }
    return header;
}

// Makes one cell per policy, in the order of skill_.policies, and marks the cell of the selected
// agent with a tint and a mint name. The cells are filled first, then measured, and only then
// given to the layout, because the column width is a constructor argument of that layout.
QWidget* SkillRow::makePolicyGrid()
{
    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("policyGrid"));
    QList<QWidget*> cells;
    for (const SkillRuntimePolicy& policy : skill_.policies) {
        const bool selected = policy.runtime == selectedRuntime_;
        // Cells of other agents use the same kind of surface in transparent colours, so their
        // margins match and the badges line up across the grid.
        auto* cell = new TintedSurface(
            selected ? Tint::of(FerrowindTheme::mint(), 0.07, 0, 7) : Tint {Qt::transparent, Qt::transparent, 7}, grid);
        cell->setObjectName(QStringLiteral("policyCell"));
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(5, 5, 5, 5);
        stack->setSpacing(4);
        stack->addWidget(makeText(SkillsLedgerLayout::agentName(policy.runtime), systemFont(9, QFont::Bold),
            selected ? FerrowindTheme::mint() : FerrowindTheme::muted(), cell));
        stack->addWidget(new PolicyBadge(policy, cell), 0, Qt::AlignLeft);
        cells.push_back(cell);
    }
    // Columns of at least 104 points, and never narrower than the widest badge: the kit's pill is
    // wider than the platform's, and a cut "auto-invoca" says less than a wrapped grid.
    int columnWidth = 104;
    // 104 is the lower bound: if the widest cell asks for 90 the columns stay at 104, and if it
    // asks for 118 they all become 118. The hints include the 5 pixel margins on either side of
    // the badge.
    for (QWidget* cell : cells)
        columnWidth = std::max(columnWidth, cell->sizeHint().width());
    auto* layout = new AdaptiveGridLayout(columnWidth, QWIDGETSIZE_MAX, 6, 6, grid);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* cell : cells)
        layout->addWidget(cell);
    return grid;
}

// Does nothing when the state is unchanged, so two parts that keep each other in step through
// expandedChanged cannot loop. The signal goes out last, when the widgets already show the new
// state and the detail accessors give matching answers.
void SkillRow::setExpanded(bool expanded)
{
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    applyExpanded();
    emit expandedChanged(expanded_);
}

// Brings every widget that depends on expanded_ in line with it. Calling it twice in the same
// state is harmless, because a detail is built only when detail_ is null and removed only when it
// is not.
void SkillRow::applyExpanded()
{
    chevron_->setSymbol(expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    static_cast<LineLimitedLabel*>(description_)->setMaximumLines(expanded_ ? 4 : 1);
    expandButton_->setAccessibleName(expanded_ ? QStringLiteral("Collapse ") + displayName(skill_.name)
                                               : QStringLiteral("Expand ") + displayName(skill_.name));
    // Skills of one name differ in where they are.
    expandButton_->setAccessibleDescription(displayPath(skill_.id));
    if (expanded_ && !detail_) {
        detail_ = makeDetail();
        contentLayout()->addWidget(detail_);
    } else if (!expanded_ && detail_) {
        // The detail is made again when the row unfolds; folded rows of a long list stay light.
        contentLayout()->removeWidget(detail_);
        // deleteLater waits for the event loop, so hiding takes the detail off the screen at once.
        detail_->hide();
        detail_->deleteLater();
        detail_ = nullptr;
        // Both lists point to children of the detail that is about to be deleted. Emptying them
        // now makes the counts 0 and the lookups null for a folded row, instead of leaving
        // dangling pointers.
        policyDetails_.clear();
        exposureLines_.clear();
    }
}

// Adds a divider, then a container for each policy, then one for each exposure. With 5 policies
// and 3 exposures that makes 8 containers and 16 arrangements. The caller puts the result in the
// card and stores it in detail_, while the two lists are filled here and must be empty beforehand.
QWidget* SkillRow::makeDetail()
{
    auto* detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("skillDetail"));
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(ScreenScaffold::divider(detail));
    for (const SkillRuntimePolicy& policy : skill_.policies) {
        auto* fit = new FirstFitContainer(detail);
        fit->setObjectName(QStringLiteral("policyDetail"));
        // The one-line form has to be added first: its index is 0 and the stacked form's is 1, the
        // meaning detailArrangements gives its numbers.
        fit->addArrangement(policyDetail(policy, false));
        fit->addArrangement(policyDetail(policy, true));
        policyDetails_.push_back(fit);
        column->addWidget(fit);
    }
    for (const SkillExposure& exposure : skill_.exposures) {
        auto* fit = new FirstFitContainer(detail);
        fit->setObjectName(QStringLiteral("exposureLine"));
        fit->addArrangement(exposureLine(exposure, false));
        fit->addArrangement(exposureLine(exposure, true));
        exposureLines_.push_back(fit);
        column->addWidget(fit);
    }
    return detail;
}

QWidget* SkillRow::policyName(const SkillRuntimePolicy& policy)
{
    const bool selected = policy.runtime == selectedRuntime_;
    auto* name = makeText(SkillsLedgerLayout::agentName(policy.runtime), textFont(TextStyle::caption, QFont::DemiBold),
        selected ? FerrowindTheme::mint() : FerrowindTheme::palette().foreground);
    // One fixed width for every agent name makes the reasons start at the same position in all
    // one-line rows.
    name->setFixedWidth(54);
    return name;
}

// Without wrapping, the label asks for the full width of its text, which tells whether the line
// really fits. The stacked form passes true and lets long reasons run over several lines.
QWidget* SkillRow::policyReason(const SkillRuntimePolicy& policy, bool wraps)
{
    auto* reason = new QWidget;
    auto* stack = new QVBoxLayout(reason);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    auto* text = makeText(displayName(policy.reason), textFont(TextStyle::caption), FerrowindTheme::muted());
    text->setObjectName(QStringLiteral("policyReason"));
    text->setWordWrap(wraps);
    stack->addWidget(text);
    // The folder hint helps only where the chosen agent cannot see the skill. Other agents that
    // miss it show their reason alone.
    if (policy.runtime == selectedRuntime_ && !policy.isExposed) {
        auto* root = selectablePath(QStringLiteral("Expected root: ") + expectedRoot(policy.runtime),
            textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced), FerrowindTheme::muted());
        // selectablePath has switched wrapping on, so the one-line form must override it here.
        root->setWordWrap(wraps);
        root->setObjectName(QStringLiteral("expectedRoot"));
        stack->addWidget(root);
    }
    return reason;
}

// Returns null when nothing may be copied, so callers must test the result before adding it to a
// layout.
FerrowindButton* SkillRow::invocationButton(const SkillRuntimePolicy& policy)
{
    if (!offersInvocation(policy, selectedRuntime_))
        return nullptr;
    auto* button = new FerrowindButton(QStringLiteral("doc.on.doc"), displayName(policy.invocation));
    button->setObjectName(QStringLiteral("copyInvocation"));
    button->setToolTip(QStringLiteral("Copy the exact ") + SkillsLedgerLayout::agentName(policy.runtime)
        + QStringLiteral(" invocation"));
    // The policy is captured by value, so the click does not depend on the reference still being
    // valid. The button's face shows the displayName form, while the clipboard gets the stored
    // text converted from UTF-8.
    connect(button, &QAbstractButton::clicked, this, [policy] { copyInvocation(policy); });
    return button;
}

// Badge and button are made without a parent before the branch, so each of the two branches has to
// place both, or the widget left out would never be freed. Both forms carry the same object names,
// which is why lookups must first choose an arrangement.
QWidget* SkillRow::policyDetail(const SkillRuntimePolicy& policy, bool stacked)
{
    auto* detail = new QWidget;
    auto* badge = new EvidenceBadge(policy.evidence());
    badge->setObjectName(QStringLiteral("evidenceBadge"));
    FerrowindButton* button = invocationButton(policy);
    if (!stacked) {
        auto* row = new QHBoxLayout(detail);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(policyName(policy), 0, Qt::AlignTop);
        row->addWidget(policyReason(policy, false), 0, Qt::AlignTop);
        // The stretch takes the spare width and pushes the button and the badge to the right edge.
        row->addStretch(1);
        if (button)
            row->addWidget(button, 0, Qt::AlignTop);
        row->addWidget(badge, 0, Qt::AlignTop);
        return detail;
    }
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(policyName(policy));
    top->addStretch(1);
    top->addWidget(badge);
    // The widgets in the top row get detail as their parent at this point, when their layout joins
    // the column.
    column->addLayout(top);
    column->addWidget(policyReason(policy, true));
    if (button)
        column->addWidget(button, 0, Qt::AlignLeft);
    return detail;
}

// Follows the pattern of policyDetail: icon and source are made first, and both branches must
// place them. The one-line form keeps the path unwrapped with the source at the right; the stacked
// form wraps the path and moves the source below it.
QWidget* SkillRow::exposureLine(const SkillExposure& exposure, bool stacked)
{
    auto* line = new QWidget;
    const QString path = displayPath(exposure.logicalPath);
    const QFont pathFont = textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced);
    auto* source = makeText(displayName(exposure.source), textFont(TextStyle::caption2), FerrowindTheme::muted());
    source->setObjectName(QStringLiteral("exposureSource"));
    auto* icon = new SymbolView(QStringLiteral("link"), FerrowindTheme::blue(), pixelSize(TextStyle::caption));
    if (!stacked) {
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(icon);
        auto* label = selectablePath(path, pathFont, FerrowindTheme::palette().foreground);
        label->setWordWrap(false);
        label->setObjectName(QStringLiteral("exposurePath"));
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(source);
        return line;
    }
    auto* column = new QVBoxLayout(line);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(icon, 0, Qt::AlignTop);
    auto* label = selectablePath(path, pathFont, FerrowindTheme::blue());
    label->setObjectName(QStringLiteral("exposurePath"));
    title->addWidget(label, 1);
    column->addLayout(title);
    column->addWidget(source);
    return line;
}

// The hidden arrangement may hold a button of the same name, so only the current one is searched.
// A negative index is raised to 0, which means the one-line form is used until the container has
// chosen. While the row is folded the list is empty and the result is null.
FerrowindButton* SkillRow::copyButton() const
{
    for (FirstFitContainer* fit : policyDetails_) {
        QWidget* shown = fit->arrangement(std::max(fit->currentIndex(), 0));
        if (auto* button = shown->findChild<FerrowindButton*>(QStringLiteral("copyInvocation")))
            return button;
    }
    return nullptr;
}

// Searches like copyButton. A single policy never yields both results, since this label needs a
// skill that is not exposed and the button needs one that is.
QLabel* SkillRow::expectedRootLabel() const
{
    for (FirstFitContainer* fit : policyDetails_) {
        QWidget* shown = fit->arrangement(std::max(fit->currentIndex(), 0));
        if (auto* label = shown->findChild<QLabel*>(QStringLiteral("expectedRoot")))
            return label;
    }
    return nullptr;
}

// Policies come first, then exposures, in display order: with 5 policies and 2 exposures, entries
// 0 to 4 are policies and 5 to 6 exposures. Indexes are passed on as they are, without the raise
// to 0 that the lookups use.
QList<int> SkillRow::detailArrangements() const
{
    QList<int> arrangements;
    for (FirstFitContainer* fit : policyDetails_)
        arrangements.push_back(fit->currentIndex());
    for (FirstFitContainer* fit : exposureLines_)
        arrangements.push_back(fit->currentIndex());
    return arrangements;
}

QString SkillRow::exposureCountText(std::size_t count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" exposure") : QStringLiteral(" exposures"));
}

// There is no default case, so compilers that check enum switches can warn when an agent is added
// without a folder. A value outside the listed cases gives an empty string.
QString SkillRow::expectedRoot(AgentRuntime runtime)
{
    switch (runtime) {
    case AgentRuntime::codex:
        return QStringLiteral("~/.codex/skills or ~/.agents/skills");
    case AgentRuntime::claude:
        return QStringLiteral("~/.claude/skills");
    case AgentRuntime::cursor:
        return QStringLiteral("~/.cursor/skills");
    case AgentRuntime::devin:
        return QStringLiteral("~/.config/devin/skills");
    case AgentRuntime::grok:
        return QStringLiteral("~/.grok/skills");
    }
    return {};
}

// The modes are excluded by name, so a mode added later would offer the button unless it is listed
// here too. An exposed policy of the selected agent in modelOnly mode gives false, because the
// user cannot invoke it directly.
bool SkillRow::offersInvocation(const SkillRuntimePolicy& policy, AgentRuntime selectedRuntime)
{
    return policy.runtime == selectedRuntime && policy.isExposed && policy.mode != InvocationMode::modelOnly
        && policy.mode != InvocationMode::disabled;
}

void SkillRow::copyInvocation(const SkillRuntimePolicy& policy)
{
    QGuiApplication::clipboard()->setText(fromUtf8(policy.invocation));
}

} // namespace Ferrowind

#include "moc_SkillRow.cpp"
