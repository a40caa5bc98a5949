/*
 * Shows one selected skill as a column: a head with title, star, description and tab picker, and
 * the picked tab below it. showRecord compares a text key of the shown facts with the last one and
 * replaces all widgets when it differs; there are no partial updates. Apart from links and path
 * buttons, clicks and tag edits go to SkillLibraryState, and their result appears through a later
 * showRecord call, so no handler here changes a widget itself. The widget pointers are set anew in
 * each rebuild and are null for parts the picked tab lacks.
 */
#include "app/SkillLibrary/SkillDetailView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextModeToggle.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/ReadingOrder.h"
#include "app/Shell/ScreenFocus.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillDetailTabs.h"
#include "app/SkillLibrary/SkillDetailText.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryText.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Components/QNDisplay.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::SkillRecord;

namespace {

// Turns &, <, > and double quotes into entities for a rich-text label. The quotes matter because
// the address goes inside a quoted href.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

// The state is kept by reference and must outlive the view. The panel gets the same padding
// constant that setInnerWidth adds to its fixed width.
SkillDetailView::SkillDetailView(SkillLibraryState& state, QWidget* parent)
    : Panel(padding, parent)
    , state_(state)
{
    setObjectName(QStringLiteral("skill-inspector"));
    column_ = contentLayout();
    column_->setSpacing(16);
    // When activity loading starts or ends, the current selection is shown again. Loading and the
    // scan time are part of the key, so a change in them rebuilds; with nothing selected the panel
    // is hidden.
    connect(&state_.model().skillAnalysis(), &SkillAnalysisModel::isSkillActivityLoadingChanged, this,
        [this] { showRecord(state_.selection()); });
}

void SkillDetailView::setBlocks(Blocks blocks)
{
    blocks_ = std::move(blocks);
    // A built key contains at least its line breaks, so an empty one matches none and the next
    // showRecord rebuilds with the new blocks. Nothing is redrawn before that call.
    key_.clear();
}

// The labels have fixed widths, so a new width needs new widgets. A negative width becomes 0. With
// a padding of 18, an inner width of 300 makes the panel 300 + 2 * 18 = 336 wide.
void SkillDetailView::setInnerWidth(int width)
{
    width = std::max(0, width);
    if (width == innerWidth_)
        return;
    innerWidth_ = width;
    setFixedWidth(width + 2 * padding);
    key_.clear();
    if (shownID_) {
        // Only the id is kept, not a pointer to the record, so the record is looked up again. If
        // it is no longer indexed, the old widgets stay and the cleared key makes the next
        // showRecord rebuild.
        for (const SkillRecord* record : state_.indexedRecords()) {
            if (record->id == *shownID_) {
                rebuild(*record);
                break;
            }
        }
    }
}

// Joins the shown facts into one string. A fact that is shown but missing here keeps its old
// widget until something else in the key changes, so a new part of the view usually needs its
// value added.
QString SkillDetailView::rebuildKey(const SkillRecord& record) const
{
    // What the head and the Overview show beside the record itself; the tags are not in it, so
    // typing in the field keeps the field.
    QString key = fromUtf8(record.id) + QLatin1Char('\n') + state_.tab() + QLatin1Char('\n')
        + QString::number(state_.favorites().contains(record.id)) + QString::number(state_.guideOpen())
        + fromUtf8(state_.checkingSourceID().value_or(std::string("\x01"))) + QLatin1Char('\n');
    // A record without evidence adds nothing, so evidence that arrives, changes or goes away gives
    // a different key.
    if (const auto found = state_.externalSources().find(record.id); found != state_.externalSources().end())
        key += SkillDetailText::evidenceKind(found->second.kind) + fromUtf8(found->second.sourceURL.value_or(""))
            + fromUtf8(found->second.owner.value_or("")) + fromUtf8(found->second.note);
    key += QString::number(record.definitionConflictCount) + QString::number(record.exposures.size());
    key += QString::number(state_.document().has_value()) + QString::number(state_.working());
    // The recorded-activity section.
    const SkillAnalysisModel& analysis = state_.model().skillAnalysis();
    // No chosen agent is written as -1, because 0 can be the value of a real one.
    key += QString::number(analysis.isSkillActivityLoading()) + QString::number(state_.activityWindow())
        + QString::number(state_.agent() ? static_cast<int>(*state_.agent()) : -1) + state_.workingFolder();
    // The scan time stands for the whole snapshot: a new scan changes the key without its
    // observations being compared.
    if (const auto& snapshot = analysis.skillActivity())
        key += QString::number(snapshot->scannedAt.time_since_epoch().count());
    return key;
}

void SkillDetailView::showRecord(const SkillRecord* record)
{
    setVisible(record != nullptr);
    if (!record) {
        // key_ keeps its value, but without an id the next record is rebuilt even if its key is
        // the same. It also keeps setInnerWidth from building widgets for a hidden panel.
        shownID_.reset();
        return;
    }
    // Same record, same facts: the widgets stay (and a focused field keeps its focus).
    const QString key = rebuildKey(*record);
    if (key == key_ && shownID_ == record->id)
        return;
    rebuild(*record);
}

void SkillDetailView::focusTitle()
{
    // title_ is null until the first rebuild, and a hidden panel must not take the focus.
    if (title_ && isVisible())
        ReadingOrder::focus(title_, Qt::OtherFocusReason);
}

// Returns a label without a parent; the layout it is added to gives it one. The width is read
// once, so the label does not follow a later setInnerWidth.
QLabel* SkillDetailView::wrapping(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new SelectableLabel(text);
    label->setFont(font);
    setTextColor(label, color);
    label->setWordWrap(true);
    label->setFixedWidth(innerWidth_);
    return label;
}

void SkillDetailView::reveal(const QString& path) const
{
    if (revealBackend_)
        FileManagerReveal::reveal(path, *revealBackend_);
    else
        FileManagerReveal::reveal(path);
}

// Uses nothing of the view, so code outside it can build the same row with its own reveal
// function. That function may be empty; the button then does nothing.
QWidget* SkillDetailView::pathRow(const QString& path, int width, std::function<void(const QString&)> reveal)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("pathRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* text = new SelectableLabel(displayPath(path, QDir::homePath()));
    text->setObjectName(QStringLiteral("pathText"));
    text->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    setTextColor(text, FerrowindTheme::palette().foreground);
    text->setWordWrap(true);
    // Paths have no spaces to break at: any character may end a line.
    // Read without the break opportunities.
    text->setAccessibleName(text->text());
    // A zero-width space after each slash gives the line a place to break: "~/a/b" gets two. This
    // has to come after the accessible name is taken from the text.
    text->setText(text->text().replace(QLatin1Char('/'), QStringLiteral("/\u200B")));
    auto* button = new FerrowindButton(QStringLiteral("folder"), QString());
    button->setObjectName(QStringLiteral("showInFileManager"));
    button->setToolTip(QStringLiteral("Show in File Manager"));
    button->setAccessibleName(QStringLiteral("Show in File Manager"));
    button->setAccessibleDescription(displayPath(path, QDir::homePath()));
    // The handler uses the path as passed in, not the label's text, which shortens the home folder
    // and carries the added spaces. Both values are stored in the handler, since the parameters
    // are gone when the click comes.
    QObject::connect(button, &QAbstractButton::clicked, row, [path, reveal = std::move(reveal)] {
        if (reveal)
            reveal(path);
    });
    // What the button and the 6 px spacing leave: with a width of 324 and a 30 px button, 324 - 30
    // - 6 = 288. A row too narrow for that stops at 0.
    text->setFixedWidth(std::max(0, width - button->sizeHint().width() - 6));
    layout->addWidget(text, 1, Qt::AlignTop);
    layout->addWidget(button, 0, Qt::AlignTop);
    return row;
}

std::vector<QAbstractButton*> SkillDetailView::revealButtons() const
{
    // The buttons are found at any depth by the object name pathRow gives them. overview looks up
    // a route's button by the same name, so the three places must agree.
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* button : findChildren<QAbstractButton*>(QStringLiteral("showInFileManager")))
        buttons.push_back(button);
    return buttons;
}

