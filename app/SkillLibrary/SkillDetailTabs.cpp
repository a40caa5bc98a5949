/*
 * Builds the widgets of a skill's detail view: recorded activity, management actions, document
 * content and access policies. Each function reads the state and the record once, returns a new
 * widget without a parent for the caller to place, and fits it to the given width. Nothing here
 * listens for later changes, so a new state shows only when the widget is built again. Clicks go
 * back to the state or the model. Their handlers hold the state by reference, so it must outlive
 * the widgets, but they keep their own copies of record data.
 */
#include "app/SkillLibrary/SkillDetailTabs.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/Badges.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillDetailText.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryText.h"

#include "QuillonUI/Components/QNDisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace Ferrowind::SkillDetailTabs {

using ContextCore::SkillRecord;

namespace {

// The fixed width settles where the text wraps, and so how tall the label has to be. Callers pass
// the width of the whole column, which works because the columns have no margins.
QLabel* wrapping(const QString& text, const QFont& font, const QColor& color, int width)
{
    auto* label = new SelectableLabel(text);
    label->setFont(font);
    setTextColor(label, color);
    label->setWordWrap(true);
    label->setFixedWidth(width);
    return label;
}

// Constructing the layout with the widget also installs it there. The margins are cleared because
// nested blocks would otherwise be indented further at each level and labels of full width would
// no longer fit.
QVBoxLayout* columnOf(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// The heading is always built; what follows depends on how far the history has been read. Without
// a snapshot it is either a busy row or a hint, with a snapshot either a note that nothing matched
// or the details. Each of the first three cases returns early, so the code after them can count on
// a summary that is not empty.
QWidget* activity(SkillLibraryState& state, const SkillRecord& record, int width)
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("recordedActivity"));
    QVBoxLayout* layout = columnOf(section, 7);
    const SkillAnalysisModel& analysis = state.model().skillAnalysis();
    const bool hasSnapshot = analysis.skillActivity().has_value();

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QuillonUI::QNDisplay(QStringLiteral("recorded activity"), std::nullopt, 13);
    heading->setAccessibleName(QStringLiteral("Recorded activity"));
    head->addWidget(heading);
    head->addStretch(1);
    // The button is offered only until a first snapshot exists. During loading it stays visible
    // but disabled, so a second read cannot be started from here.
    if (!hasSnapshot) {
        auto* read = new FerrowindButton(QStringLiteral("read history"));
        read->setObjectName(QStringLiteral("readHistory"));
        read->setAccessibleName(QStringLiteral("Read history"));
        read->setEnabled(!analysis.isSkillActivityLoading());
        // The handler needs only the model, so it captures that pointer instead of the state. The
        // button is its own context object, and the connection ends with it.
        FerrowindModel* model = &state.model();
        QObject::connect(read, &QAbstractButton::clicked, read, [model] { model->refreshSkillActivity(); });
        head->addWidget(read);
    }
    layout->addLayout(head);

