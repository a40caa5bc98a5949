/*
 * Draws one page of skill records as a ledger, either in columns with sortable headings or as
 * stacked cards when narrow. The header, pager and footnote are made once, while rebuild()
 * replaces the headings and rows in body_. Clicks go to SkillLibraryState, and its indexChanged
 * and checkedChanged signals lead back to rebuild(), so the rows hold no state that has to be kept
 * in step. setLedgerWidth() decides the form and the cell widths. As a rebuild discards the
 * control that has the keyboard focus, it notes where that was and focuses its counterpart among
 * the new widgets.
 */
#include "app/SkillLibrary/OrganizationLedgerView.h"

#include "app/Core/FerrowindNavigation.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FocusRing.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillLibraryLayout.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryText.h"

#include "ContextCore/Skills/SkillOrganizationIndex.h"
#include "ContextCore/Skills/SkillOwnership.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::SkillRecord;
using ContextCore::SkillSortField;

namespace {

constexpr int checkWidth = 24;
constexpr int copiesWidth = 60;
constexpr int cellSpacing = 8;

// The share of the ledger's width each text column takes.
double columnShare(SkillSortField field)
{
    // The shares add up to 0.79, leaving the rest for the check box, the fixed copies column and
    // the gaps. At a ledger width of 905 they give 199, 208, 162 and 144 pixels after truncation,
    // 713 in all, plus 60 for copies.
    switch (field) {
    case SkillSortField::name:
        return 0.22;
    case SkillSortField::location:
        return 0.23;
    case SkillSortField::agents:
        return 0.18;
    case SkillSortField::invocation:
        return 0.16;
    case SkillSortField::copies:
        return 0;
    }
    return 0;
}

int columnWidth(SkillSortField field, int ledgerWidth)
{
    return field == SkillSortField::copies ? copiesWidth
                                           : static_cast<int>(columnShare(field) * static_cast<double>(ledgerWidth));
}

QLabel* text(const QString& value, TextStyle style, const QColor& color, int maximumLines = 0,
    std::optional<QFont::Weight> weight = std::nullopt, FontDesign design = FontDesign::standard)
{
    // A limited text breaks inside a long name or path where it must and ends its last line in
    // "…", instead of being cut off at its height or edge.
    QLabel* label = maximumLines > 0
        ? LineLimitedLabel::make(value, textFont(style, weight, design), color, maximumLines)
        : makeText(value, textFont(style, weight, design), color);
    // Only unlimited texts use the label's own word wrap; limited ones are made by
    // LineLimitedLabel.
    label->setWordWrap(maximumLines == 0);
    // Lets clicks on a label reach the CellButton around it. A label that needs the mouse itself,
    // such as the path with its tooltip, has to turn this off again.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A one-line text: cheaper to lay out than a wrapping one, and these never need a second line.
QLabel* oneLine(const QString& value, TextStyle style, const QColor& color)
{
    QLabel* label = text(value, style, color);
    // Has to follow text(), which turns wrapping on when no line limit is given.
    label->setWordWrap(false);
    return label;
}

// A cell whose whole area is one plain button; its labels let clicks through.
class CellButton : public QAbstractButton {
public:
    explicit CellButton(QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // Focus comes by Tab but not by a mouse click, so clicking a cell leaves the focus where
        // it was.
        setFocusPolicy(Qt::TabFocus);
    }
    // The size comes from the labels in the layout. Without a layout the hints are invalid sizes
    // and heightForWidth() gives -1, which Qt reads as no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    // Passed on from the layout so that a row grows taller when a name wraps onto a second line.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : -1; }

protected:
    // Only the focus ring is painted here. The labels inside paint themselves, so text set on the
    // button isn't drawn a second time.
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        paintFocusRing(painter, QRectF(rect()), 4);
    }
};

// One row: tinted while ticked, with a mint bar on its leading edge while inspected.
class LedgerRow : public QWidget {
public:
    // Both flags are fixed for the life of the row; a changed tick or selection shows only in a
    // newly made row.
    LedgerRow(bool ticked, bool inspected, QWidget* parent = nullptr)
        : QWidget(parent)
        , ticked_(ticked)
        , inspected_(inspected)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The tint goes first so that the opaque bar of an inspected row lies on top of it.
        if (ticked_) {
            QColor tint = FerrowindTheme::mint();
            tint.setAlphaF(0.10F);
            painter.fillRect(rect(), tint);
        }
        if (inspected_)
            painter.fillRect(QRect(0, 0, 2, height()), FerrowindTheme::mint());
    }

private:
    bool ticked_;
    bool inspected_;
};

