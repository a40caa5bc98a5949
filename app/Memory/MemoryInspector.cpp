/*
 * Lays out one memory entry as a column of labels and two action buttons, followed by a clickable
 * path for each identical copy passed in and a closing caveat. The constructor builds all of it
 * from its arguments, and clicks leave through the callbacks in actions, so the panel itself
 * neither opens nor selects anything. Small helpers compose the agent, adapter and date texts from
 * the entry's values.
 */
#include "app/Memory/MemoryInspector.h"

#include "app/Memory/MemoryPathText.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FocusRing.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include "QuillonUI/Components/QNDisplay.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

namespace Ferrowind {

using ContextCore::MemoryEntry;

namespace {

QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = makeText(text, font, color);
    label->setWordWrap(true);
    return label;
}

// A path as it may break: after each slash, so a long path wraps at its folders.
QString breakablePath(const QString& path)
{
    QString text = path;
    // The zero-width space draws nothing but gives word wrap a place to break; "/a/b" gains two of
    // them. The result is for display only, as a path copied from it would carry the hidden
    // characters.
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return text;
}

// A plain button whose title is a path on as many lines as it needs, in the caption font.
class CopyButton : public QAbstractButton {
public:
    CopyButton(const QString& path, QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(path);
        // The text is not painted by this class; the label below shows the path. Text and
        // accessible names take the path without the break marks, so it can be read back
        // unchanged.
        setText(path);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 2, 0, 2);
        QLabel* label = wrappingText(breakablePath(path), textFont(TextStyle::caption), FerrowindTheme::blue());
        label->setAccessibleName(path);
        // The label covers the button, so mouse events have to pass through it for the button to
        // get the click.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    // The label wraps, so the height depends on the width: a narrower button needs more lines.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The child label draws the path, which leaves only the focus ring to paint here, and
        // nothing at all without focus.
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, QRectF(rect()), 4);
    }
};

QDateTime localDate(ContextCore::AIContextDate date)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    // The result is already in local time; parts of a millisecond are cut off.
    return QDateTime::fromMSecsSinceEpoch(milliseconds);
}

} // namespace