    // Loading counts only while there is no snapshot: if a later read runs, the figures already
    // held stay on screen instead of giving way to the busy row.
    if (!hasSnapshot && analysis.isSkillActivityLoading()) {
        auto* row = new QHBoxLayout;
        row->addWidget(new BusyIndicator(14));
        row->addWidget(
            makeText(QStringLiteral("Reading local sessions…"), textFont(TextStyle::caption), FerrowindTheme::muted()));
        row->addStretch(1);
        layout->addLayout(row);
        return section;
    }
    if (!hasSnapshot) {
        QLabel* hint = wrapping(QStringLiteral("Read local sessions to see when agents called or opened this skill."),
            textFont(TextStyle::caption), FerrowindTheme::muted(), width);
        hint->setObjectName(QStringLiteral("activityHint"));
        layout->addWidget(hint);
        return section;
    }
    const ContextCore::SkillActivitySummary summary = state.activity(record);
    // An empty summary is not the same as an unread history: the sessions were read, but nothing
    // in them matched this record. Hence the separate wording and colour.
    if (summary.isEmpty()) {
        QLabel* none = wrapping(QStringLiteral("No matching event in the selected window and folder. This does not "
                                               "establish that the skill is unused."),
            textFont(TextStyle::caption), FerrowindTheme::amber(), width);
        none->setObjectName(QStringLiteral("activityNone"));
        layout->addWidget(none);
        return section;
    }
    // The label is optional even for a summary with content; without one the section goes straight
    // on to the lines per runtime.
    if (const std::optional<QString> label = SkillLibraryText::activityLabel(summary))
        layout->addWidget(
            wrapping(*label, textFont(TextStyle::callout, QFont::Medium), FerrowindTheme::palette().foreground, width));
    for (const QString& line : SkillDetailText::runtimeActivityLines(summary)) {
        QLabel* label = wrapping(line, textFont(TextStyle::caption), FerrowindTheme::palette().foreground, width);
        label->setObjectName(QStringLiteral("runtimeActivity"));
        layout->addWidget(label);
    }
    const QStringList folders = SkillDetailText::activityFolders(summary);
    if (!folders.isEmpty()) {
        layout->addWidget(makeText(QStringLiteral("Folders with recorded activity"),
            textFont(TextStyle::caption, QFont::DemiBold), FerrowindTheme::palette().foreground));
        // Only the first three folders are listed: of five, the last two are left out without a
        // note, while a list of two is shown whole.
        for (const QString& folder : folders.mid(0, 3)) {
            auto* row = new QLabel(displayPath(folder, QDir::homePath()));
            row->setObjectName(QStringLiteral("activityFolder"));
            row->setTextFormat(Qt::PlainText);
            row->setWordWrap(true);
            // The font must be set before the height limit below, which is worked out from its
            // metrics. With a line spacing of 13 pixels the row may be 26 pixels high.
            row->setFont(textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced));
            // At most two lines.
            row->setMaximumHeight(2 * row->fontMetrics().lineSpacing());
            setTextColor(row, FerrowindTheme::muted());
            // The tooltip is made from the folder as recorded, not from its display form, so a
            // path cut off after two lines can still be looked up.
            setPlainToolTip(row, ShownText::outside(folder));
            row->setFixedWidth(width);
            layout->addWidget(row);
        }
    }
    layout->addWidget(
        wrapping(QStringLiteral("Skill tool calls, Claude slash commands and Codex $name mentions match a "
                                "name; same-name copies may share those counts. File reads match this "
                                "path. Codex path references are weaker evidence than a read. Cursor "
                                "dates use transcript modification time. None proves task quality."),
            textFont(TextStyle::caption2), FerrowindTheme::muted(), width));
    return section;
}

// The three buttons are created before their container, because their size hints decide whether
// they stand in a row or in a column.
QWidget* actions(SkillLibraryState& state, const SkillRecord& record, int width)
{
    auto* edit = new FerrowindButton(QStringLiteral("edit content"));
    edit->setObjectName(QStringLiteral("loadEditor"));
    edit->setAccessibleName(QStringLiteral("Edit content"));
    auto* update = new FerrowindButton(QStringLiteral("update from folder…"));
    update->setObjectName(QStringLiteral("updateFromFolder"));
    update->setAccessibleName(QStringLiteral("Update from folder…"));
    auto* more = new FerrowindButton(QStringLiteral("More"));
    more->setObjectName(QStringLiteral("more"));
    // Not to be mistaken for the library's own "More" menu at the top.
    more->setAccessibleName(QStringLiteral("More actions for ") + displayName(record.name));
    // The menu is a child of the button and is destroyed with it; setMenu() alone would not take
    // ownership.
    auto* menu = new QMenu(more);
    QAction* share = menu->addAction(QStringLiteral("share to agent or project…"));
    share->setObjectName(QStringLiteral("share"));
    ShellAccessibility::setName(share, QStringLiteral("Share to agent or project…"));
    QAction* archive = menu->addAction(QStringLiteral("archive skill…"));
    archive->setObjectName(QStringLiteral("archive"));
    ShellAccessibility::setName(archive, QStringLiteral("Archive skill…"));
    more->setMenu(menu);
    // Each handler copies the record, since the caller's reference may be gone by the time of the
    // click. It therefore acts on the record as it was when the button was built.
    QObject::connect(edit, &QAbstractButton::clicked, edit, [&state, record] { state.loadEditor(record); });
    QObject::connect(update, &QAbstractButton::clicked, update, [&state, record] { state.updateFromFolder(record); });
    QObject::connect(share, &QAction::triggered, more, [&state, record] { state.setSharingSkill(record); });
    QObject::connect(archive, &QAction::triggered, more, [&state, record] { state.archive(record); });

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("managementActions"));
    const int spacing = 8;
    // Three buttons have two gaps between them. With hints of 100, 150 and 60 the row needs 310 +
    // 16 = 326 pixels: a width of 326 still gives a row, 325 gives a column.
    const int rowWidth = edit->sizeHint().width() + update->sizeHint().width() + more->sizeHint().width() + 2 * spacing;
    // The cast gives both branches a common type, as a QHBoxLayout pointer and a QVBoxLayout
    // pointer do not convert to each other.
    QBoxLayout* layout = rowWidth <= width ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    const Qt::Alignment alignment = rowWidth <= width ? Qt::AlignVCenter : Qt::AlignLeft;
    for (QWidget* control : {static_cast<QWidget*>(edit), static_cast<QWidget*>(update), static_cast<QWidget*>(more)})
        layout->addWidget(control, 0, alignment);
    // The stretch takes up the spare room, which keeps the buttons together at the left of a row
    // or at the top of a column.
    layout->addStretch(1);
    return box;
}