QString ownershipLabel(const SkillRecord& record)
{
    return displayText(ContextCore::ownership(record));
}

} // namespace

OrganizationLedgerView::OrganizationLedgerView(SkillLibraryState& state, QWidget* parent)
    : Panel(12, parent)
    , state_(state)
{
    setObjectName(QStringLiteral("skill-columns"));
    // The card's drop shadow renders the whole card off screen and blurs it after every change
    // inside it; a page turn or a keystroke would pay for that over the ledger's full height.
    setGraphicsEffect(nullptr);
    QVBoxLayout* column = contentLayout();
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    count_ = makeText({}, textFont(TextStyle::caption), FerrowindTheme::muted());
    header->addWidget(count_);
    header->addStretch(1);
    selectPage_ = new FerrowindButton(QStringLiteral("select page"));
    selectPage_->setAccessibleName(QStringLiteral("Select page"));
    connect(selectPage_, &QAbstractButton::clicked, this, [this] { state_.selectPage(); });
    header->addWidget(selectPage_);
    clear_ = new FerrowindButton(QStringLiteral("clear"));
    clear_->setAccessibleName(QStringLiteral("Clear"));
    connect(clear_, &QAbstractButton::clicked, this, [this] { state_.clearChecked(); });
    header->addWidget(clear_);
    column->addLayout(header);
    column->addSpacing(12);

    // A layout of its own for headings and rows, so that rebuild() can empty it without touching
    // the header, pager and footnote around it.
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    column->addLayout(body_);

    column->addSpacing(12);
    auto* pager = new QHBoxLayout;
    previous_ = new FerrowindButton(QStringLiteral("previous"));
    previous_->setAccessibleName(QStringLiteral("Previous"));
    connect(previous_, &QAbstractButton::clicked, this, [this] { state_.previousPage(); });
    pager->addWidget(previous_);
    pager->addStretch(1);
    pageLabel_ = makeText({}, textFont(TextStyle::caption), FerrowindTheme::palette().foreground);
    pager->addWidget(pageLabel_);
    pager->addStretch(1);
    next_ = new FerrowindButton(QStringLiteral("next"));
    next_->setAccessibleName(QStringLiteral("Next"));
    connect(next_, &QAbstractButton::clicked, this, [this] { state_.nextPage(); });
    pager->addWidget(next_);
    column->addLayout(pager);
    column->addSpacing(10);
    QLabel* footnote
        = text(QStringLiteral("Copies compare instructions only. Cleanup checks the complete folder. Agent "
                              "access is discovered evidence, not proof of live use."),
            TextStyle::caption2, FerrowindTheme::muted());
    column->addWidget(footnote);

    connect(&state_, &SkillLibraryState::indexChanged, this, &OrganizationLedgerView::rebuild);
    // Ticking one box also remakes the rows, since the tint, the clear button and the boxes are
    // all read from the state.
    connect(&state_, &SkillLibraryState::checkedChanged, this, &OrganizationLedgerView::rebuild);
    rebuild();
}

bool OrganizationLedgerView::showsColumns() const
{
    return SkillLibraryLayout::ledgerColumns(width_);
}

void OrganizationLedgerView::setLedgerWidth(int width)
{
    if (width == width_)
        return;
    // Has to be read before width_ changes, because showsColumns() works from width_.
    const bool columnsBefore = showsColumns();
    width_ = width;
    // The clamp keeps a negative width from reaching setFixedWidth(), which doesn't accept one.
    setFixedWidth(std::max(0, width));
    // Cells get fixed widths computed from width_ when they are made, so existing rows have to be
    // made again even if the form stays the same.
    if (columnsBefore != showsColumns() || !rows_.isEmpty())
        rebuild();
}

