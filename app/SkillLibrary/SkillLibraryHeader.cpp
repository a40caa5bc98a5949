/*
 * Builds the library's title, the optional accessory and the quick actions in two arrangements, a
 * row and a column, of which the first-fit base shows one. Each arrangement has its own widgets,
 * kept in controls_ in the order they are added, and the accessors answer for the one on screen.
 * The buttons and menu entries run SkillQuickActions functions on the shared state. When the
 * state's messages or folder loading change, refreshEnabled() switches the actions of both
 * arrangements together.
 */
#include "app/SkillLibrary/SkillLibraryHeader.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillQuickActions.h"

#include "QuillonUI/Components/QNDisplay.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

// "skills", read aloud as "Skills": the kit's text view names itself after its text whenever it
// redraws its runs, so the label is put back after each event.
class Title : public QuillonUI::QNDisplay {
public:
    Title()
        : QNDisplay(QStringLiteral("skills"), std::nullopt, 22)
    {
        setObjectName(QStringLiteral("skillLibraryTitle"));
        // A fixed width keeps the title at its text's size, so spare room in the row goes to the
        // accessory or the stretch.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        setAccessibleName(label());
    }

protected:
    // The base class handles the event first, as that is when it may rename itself; the label is
    // then put back.
    bool event(QEvent* event) override
    {
        const bool handled = QNDisplay::event(event);
        // Compared first, because setting the name announces a change to assistive tools even when
        // it is the same, and this runs for each event.
        if (accessibleName() != label())
            setAccessibleName(label());
        return handled;
    }

private:
    static QString label() { return QStringLiteral("Skills"); }
};

QWidget* makeTitle()
{
    return new Title;
}

// Holds the accessory and asks only for its smallest width, so the row is chosen whenever the title
// and the actions fit beside the accessory's compact form; given more, the accessory grows.
class CompactHolder : public QWidget {
public:
    // Adding the content to the layout makes this widget its parent, so it is deleted along with
    // the holder.
    explicit CompactHolder(QWidget* content)
        : content_(content)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    // Only the width is reduced; the height still comes from the layout. An accessory with a
    // minimum of 120 that would like 400 counts as 120 when the row is measured, yet fills 300 if
    // the row has that much to give.
    QSize sizeHint() const override { return {content_->minimumSizeHint().width(), QWidget::sizeHint().height()}; }

private:
    QWidget* content_;
};

} // namespace

// The accessory is a factory and not a widget because a widget can have only one parent: it is
// called once for the row and once for the column, and must return a new widget each time.
SkillLibraryHeader::SkillLibraryHeader(
    SkillLibraryState& state, const std::function<QWidget*()>& accessory, QWidget* parent)
    : FirstFitContainer(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("skillLibraryHeader"));
    // Index 0 belongs to the row and 1 to the column; addArrangement() has to be called in the
    // same order for shown() to match.
    controls_.resize(2);

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("headerRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(16);
    controls_[0].title = makeTitle();
    rowLayout->addWidget(controls_[0].title, 0, Qt::AlignVCenter);
    // Both an empty function and a null result mean no accessory. The stretch then takes its
    // place, so the actions stay at the right edge.
    if (QWidget* made = accessory ? accessory() : nullptr)
        rowLayout->addWidget(new CompactHolder(made), 1, Qt::AlignVCenter);
    else
        rowLayout->addStretch(1);
    rowLayout->addWidget(makeActions(controls_[0]), 0, Qt::AlignVCenter);
    addArrangement(row);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("headerColumn"));
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(10);
    controls_[1].title = makeTitle();
    columnLayout->addWidget(controls_[1].title, 0, Qt::AlignLeft);
    columnLayout->addWidget(makeActions(controls_[1]), 0, Qt::AlignLeft);
    // No holder is needed here: the accessory has a line of its own and does not compete with the
    // title for width.
    if (QWidget* made = accessory ? accessory() : nullptr)
        columnLayout->addWidget(made);
    addArrangement(column);

    connect(&state_, &SkillLibraryState::messagesChanged, this, &SkillLibraryHeader::refreshEnabled);
    connect(&state_, &SkillLibraryState::folderLoadingChanged, this, &SkillLibraryHeader::refreshEnabled);
    // Sets the first state of the buttons, as the signals only tell of later changes.
    refreshEnabled();
}

// Makes one set of action buttons and stores them in the given entry; the returned box is not kept
// there, as only the buttons are needed later.
QWidget* SkillLibraryHeader::makeActions(Controls& controls)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("quickActions"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    const SkillQuickAction cleanUp = SkillQuickActions::cleanUpDuplicates();
    controls.cleanUp = new FerrowindButton(cleanUp.title);
    controls.cleanUp->setObjectName(QStringLiteral("cleanUpDuplicates"));
    controls.cleanUp->setAccessibleName(cleanUp.accessibleName);
    // The function is copied into the lambda since cleanUp is a local that is gone by the time of
    // a click.
    connect(controls.cleanUp, &QAbstractButton::clicked, this, [this, run = cleanUp.run] { run(state_); });
    layout->addWidget(controls.cleanUp);

    controls.more = new FerrowindButton(QStringLiteral("More"));
    controls.more->setObjectName(QStringLiteral("more"));
    // The button is the menu's parent, so the menu is deleted with it.
    controls.menu = new QMenu(controls.more);
    // These entries are added once, when the header is made; unlike the Folder menu they do not
    // depend on the projects.
    for (const SkillQuickAction& entry : SkillQuickActions::moreEntries()) {
        QAction* action = controls.menu->addAction(menuText(entry.title));
        ShellAccessibility::setName(action, entry.accessibleName);
        connect(action, &QAction::triggered, this, [this, run = entry.run] { run(state_); });
    }
    controls.more->setMenu(controls.menu);
    layout->addWidget(controls.more);
    return box;
}

// The hidden arrangement is updated too, so a resize never brings up buttons with an old state.
// Disabling "More" also keeps its menu from being opened by a click.
void SkillLibraryHeader::refreshEnabled()
{
    const bool enabled = SkillQuickActions::available(state_);
    for (const Controls& controls : controls_) {
        controls.cleanUp->setEnabled(enabled);
        controls.more->setEnabled(enabled);
    }
}

// A negative index, when no arrangement is chosen yet, falls back to the row.
const SkillLibraryHeader::Controls& SkillLibraryHeader::shown() const
{
    return controls_[std::max(0, currentIndex())];
}

QWidget* SkillLibraryHeader::title() const
{
    return shown().title;
}

FerrowindButton* SkillLibraryHeader::cleanUpButton() const
{
    return shown().cleanUp;
}

FerrowindButton* SkillLibraryHeader::moreButton() const
{
    return shown().more;
}

QMenu* SkillLibraryHeader::moreMenu() const
{
    return shown().menu;
}

// True only if both buttons of the shown arrangement are enabled.
bool SkillLibraryHeader::actionsEnabled() const
{
    return shown().cleanUp->isEnabled() && shown().more->isEnabled();
}

} // namespace Ferrowind

#include "moc_SkillLibraryHeader.cpp"