// Shows one of two forms, depending on whether the state holds a document. Without one there is
// only an explanation and a button that asks the state to read it, so building the tab never
// starts a read by itself.
QWidget* content(SkillLibraryState& state, const SkillRecord& record, int width)
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("contentTab"));
    QVBoxLayout* layout = columnOf(tab, 12);
    if (!state.document()) {
        layout->addWidget(wrapping(QStringLiteral("Open SKILL.md explicitly to inspect its instructions. Supporting "
                                                  "scripts are never executed."),
            textFont(TextStyle::body), FerrowindTheme::muted(), width));
        auto* read = new FerrowindButton(QStringLiteral("read skill.md"));
        read->setObjectName(QStringLiteral("readSkill"));
        read->setAccessibleName(QStringLiteral("Read SKILL.md"));
        QObject::connect(read, &QAbstractButton::clicked, tab, [&state, record] { state.readDocument(record); });
        layout->addWidget(read, 0, Qt::AlignLeft);
        return tab;
    }
    auto* text = new QLabel(*state.document());
    text->setObjectName(QStringLiteral("documentText"));
    // Left to itself, QLabel guesses whether a text is rich text. Plain text is forced so that
    // tags in the document appear as written instead of being rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    setTextColor(text, FerrowindTheme::palette().foreground);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setFixedWidth(width);
    layout->addWidget(text);
    // Reading is possible for any record, but the way into the editor appears only for one that
    // can be edited here.
    if (SkillLibraryState::editableHere(record)) {
        auto* edit = new FerrowindButton(QStringLiteral("edit content"));
        edit->setObjectName(QStringLiteral("editContent"));
        edit->setAccessibleName(QStringLiteral("Edit content"));
        QObject::connect(edit, &QAbstractButton::clicked, tab, [&state] {
            // The document is looked up again at the click, because the state may have dropped or
            // replaced it since the tab was built, and an empty optional must not be dereferenced.
            // The editor thus opens on the current text, not on the text shown in the label.
            if (state.document())
                state.openEditor(*state.document());
        });
        layout->addWidget(edit, 0, Qt::AlignLeft);
    }
    return tab;
}