QWidget* OrganizationLedgerView::makeHeadings()
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(cellSpacing);
    line->addSpacing(checkWidth);
    headingButtons_.clear();
    // The order is the same at each build, which lets rebuild() use an old heading's index to find
    // the same column among the new ones.
    for (SkillSortField field : ContextCore::allSkillSortFields) {
        // A plain button: the mint title is the whole control.
        auto* heading = new CellButton(row);
        auto* title = text(SkillLibraryText::headingTitle(field, state_.sortField(), state_.ascending()),
            TextStyle::caption2, FerrowindTheme::mint());
        title->setWordWrap(false);
        auto* titleLine = new QHBoxLayout(heading);
        titleLine->setContentsMargins(0, 0, 0, 0);
        titleLine->addWidget(title);
        heading->setText(title->text());
        // The arrow glyph is not read; the sort state is said in words.
        heading->setAccessibleName(
            SkillLibraryText::headingAccessibleName(field, state_.sortField(), state_.ascending()));
        heading->setFixedWidth(columnWidth(field, width_));
        connect(heading, &QAbstractButton::clicked, this, [this, field] { state_.clickHeading(field); });
        headingButtons_.push_back(heading);
        line->addWidget(heading, 0, Qt::AlignLeft);
    }
    line->addStretch(1);
    return row;
}