MemoryInspector::MemoryInspector(
    const MemoryEntry& entry, const std::vector<MemoryEntry>& copies, Actions actions, QWidget* parent)
    : Panel(16, parent)
    , entry_(entry)
{
    setObjectName(QStringLiteral("memory-detail"));
    auto* column = contentLayout();
    // Stretched across the column, so its texts wrap at the column's width.
    column->setAlignment(Qt::Alignment());
    column->setSpacing(12);

    // A long name takes three lines at most and never widens the column.
    title_ = LineLimitedLabel::make(
        displayName(entry.name()), textFont(TextStyle::title2, QFont::Bold), QColor(Qt::white), 3);
    title_->setObjectName(QStringLiteral("title"));
    column->addWidget(title_);
    QLabel* category = wrappingText(fromUtf8(entry.category), textFont(TextStyle::body), FerrowindTheme::mint());
    category->setObjectName(QStringLiteral("category"));
    column->addWidget(category);
    path_ = new MemoryPathText(
        displayPath(entry.path), textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced), QColor(Qt::white));
    path_->setObjectName(QStringLiteral("path"));
    column->addWidget(path_);
    agent_ = wrappingText(agentScopeLine(entry), textFont(TextStyle::headline), QColor(Qt::white));
    agent_->setObjectName(QStringLiteral("agentScope"));
    column->addWidget(agent_);
    QLabel* access = wrappingText(fromUtf8(entry.access), textFont(TextStyle::callout), FerrowindTheme::muted());
    access->setObjectName(QStringLiteral("access"));
    column->addWidget(access);
    if (showsAdapterNote(fromUtf8(entry.name()))) {
        adapterNote_ = wrappingText(
            QStringLiteral("Shown under the Codex instruction adapter. Other agents may also support this format; "
                           "their loading policy is not established by this file alone."),
            textFont(TextStyle::caption), FerrowindTheme::amber());
        adapterNote_->setObjectName(QStringLiteral("adapterNote"));
        column->addWidget(adapterNote_);
    }
    updated_
        = wrappingText(updatedText(localDate(entry.modified)), textFont(TextStyle::caption), FerrowindTheme::muted());
    updated_->setObjectName(QStringLiteral("updated"));
    column->addWidget(updated_);

    open_ = new FerrowindButton(QStringLiteral("open document…"));
    open_->setObjectName(QStringLiteral("openDocument"));
    open_->setAccessibleName(QStringLiteral("Open document…"));
    // The callback is copied into the connection, so it stays usable after the constructor's
    // arguments are gone. An empty one makes the click do nothing.
    connect(open_, &QAbstractButton::clicked, this, [open = actions.open] {
        if (open)
            open();
    });
    column->addWidget(open_, 0, Qt::AlignLeft);
    reveal_ = new FerrowindButton(QStringLiteral("show in file manager"));
    reveal_->setObjectName(QStringLiteral("showInFileManager"));
    reveal_->setAccessibleName(QStringLiteral("Show in File Manager"));
    connect(reveal_, &QAbstractButton::clicked, this, [reveal = actions.reveal] {
        if (reveal)
            reveal();
    });
    column->addWidget(reveal_, 0, Qt::AlignLeft);

    // Without copies the heading is left out as well, so it never stands above an empty list.
    if (!copies.empty()) {
        auto* heading = new QuillonUI::QNDisplay(QStringLiteral("identical contents also at"), std::nullopt, 13);
        heading->setObjectName(QStringLiteral("identicalHeading"));
        heading->setAccessibleName(QStringLiteral("Identical contents also at"));
        column->addWidget(heading);
        for (const MemoryEntry& copy : copies) {
            auto* button = new CopyButton(displayPath(copy.path), this);
            button->setObjectName(QStringLiteral("identicalCopy"));
            // The entry is captured by value because the loop's reference points into the caller's
            // vector, which need not exist any more when the click comes.
            connect(button, &QAbstractButton::clicked, this, [select = actions.select, copy] {
                if (select)
                    select(copy);
            });
            column->addWidget(button);
            // Kept in the order of the copies passed in, so the button at index 0 belongs to the
            // first copy.
            copyButtons_.push_back(button);
        }
    }

    QLabel* caveat = wrappingText(
        QStringLiteral("Editing a shared source changes it for every reader. Identical files can intentionally serve "
                       "separate projects. No automatic merging or access changes."),
        textFont(TextStyle::caption), FerrowindTheme::muted());
    caveat->setObjectName(QStringLiteral("caveat"));
    column->addWidget(caveat);
}

// An entry with no agent and the scope "project" reads "Unverified agent · project"; the scope is
// appended as it is, even when empty.
QString MemoryInspector::agentScopeLine(const MemoryEntry& entry)
{
    const QString agent
        = entry.agent ? fromUtf8(ContextCore::toString(*entry.agent)) : QStringLiteral("Unverified agent");
    return agent + QStringLiteral(" · ") + fromUtf8(entry.scope);
}

bool MemoryInspector::showsAdapterNote(const QString& fileName)
{
    // A prefix test that respects case: "AGENTS.md" and "AGENTS.override.md" match, "agents.md"
    // does not.
    return fileName.startsWith(QStringLiteral("AGENTS"), Qt::CaseSensitive);
}

QString MemoryInspector::updatedText(const QDateTime& modified, const QLocale& locale)
{
    // The locale's long date without the weekday and with abbreviated month names.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The weekday goes together with its separator first; removing the bare "dddd" at the start
    // would leave a stray comma. "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy" here and "MMM d,
    // yyyy" after the month is shortened.
    format.remove(QStringLiteral("dddd, ")).remove(QStringLiteral(", dddd")).remove(QStringLiteral("dddd "));
    // Catches a weekday that a locale joins to the date in some other way; spaces left at either
    // end are trimmed below.
    format.remove(QStringLiteral("dddd"));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Converted once, so that date and time, which are formatted separately because only the date
    // has a custom format, come from the same local moment.
    const QDateTime local = modified.toLocalTime();
    return QStringLiteral("Updated ") + locale.toString(local.date(), format.trimmed()) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat) + QStringLiteral(" · not last use");
}

} // namespace Ferrowind

#include "moc_MemoryInspector.cpp"