// Replaces all widgets of the column. The key and the id are set first, so a showRecord call with
// the same facts that arrives while this runs returns at once instead of starting a second
// rebuild.
void SkillDetailView::rebuild(const SkillRecord& record)
{
    key_ = rebuildKey(record);
    shownID_ = record.id;
    // The column is emptied before anything is added, because the parts below are appended in
    // screen order.
    ScreenScaffold::removeWidgetsLater(column_);

    // Head.
    if (state_.guideOpen()) {
        auto* back = new FerrowindButton(QStringLiteral("back to guide"));
        back->setObjectName(QStringLiteral("backToGuide"));
        back->setAccessibleName(QStringLiteral("Back to guide"));
        back->setFont(textFont(TextStyle::caption));
        // The view does not scroll by itself; it emits the state's signal with the name of the
        // target.
        connect(back, &QAbstractButton::clicked, this,
            [this] { emit state_.scrollRequested(QStringLiteral("skill-guide")); });
        column_->addWidget(back, 0, Qt::AlignLeft);
    }
    auto* titleRow = new QWidget;
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    // The star shows how things stood at this rebuild. A click only toggles the state; favorites
    // are part of the key, so the next showRecord builds the other star.
    const bool favorite = state_.favorites().contains(record.id);
    auto* star = new FerrowindButton(favorite ? QStringLiteral("star.fill") : QStringLiteral("star"), QString());
    star->setObjectName(QStringLiteral("favorite"));
    star->setToolTip(QStringLiteral("Favorite this skill"));
    star->setAccessibleName(SkillDetailText::favoriteAccessibleName(displayName(record.name), favorite));
    star->setAccessibleDescription(SkillDetailText::favoriteAccessibleValue(favorite));
    connect(star, &QAbstractButton::clicked, this, [this, id = record.id] { state_.toggleFavorite(id); });
    favorite_ = star;
    // A long name breaks where it must, onto three lines at most, the last ending in "…".
    QLabel* name = LineLimitedLabel::make(displayName(record.name),
        systemFont(24, QFont::DemiBold, FontDesign::standard), FerrowindTheme::palette().foreground, 3);
    // The width left beside the star, less 8 px for a gap: with a 28 px star, 324 - 28 - 8 = 288.
    name->setFixedWidth(std::max(0, innerWidth_ - star->sizeHint().width() - 8));
    name->setObjectName(QStringLiteral("title"));
    name->setAccessibleName(displayName(record.name));
    QuillonUI::qnSetAccessibleRole(name, QAccessible::Heading);
    title_ = name;
    titleLayout->addWidget(name, 1, Qt::AlignTop);
    titleLayout->addWidget(star, 0, Qt::AlignTop);
    column_->addWidget(titleRow);
    if (!record.description.empty())
        column_->addWidget(
            wrapping(displayName(record.description), textFont(TextStyle::callout), FerrowindTheme::muted()));

    // Value and title of a choice are the same string, the one state_.tab() is compared with
    // below. Renaming an entry of tabs needs the same change there; a name that is neither
    // Overview nor Content shows Access.
    QList<ContextChoice<QString>> choices;
    for (const char* tab : SkillDetailText::tabs)
        choices.push_back({QString::fromLatin1(tab), QString::fromLatin1(tab)});
    // A pick goes into the state and does not swap the content here. The tab is in the key, so the
    // next showRecord builds the new one.
    auto* picker = new ContextModeToggle<QString>(QStringLiteral("Skill details"),
        Binding<QString> {[this] { return state_.tab(); }, [this](const QString& tab) { state_.setTab(tab); }},
        choices);
    picker->setObjectName(QStringLiteral("skillDetailsTabs"));
    picker->setLetterCase(ContextModeToggleView::LetterCase::asWritten);
    picker->setFixedWidth(innerWidth_);
    tabs_ = picker;
    column_->addWidget(picker);

    // The picked tab.
    warning_ = nullptr;
    // A QPointer turns null by itself only when its widget is deleted. Clearing these makes the
    // accessors return null for parts this tab does not build, even while old widgets still exist.
    makeAvailable_ = nullptr;
    source_ = nullptr;
    link_ = nullptr;
    tagsField_ = nullptr;
    compare_ = nullptr;
    note_ = nullptr;
    QWidget* content = nullptr;
    if (state_.tab() == QLatin1String("Overview")) {
        content = overview(record);
    } else if (state_.tab() == QLatin1String("Content")) {
        // A block given through setBlocks takes the place of the built-in one; both get the same
        // record and width.
        content = ScreenScaffold::column(12);
        ScreenScaffold::columnLayout(content)->addWidget(blocks_.content
                ? blocks_.content(record, innerWidth_)
                : SkillDetailTabs::content(state_, record, innerWidth_));
    } else {
        content = ScreenScaffold::column(14);
        ScreenScaffold::columnLayout(content)->addWidget(blocks_.access
                ? blocks_.access(record, innerWidth_)
                : SkillDetailTabs::access(state_, record, innerWidth_));
    }
    content->setObjectName(QStringLiteral("tabContent"));
    tabContent_ = content;
    column_->addWidget(content);
    column_->addStretch(1);
    if (isVisible()) {
        // Widgets added to a visible parent are otherwise shown by the layout only once the event
        // loop runs. Showing them now makes the document text visible before it is handed the
        // focus below.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->show();
    }
    // "Read SKILL.md" opened the document: the text it read takes the focus from the button.
    const bool showsDocument = state_.tab() == QLatin1String("Content") && state_.document().has_value();
    // Only a document that the previous build did not show gets the focus; a rebuild for another
    // reason, such as a toggled favorite, does not hand it over again.
    if (showsDocument && documentShownID_ != record.id)
        if (auto* text = content->findChild<QLabel*>(QStringLiteral("documentText")))
            ScreenFocus::handOver(text);
    // Another tab, or no document, clears the id, so the document counts as fresh when it comes
    // back.
    documentShownID_ = showsDocument ? std::optional(record.id) : std::nullopt;
}