QWidget* OrganizationLedgerView::makeRow(const SkillRecord& record, bool columns)
{
    const bool ticked = state_.checked().contains(record.id);
    // Nothing may be selected, so the optional ID is tested before it is dereferenced.
    const bool selected = state_.selectedID() && *state_.selectedID() == record.id;
    auto* row = new LedgerRow(ticked, selected);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 12, 0, 12);
    line->setSpacing(cellSpacing);

    const QString name = displayName(record.name);
    auto* check = new QCheckBox(row);
    check->setObjectName(QStringLiteral("select"));
    // Set before toggled is connected below. In the other order, making a ticked row would call
    // setRecordChecked() in the middle of a rebuild.
    check->setChecked(ticked);
    check->setAccessibleName(QStringLiteral("Select ") + name);
    // Together with the row's left margin of 4 this takes up the 24 pixels of checkWidth.
    check->setFixedWidth(checkWidth - 4);
    // The handlers below capture this copy, not the record reference, as they run long after this
    // call has returned.
    const std::string id = record.id;
    connect(check, &QCheckBox::toggled, this, [this, id](bool on) { state_.setRecordChecked(id, on); });
    checkBoxes_.push_back(check);
    line->addWidget(check, 0, Qt::AlignTop | Qt::AlignHCenter);

    const QColor foreground = FerrowindTheme::palette().foreground;
    const QString home = QDir::homePath();
    const auto evidence = state_.externalSources().find(record.id);
    // Makes a new label at each call, or returns null for a record without source evidence. Both
    // forms call it once and hand the label to a layout, which gives it its parent.
    auto sourceLabel = [&]() -> QLabel* {
        if (evidence == state_.externalSources().end())
            return nullptr;
        const bool unresolved = evidence->second.kind == ContextCore::ExternalSkillSourceEvidence::Kind::unresolved;
        return oneLine(displayText(evidence->second.kind), TextStyle::caption2,
            unresolved ? FerrowindTheme::amber() : FerrowindTheme::muted());
    };
    // Without a snapshot this stays empty and the row has no activity line, so missing data isn't
    // shown as a lack of activity.
    const std::optional<QString> activity
        = state_.hasActivitySnapshot() ? SkillLibraryText::activityLabel(state_.activity(record)) : std::nullopt;
    const QString invocation = SkillLibraryText::invocationLabel(record, state_.agent());
    const auto copies = state_.duplicateCounts().find(record.id);
    // A record without an entry counts as one copy, namely itself.
    const int copyCount = copies == state_.duplicateCounts().end() ? 1 : copies->second;

    // Shared by both forms of the row; only the column form then gives the cell a fixed width.
    auto locationCell = [&](QWidget* parent) {
        auto* cell = new QWidget(parent);
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        stack->addWidget(oneLine(QString::fromStdString(ContextCore::SkillOrganizationIndex::location(record)),
            TextStyle::caption, foreground));
        QLabel* path = text(SkillLibraryText::displayedPath(record.id, home), TextStyle::caption2,
            FerrowindTheme::muted(), 2, std::nullopt, FontDesign::monospaced);
        // Undoes what text() set, because a widget that is transparent to the mouse gets no
        // tooltip. The path lies outside the name button, so it takes no clicks away from it.
        path->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setPlainToolTip(path, ShownText::outside(record.id));
        stack->addWidget(path);
        return cell;
    };

    auto* nameButton = new CellButton(row);
    nameButton->setObjectName(QStringLiteral("inspect"));
    nameButton->setAccessibleName(QStringLiteral("Inspect ") + name);
    // The row's cells, read with its controls: copies of one name differ in where they are.
    const QString cells = QStringList {QString::fromStdString(ContextCore::SkillOrganizationIndex::location(record)),
        displayPath(record.id, home), QStringLiteral("Agents: ") + SkillLibraryText::agentLabel(record),
        QStringLiteral("Invocation: ") + invocation, SkillLibraryText::copiesLine(copyCount, record)}
                              .join(QStringLiteral(", "));
    // The check box and the name button get the same description, so either one alone tells which
    // copy of a skill it belongs to.
    check->setAccessibleDescription(cells);
    nameButton->setAccessibleDescription(cells);
    connect(nameButton, &QAbstractButton::clicked, this, [this, id] {
        // The selection is set before the signal goes out, so a receiver that asks the state finds
        // this record.
        state_.setSelectedID(id);
        emit inspectRequested();
    });
    auto* nameStack = new QVBoxLayout(nameButton);
    nameStack->setContentsMargins(0, 0, 0, 0);

    if (columns) {
        nameStack->setSpacing(4);
        nameStack->addWidget(text(name, TextStyle::caption, foreground, 2, QFont::DemiBold));
        nameStack->addWidget(oneLine(ownershipLabel(record), TextStyle::caption2, FerrowindTheme::muted()));
        // In the column form the source and activity labels sit inside the name button, so
        // clicking them inspects the record too. In the stacked form they lie outside it.
        if (QLabel* label = sourceLabel())
            nameStack->addWidget(label);
        if (activity)
            nameStack->addWidget(text(*activity, TextStyle::caption2, FerrowindTheme::mint(), 2));
        nameButton->setFixedWidth(columnWidth(SkillSortField::name, width_));
        line->addWidget(nameButton, 0, Qt::AlignTop);
        QWidget* location = locationCell(row);
        location->setFixedWidth(columnWidth(SkillSortField::location, width_));
        line->addWidget(location, 0, Qt::AlignTop);
        // These three need only a plain text cell. columnWidth() gives them the same widths as
        // their headings.
        const std::pair<SkillSortField, QString> plain[] = {
            {SkillSortField::agents, SkillLibraryText::agentLabel(record)},
            {SkillSortField::invocation, invocation},
            {SkillSortField::copies, QString::number(copyCount)},
        };
        for (const auto& [field, value] : plain) {
            QLabel* cell = text(value, TextStyle::caption, foreground);
            cell->setFixedWidth(columnWidth(field, width_));
            line->addWidget(cell, 0, Qt::AlignTop);
        }
        line->addStretch(1);
    } else {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(7);
        // The name has the full width here and is held to one line; the other facts follow below
        // it, with a prefix where no heading explains them.
        nameStack->addWidget(text(name, TextStyle::headline, foreground, 1));
        stack->addWidget(nameButton);
        if (QLabel* label = sourceLabel())
            stack->addWidget(label);
        if (activity)
            stack->addWidget(text(*activity, TextStyle::caption2, FerrowindTheme::mint()));
        stack->addWidget(locationCell(row));
        stack->addWidget(
            text(QStringLiteral("Agents: ") + SkillLibraryText::agentLabel(record), TextStyle::caption, foreground));
        stack->addWidget(oneLine(QStringLiteral("Invocation: ") + invocation, TextStyle::caption, foreground));
        stack->addWidget(
            oneLine(SkillLibraryText::copiesLine(copyCount, record), TextStyle::caption, FerrowindTheme::muted()));
        // The stretch gives the stack all the width beside the check box.
        line->addLayout(stack, 1);
    }
    return row;
}