// The policies are shown for every record; the controls that change sharing and links follow only
// for an editable one.
QWidget* access(SkillLibraryState& state, const SkillRecord& record, int width)
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("accessTab"));
    QVBoxLayout* layout = columnOf(tab, 14);
    layout->addWidget(wrapping(QStringLiteral("Discovery, invocation, and installation are separate controls. These "
                                              "policies describe local evidence, not a live session."),
        textFont(TextStyle::caption), FerrowindTheme::muted(), width));
    // Each policy gets its own block and a divider after it, the last one included, which sets the
    // list off from the closing note. With no policies the introduction is followed directly by
    // that note.
    for (const ContextCore::SkillRuntimePolicy& policy : record.policies) {
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("policy"));
        QVBoxLayout* lines = columnOf(block, 6);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 0);
        head->addWidget(makeText(fromUtf8(ContextCore::toString(policy.runtime)), textFont(TextStyle::headline),
            FerrowindTheme::palette().foreground));
        head->addStretch(1);
        QLabel* mode = makeText(fromUtf8(ContextCore::toString(policy.mode)), textFont(TextStyle::caption),
            PolicyBadge::colorOf(policy.mode));
        mode->setObjectName(QStringLiteral("mode"));
        head->addWidget(mode);
        lines->addLayout(head);
        lines->addWidget(wrapping(
            fromUtf8(policy.reason), textFont(TextStyle::caption), FerrowindTheme::palette().foreground, width));
        QLabel* control = wrapping(policy.isExplicit ? QStringLiteral("Explicit control")
                                                     : QStringLiteral("Derived default · no explicit override found"),
            textFont(TextStyle::caption2), FerrowindTheme::muted(), width);
        control->setObjectName(QStringLiteral("control"));
        lines->addWidget(control);
        // A policy that is not exposed gets no copy button, though its mode and reason are still
        // listed.
        if (policy.isExposed) {
            auto* copy = new FerrowindButton(QStringLiteral("Copy ") + fromUtf8(policy.invocation));
            copy->setObjectName(QStringLiteral("copyInvocation"));
            // The invocation is converted once and stored in the handler as its own string, so it
            // does not depend on the policy the loop refers to.
            QObject::connect(copy, &QAbstractButton::clicked, copy, [invocation = fromUtf8(policy.invocation)] {
                QClipboard* clipboard = QApplication::clipboard();
                clipboard->clear();
                clipboard->setText(invocation);
            });
            lines->addWidget(copy, 0, Qt::AlignLeft);
        }
        layout->addWidget(block);
        layout->addWidget(dividerLine(Qt::Horizontal));
    }
    layout->addWidget(wrapping(QStringLiteral("Edit SKILL.md to change its declared controls. Codex may also use "
                                              "agents/openai.yaml; global settings and plugin enablement remain with "
                                              "their owning agent."),
        textFont(TextStyle::caption), FerrowindTheme::muted(), width));
    // For a record that cannot be edited here the tab is already complete at this point, so it is
    // returned without share or remove buttons.
    if (!SkillLibraryState::editableHere(record))
        return tab;
    auto* share = new FerrowindButton(QStringLiteral("share to agent or project…"));
    share->setObjectName(QStringLiteral("share"));
    share->setAccessibleName(QStringLiteral("Share to agent or project…"));
    QObject::connect(share, &QAbstractButton::clicked, tab, [&state, record] { state.setSharingSkill(record); });
    layout->addWidget(share, 0, Qt::AlignLeft);
    for (const ContextCore::SkillExposure& exposure : record.exposures) {
        // Equal paths mean that the exposure is the definition itself and not a link, so no
        // removal is offered. An exposure at /a/x that resolves to /b/x gets a button; one where
        // both paths are /b/x is skipped.
        if (exposure.logicalPath == exposure.resolvedPath)
            continue;
        auto* remove = new FerrowindButton(QStringLiteral("Remove link: ") + displayName(exposure.logicalPath));
        remove->setObjectName(QStringLiteral("removeLink"));
        remove->setFont(textFont(TextStyle::caption));
        // The label contains a whole path, so its width is capped at the column and its text at
        // two lines.
        remove->setMaximumWidth(width);
        remove->setLineLimit(2);
        // The exposure is copied into the handler, so each button removes its own link, whatever
        // becomes of the record's list afterwards.
        QObject::connect(remove, &QAbstractButton::clicked, tab, [&state, exposure] { state.removeLink(exposure); });
        layout->addWidget(remove, 0, Qt::AlignLeft);
    }
    return tab;
}

} // namespace Ferrowind::SkillDetailTabs
