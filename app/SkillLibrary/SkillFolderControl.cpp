/*
 * Builds the "Folder" menu button and the folder text twice, once side by side and once stacked,
 * and hands both arrangements to the first-fit base, which shows one of them. A change of the
 * working folder reaches refreshText(), which writes the same text into both copies, so a switch
 * of arrangement never shows an old folder. The menus are refilled from the model's projects
 * whenever they are about to open, and a chosen entry runs its action on the shared state. Entries
 * of controls_ stand in the order the arrangements are added, because shown() uses the container's
 * index to pick one.
 */
#include "app/SkillLibrary/SkillFolderControl.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillQuickActions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

// A path on at most two lines: it breaks anywhere once a word no longer fits (paths have few
// spaces), and the second line ends in "…" when the rest does not fit. The full text is the tooltip.
// The widest a Folder menu entry's text is drawn.
constexpr int maximumMenuTextWidth = 480;

// Keeps the whole text in full_ and gives QLabel a copy that already has the line break and the
// "…" for the current width. text() can therefore be a shortened form, while fullText() is what
// was set.
class TwoLineLabel : public QLabel {
public:
    TwoLineLabel()
    {
        // Without this QLabel guesses the format, and a folder name that looks like markup would
        // be drawn as rich text.
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setFullText(const QString& text)
    {
        full_ = text;
        setPlainToolTip(this, ShownText::shown(text));
        // A screen reader gets the unbroken text, not the wrapped or shortened one that relayout()
        // puts in the label.
        setAccessibleName(text);
        relayout(width());
        // The size hint is measured from full_, so a new text has to make the parent layout ask
        // again.
        updateGeometry();
    }
    const QString& fullText() const { return full_; }

    // Asks for the whole text on one line plus 2 pixels, whatever is drawn now. Since the hint
    // does not depend on the wrapped text, wrapping on a resize cannot change it in turn.
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(full_) + 2, fontMetrics().lineSpacing()};
    }
    // The label may shrink to about eight average characters; longer text then wraps and is cut
    // rather than forcing the window wider.
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().averageCharWidth() * 8, fontMetrics().lineSpacing()};
    }
    // Word wrap is off in QLabel because relayout() inserts the break itself, so the label has to
    // say on its own that its height depends on its width.
    bool hasHeightForWidth() const override { return true; }
    // One or two line spacings: with a spacing of 15, a text that fits needs 15 and a wrapped one
    // 30.
    int heightForWidth(int width) const override
    {
        return static_cast<int>(lines(width).size()) * fontMetrics().lineSpacing();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        relayout(event->size().width());
    }

private:
    // Returns the text as one or two lines for the given width. If 25 characters fit and there is
    // no earlier place to break, a path of 40 gives 25 and the remaining 15; a path of 60 leaves
    // 35, which are cut at the right with "…".
    QStringList lines(int width) const
    {
        // A width of zero or less, as before a layout has given the label room, leaves nothing to
        // wrap against, so the text stays whole.
        if (width <= 0 || fontMetrics().horizontalAdvance(full_) <= width)
            return {full_};
        QTextLayout layout(full_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Only the first line is laid out, to learn where it breaks; the second is made by eliding
        // everything after that point.
        QTextLine first = layout.createLine();
        first.setLineWidth(width);
        layout.endLayout();
        const int split = first.textLength();
        // The layout may still take all the text or none of it, and then there is no useful second
        // line.
        if (split <= 0 || split >= full_.size())
            return {full_};
        const QString rest = full_.mid(split);
        return {full_.left(split), fontMetrics().elidedText(rest, Qt::ElideRight, width)};
    }

    void relayout(int width) { setText(lines(width).join(QLatin1Char('\n'))); }

    QString full_;
};

} // namespace

SkillFolderControl::SkillFolderControl(SkillLibraryState& state, QWidget* parent)
    : FirstFitContainer(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("skillFolderControl"));
    // Sized before the controls are made, since makeControls() fills the entries in place: 0 is
    // the row, 1 the column.
    controls_.resize(2);

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("folderRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    makeControls(controls_[0]);
    rowLayout->addWidget(controls_[0].button, 0, Qt::AlignVCenter);
    rowLayout->addWidget(controls_[0].label, 1, Qt::AlignVCenter);
    addArrangement(row);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("folderColumn"));
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(6);
    makeControls(controls_[1]);
    columnLayout->addWidget(controls_[1].button, 0, Qt::AlignLeft);
    columnLayout->addWidget(controls_[1].label);
    addArrangement(column);

    // The state follows the shared setting, so every change of the folder reaches the text.
    connect(&state_, &SkillLibraryState::folderLoadingChanged, this, &SkillFolderControl::refreshText);
    connect(&state_.model().workingFolder(), &WorkingFolderModel::skillWorkingFolderChanged, this,
        &SkillFolderControl::refreshText);
    // The signals report only later changes, so the first text is set here.
    refreshText();
}

void SkillFolderControl::makeControls(Controls& controls)
{
    controls.button = new FerrowindButton(QStringLiteral("Folder"));
    controls.button->setObjectName(QStringLiteral("folderMenuButton"));
    controls.button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    controls.menu = new QMenu(controls.button);
    connect(controls.menu, &QMenu::aboutToShow, this, [this, menu = controls.menu] { fillMenu(menu); });
    controls.button->setMenu(controls.menu);
    // Filled at once as well, so folderMenu() has entries before the menu is first opened.
    fillMenu(controls.menu);
    auto* label = new TwoLineLabel;
    label->setObjectName(QStringLiteral("folderText"));
    label->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    setTextColor(label, FerrowindTheme::muted());
    controls.label = label;
}

void SkillFolderControl::fillMenu(QMenu* menu)
{
    // Clearing deletes the actions the menu owns, and their connections go with them, so refilling
    // does not pile up entries.
    menu->clear();
    for (const SkillQuickAction& entry : SkillQuickActions::folderMenu(state_.model().context().projects())) {
        // Project names and paths come from the disk: shown escaped, never as mnemonics, and a long
        // one gives up its middle rather than making the menu as wide as the screen.
        const QString title = displayName(entry.title);
        QAction* action
            = menu->addAction(menuText(menu->fontMetrics().elidedText(title, Qt::ElideMiddle, maximumMenuTextWidth)));
        // The accessible name is not shortened, so a project whose title is cut in the menu can
        // still be told apart.
        ShellAccessibility::setName(action, displayName(entry.accessibleName));
        // The action's function is copied into the lambda because the entry is only a loop
        // reference and the click comes later.
        connect(action, &QAction::triggered, this, [this, run = entry.run] { run(state_); });
    }
}

void SkillFolderControl::refreshText()
{
    const QString text = SkillQuickActions::folderText(state_.workingFolder());
    // The cast holds because makeControls() creates every label as a TwoLineLabel.
    for (const Controls& controls : controls_)
        static_cast<TwoLineLabel*>(controls.label)->setFullText(displayName(text));
    // A longer or shorter path can change which arrangement fits, so the container's layout is
    // asked again.
    updateGeometry();
}

// Before an arrangement is chosen the index can be negative; the row's controls are then returned.
const SkillFolderControl::Controls& SkillFolderControl::shown() const
{
    return controls_[std::max(0, currentIndex())];
}

FerrowindButton* SkillFolderControl::folderButton() const
{
    return shown().button;
}

QMenu* SkillFolderControl::folderMenu() const
{
    return shown().menu;
}

QLabel* SkillFolderControl::folderLabel() const
{
    return shown().label;
}

} // namespace Ferrowind

#include "moc_SkillFolderControl.cpp"