void OrganizationLedgerView::rebuild()
{
    const bool columns = showsColumns();
    // Counts all indexed records, while the rows below are made only for state_.visible().
    count_->setText(SkillLibraryText::matchingDefinitions(state_.indexedRecords().size()));
    clear_->setEnabled(!state_.checked().empty());

    // Hiding the focused old row would hand focus down the chain, and the scroll area would follow
    // it to wherever that is: the ledger keeps it, and the same check box of the new row takes it.
    QWidget* focused = QApplication::focusWidget();
    // Where the focused control was: a column heading by its place, or a row's control by row and kind.
    qsizetype focusedHeading = -1;
    qsizetype focusedRow = -1;
    QString focusedKind;
    if (focused && isAncestorOf(focused)) {
        // The cast gives null for a focused widget that isn't a button; the list holds no null, so
        // the index is then -1, as it is for any button that isn't a heading.
        focusedHeading = headingButtons_.indexOf(qobject_cast<QAbstractButton*>(focused));
        for (qsizetype index = 0; index < rows_.size(); ++index)
            if (rows_[index]->isAncestorOf(focused)) {
                focusedRow = index;
                // The name is "select" or "inspect", as makeRow() sets them. Changing either there
                // is harmless only while it stays the same from one build to the next and differs
                // between the two controls.
                focusedKind = focused->objectName();
            }
        // Has to happen before the old widgets are removed, while the focus is still inside the
        // ledger.
        setFocus(Qt::OtherFocusReason);
    }
    ScreenScaffold::removeWidgetsLater(body_);
    headings_ = nullptr;
    headingButtons_.clear();
    // These lists point into the widgets just removed, so they are emptied before new rows are
    // added.
    rows_.clear();
    checkBoxes_.clear();
    if (columns) {
        headings_ = makeHeadings();
        body_->addWidget(headings_);
        body_->addSpacing(8);
    }
    // checkBoxes_ and rows_ grow together, so the same index in both means the same record.
    for (const SkillRecord* record : state_.visible()) {
        QWidget* row = makeRow(*record, columns);
        rows_.push_back(row);
        body_->addWidget(row);
        body_->addWidget(ScreenScaffold::divider());
    }
    // A widget added to a shown layout appears only once the event loop shows it: until then the
    // layout counts it as hidden, and the first frame would draw the page with empty rows.
    for (int index = 0; index < body_->count(); ++index) {
        // The spacing under the headings is a layout item without a widget, hence the null test.
        if (QWidget* widget = body_->itemAt(index)->widget(); widget && isVisible())
            widget->show();
    }

    // When the form has switched from columns to stacked, the heading list is empty and the size
    // test fails, so no heading is focused.
    if (focusedHeading >= 0 && focusedHeading < headingButtons_.size())
        headingButtons_.at(focusedHeading)->setFocus(Qt::OtherFocusReason);
    else if (focusedRow >= 0 && !focusedKind.isEmpty() && !rows_.isEmpty())
        if (QWidget* same = rows_.at(std::min(focusedRow, rows_.size() - 1))->findChild<QWidget*>(focusedKind))
            same->setFocus(Qt::OtherFocusReason);
    // Pages count from 0, so the first page has no previous one.
    previous_->setEnabled(state_.page() > 0);
    next_->setEnabled(state_.page() < state_.lastPage());
    pageLabel_->setText(SkillLibraryText::pageIndicator(state_.shownPage(), state_.pageCount()));
}

} // namespace Ferrowind

#include "moc_OrganizationLedgerView.cpp"