// Builds the tab from top to bottom and sets the pointers of the parts it creates. Parts left out
// keep the null that rebuild gave them, so this must run after that reset.
QWidget* SkillDetailView::overview(const SkillRecord& record)
{
    QWidget* tab = ScreenScaffold::column(14);
    QVBoxLayout* layout = ScreenScaffold::columnLayout(tab);
    // Owner and editability are separate answers: the owner picks label, symbol and warning text,
    // while editable decides whether sharing is offered.
    const ContextCore::SkillOwnership owner = ContextCore::classifySkillOwnership(record.id);
    const bool editable = SkillLibraryState::editableHere(record);
    const auto revealPath = [this](const QString& path) { reveal(path); };

    // 1. Ownership.
    auto* ownerRow = new QWidget;
    auto* ownerLayout = new QHBoxLayout(ownerRow);
    ownerLayout->setContentsMargins(0, 0, 0, 0);
    ownerLayout->setSpacing(6);
    ownerLayout->addWidget(new SymbolView(SkillDetailText::ownershipSymbol(owner), FerrowindTheme::mint(), 14));
    QLabel* ownerLabel
        = makeText(SkillDetailText::ownershipLabel(owner), textFont(TextStyle::callout), FerrowindTheme::mint());
    ownerLabel->setObjectName(QStringLiteral("ownership"));
    ownerLayout->addWidget(ownerLabel);
    ownerLayout->addStretch(1);
    layout->addWidget(ownerRow);

    // 2. Source evidence and the check.
    QWidget* sourceBlock = ScreenScaffold::column(5);
    if (const auto found = state_.externalSources().find(record.id); found != state_.externalSources().end()) {
        const ContextCore::ExternalSkillSourceEvidence& evidence = found->second;
        QLabel* kind = wrapping(SkillDetailText::evidenceKind(evidence.kind),
            textFont(TextStyle::caption, QFont::DemiBold), FerrowindTheme::palette().foreground);
        kind->setObjectName(QStringLiteral("evidenceKind"));
        ScreenScaffold::columnLayout(sourceBlock)->addWidget(kind);
        // Evidence whose URL is not accepted as a link shows no address at all; its kind, owner
        // and note still appear.
        if (const std::optional<QUrl> url = SkillDetailText::sourceLink(evidence.sourceURL)) {
            // Both values go into one arg call, which fills the two markers in a single pass. With
            // chained calls, a "%20" in the encoded URL would itself be taken for a marker.
            // sourceURL has a value here, since sourceLink returns none without one.
            auto* link = new QLabel(
                QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(escaped(url->toString(QUrl::FullyEncoded)), escaped(fromUtf8(*evidence.sourceURL))));
            link->setObjectName(QStringLiteral("sourceLink"));
            link->setFont(textFont(TextStyle::caption));
            link->setTextFormat(Qt::RichText);
            link->setOpenExternalLinks(true);
            link->setAccessibleName(displayName(*evidence.sourceURL));
            ShellAccessibility::setLink(link, url->toString());
            link->setWordWrap(true);
            link->setFixedWidth(innerWidth_);
            link_ = link;
            ScreenScaffold::columnLayout(sourceBlock)->addWidget(link);
        }
        if (evidence.owner)
            ScreenScaffold::columnLayout(sourceBlock)
                ->addWidget(wrapping(QStringLiteral("Managed by ") + fromUtf8(*evidence.owner),
                    textFont(TextStyle::caption), FerrowindTheme::palette().foreground));
        ScreenScaffold::columnLayout(sourceBlock)
            ->addWidget(wrapping(fromUtf8(evidence.note), textFont(TextStyle::caption2), FerrowindTheme::muted()));
    }
    // While some skill is being checked, the button is off whichever record is shown, but only the
    // checked skill's own button reads "Checking source…".
    const bool checking = state_.checkingSourceID() == std::optional(record.id);
    auto* check = new FerrowindButton(SkillDetailText::sourceButtonTitle(checking));
    check->setObjectName(QStringLiteral("checkSource"));
    check->setFont(textFont(TextStyle::caption));
    check->setEnabled(!state_.checkingSourceID());
    // The handler holds a copy of the record, because the reference passed in may be gone by the
    // time of the click. The sharing and compare buttons do the same.
    connect(check, &QAbstractButton::clicked, this, [this, record] { state_.checkSource(record); });
    source_ = check;
    ScreenScaffold::columnLayout(sourceBlock)->addWidget(check, 0, Qt::AlignLeft);
    layout->addWidget(sourceBlock);

    // 3. No agent reaches it.
    if (record.exposedRuntimes().empty()) {
        QLabel* warning
            = wrapping(SkillDetailText::unreachedWarning(owner), textFont(TextStyle::callout), FerrowindTheme::amber());
        warning->setObjectName(QStringLiteral("unreachedWarning"));
        warning_ = warning;
        layout->addWidget(warning);
        if (editable) {
            // A skill that is not editable here gets the warning without this offer, and
            // makeAvailable_ stays null.
            auto* share = new FerrowindButton(QStringLiteral("make available to an agent…"));
            share->setObjectName(QStringLiteral("makeAvailable"));
            share->setAccessibleName(QStringLiteral("Make available to an agent…"));
            connect(share, &QAbstractButton::clicked, this, [this, record] { state_.setSharingSkill(record); });
            makeAvailable_ = share;
            layout->addWidget(share, 0, Qt::AlignLeft);
        }
    }

    // 4. Physical definition.
    layout->addWidget(
        makeText(QStringLiteral("Physical definition"), textFont(TextStyle::caption), FerrowindTheme::muted()));
    // A record's id is also the path of its file, so it serves as the text and as the button's
    // target.
    layout->addWidget(pathRow(fromUtf8(record.id), innerWidth_, revealPath));

    // 5. Recorded activity.
    layout->addWidget(blocks_.activity ? blocks_.activity(record, innerWidth_)
                                       : SkillDetailTabs::activity(state_, record, innerWidth_));

    // 6–7. Tags.
    auto* tags = new QLineEdit;
    tags->setObjectName(QStringLiteral("tags"));
    tags->setPlaceholderText(QStringLiteral("Tags, separated by commas"));
    tags->setAccessibleName(QStringLiteral("Tags, separated by commas"));
    const auto stored = state_.tags().find(record.id);
    // textEdited reports typing but not setText, so filling the field does not write back to the
    // state.
    tags->setText(stored == state_.tags().end() ? QString() : stored->second);
    tags->setFixedWidth(innerWidth_);
    connect(tags, &QLineEdit::textEdited, this,
        [this, id = record.id](const QString& text) { state_.setTagText(id, text); });
    tagsField_ = tags;
    layout->addWidget(tags);
    layout->addWidget(makeText(QStringLiteral("Tags and favorites stay in Ferrowind."), textFont(TextStyle::caption2),
        FerrowindTheme::muted()));

    // 8–10. Routes.
    layout->addWidget(dividerLine(Qt::Horizontal));
    auto* heading = new QuillonUI::QNDisplay(QStringLiteral("where this skill appears"), std::nullopt, 13);
    heading->setAccessibleName(QStringLiteral("Where this skill appears"));
    layout->addWidget(heading);
    // One block per exposure, in the record's order. Without exposures the heading stands alone.
    for (const ContextCore::SkillExposure& exposure : record.exposures) {
        QWidget* route = ScreenScaffold::column(5);
        route->setObjectName(QStringLiteral("route"));
        ScreenScaffold::columnLayout(route)->addWidget(wrapping(SkillDetailText::routeLine(exposure),
            textFont(TextStyle::caption, QFont::DemiBold), FerrowindTheme::palette().foreground));
        // pathRow describes the button by its path alone. With the route put in front it reads,
        // for example, "Claude · Global · Conditional, ~/x".
        QWidget* routePath = pathRow(fromUtf8(exposure.logicalPath), innerWidth_, revealPath);
        // Read with its route: the skill's own path above may be the same file.
        if (auto* button = routePath->findChild<QAbstractButton*>(QStringLiteral("showInFileManager")))
            button->setAccessibleDescription(
                SkillDetailText::routeLine(exposure) + QStringLiteral(", ") + button->accessibleDescription());
        ScreenScaffold::columnLayout(route)->addWidget(routePath);
        QLabel* note
            = wrapping(SkillDetailText::routeNote(exposure), textFont(TextStyle::caption2), FerrowindTheme::muted());
        note->setObjectName(QStringLiteral("routeNote"));
        ScreenScaffold::columnLayout(route)->addWidget(note);
        layout->addWidget(route);
    }

    // 11. Copies.
    if (record.definitionConflictCount >= 2) {
        // With a count below 2 this button is not built and compareCopiesButton() returns null.
        auto* compare = new FerrowindButton(QStringLiteral("compare copies"));
        compare->setObjectName(QStringLiteral("compareCopies"));
        compare->setAccessibleName(QStringLiteral("Compare copies"));
        connect(compare, &QAbstractButton::clicked, this, [this, record] { state_.compareCopies(record); });
        compare_ = compare;
        layout->addWidget(compare, 0, Qt::AlignLeft);
    }

    // 12. Who may change it.
    if (const std::optional<QString> note = SkillDetailText::ownershipNote(record)) {
        // One of two things ends the tab: this note for a skill managed elsewhere, or the actions
        // for an editable one, for which ownershipNote returns none.
        QLabel* label = wrapping(*note, textFont(TextStyle::callout), FerrowindTheme::amber());
        label->setObjectName(QStringLiteral("ownershipNote"));
        note_ = label;
        layout->addWidget(label);
    } else {
        layout->addWidget(blocks_.actions ? blocks_.actions(record, innerWidth_)
                                          : SkillDetailTabs::actions(state_, record, innerWidth_));
    }
    return tab;
}

} // namespace Ferrowind

#include "moc_SkillDetailView.cpp"
