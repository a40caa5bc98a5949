/*
 * Builds the window's navigation column and keeps its highlights and issue count in step with the
 * model. A click changes no highlight here: it calls the navigation model, whose change signals
 * lead to refreshSelection(), which sets the selected state of the rows and the diagnostics entry.
 * Issue counts take a similar path from the configuration-health model through
 * setConfigurationIssues() to the entry. Rows paint their own text, while the diagnostics entry
 * uses two child labels, so a change of look goes through the virtual applyLook(). The sidebar
 * holds the model by reference, so the model must outlive it.
 */
#include "app/Shell/Sidebar.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextDoodleArt.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FocusRing.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

constexpr int rowHeight = 36;
// Shared by the symbol's position, the painted text and the diagnostics entry's layout, which
// keeps their left edges in line.
constexpr int rowPadding = 11;
constexpr qreal rowRadius = 8;

QColor selectedFill()
{
    QColor fill = FerrowindTheme::mint();
    fill.setAlphaF(0.1f);
    return fill;
}

// A text button drawn as plain text: the projects link.
class LinkButton : public QAbstractButton {
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        // QAbstractButton takes a single "&" as a shortcut mark, so the caller passes text made
        // with menuText(). It is stored as "project files && instructions" and turned back with
        // shownText() for measuring and painting.
        setText(text);
        setFont(textFont(TextStyle::caption));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override
    {
        // Measures the text as painted, not as stored: a doubled "&" would make the link too wide.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(shownText(text())) + 2, metrics.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(isDown() ? 0.7 : 1.0);
        painter.setFont(font());
        painter.setPen(FerrowindTheme::muted());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText(text()));
        if (hasFocus())
            paintFocusRing(painter, QRectF(rect()), 4);
    }
};

QWidget* brandMark()
{
    auto* mark = new QWidget;
    mark->setObjectName(QStringLiteral("brandMark"));
    auto* layout = new QHBoxLayout(mark);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(8);
    auto* art = new ContextDoodleArt(ContextDoodleTopic::skills);
    art->setFixedSize(32, 32);
    layout->addWidget(art, 0, Qt::AlignVCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(1);
    QFont wordmarkFont = systemFont(16, QFont::Bold);
    wordmarkFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    words->addWidget(makeText(QStringLiteral("ferrowind"), wordmarkFont, QColor(Qt::white)));
    words->addWidget(
        makeText(QStringLiteral("agent context, explained"), systemFont(7, QFont::Bold), FerrowindTheme::muted()));
    layout->addLayout(words);
    layout->addStretch(1);
    return mark;
}

QWidget* privacyFooter()
{
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("privacyFooter"));
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(7);
    auto* title = new QHBoxLayout;
    title->setSpacing(5);
    const QFont titleFont = textFont(TextStyle::caption, QFont::DemiBold);
    // The lock takes the height of the title's font, so the two stay matched if the text style
    // changes.
    title->addWidget(
        new SymbolView(QStringLiteral("lock.shield"), FerrowindTheme::mint(), QFontMetrics(titleFont).height()));
    title->addWidget(makeText(QStringLiteral("Local & redacted"), titleFont, FerrowindTheme::mint()));
    title->addStretch(1);
    layout->addLayout(title);
    QLabel* note
        = makeText(QStringLiteral("Local discovery. Document reads and changes are explicit. No prompt collection."),
            textFont(TextStyle::caption2), FerrowindTheme::muted());
    note->setWordWrap(true);
    layout->addWidget(note);
    return footer;
}

QWidget* rule()
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->addWidget(dividerLine(Qt::Horizontal));
    return holder;
}

} // namespace

SidebarRow::SidebarRow(const QString& symbol, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(new SymbolView(symbol, FerrowindTheme::muted(), 15, this))
{
    symbol_->setFrameWidth(18);
    // Only the painted text is lower-cased; the accessible name keeps the label as given.
    setText(label.toLower());
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Announced here because setSelected(false) would return early on a new row, whose `selected_`
    // is already false.
    ShellAccessibility::setSelected(this, false);
    // During this constructor the call runs SidebarRow's own version, even for a DiagnosticsEntry,
    // whose labels do not exist yet. That class refreshes them at the end of its own constructor.
    applyLook();
}

void SidebarRow::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    ShellAccessibility::setSelected(this, selected);
    applyLook();
}

void SidebarRow::applyLook()
{
    // The weight is set on the widget's font because paintEvent() draws with font(). The text
    // colour is chosen while painting, hence the update() below.
    setFont(systemFont(13, selected_ ? QFont::DemiBold : QFont::Normal));
    symbol_->setColor(selected_ ? FerrowindTheme::mint() : FerrowindTheme::muted());
    update();
}

void SidebarRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // The symbol is a child outside any layout, so it is centred again whenever the height
    // changes, as when the diagnostics entry grows from 38 to 52.
    symbol_->move(rowPadding, (height() - symbol_->height()) / 2);
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The highlight is painted first so that the focus ring and the text lie on top of it.
    if (selected_) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), rowRadius, rowRadius);
        painter.fillPath(path, selectedFill());
    }
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), rowRadius);
    // Plain rows draw their text; the diagnostics entry lays out labels of its own.
    if (!text().isEmpty() && !qobject_cast<DiagnosticsEntry*>(this)) {
        painter.setFont(font());
        painter.setPen(selected_ ? FerrowindTheme::mint() : FerrowindTheme::muted());
        // The text starts at 11 + 18 + 10 = 39: the row padding, the symbol's frame width and a
        // gap. Change the 18 together with setFrameWidth() in the constructor and the margin in
        // DiagnosticsEntry's layout.
        painter.drawText(rect().adjusted(rowPadding + 18 + 10, 0, -rowPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
            shownText(text()));
    }
}

DiagnosticsEntry::DiagnosticsEntry(QWidget* parent)
    : SidebarRow(QStringLiteral("tray.full"), {}, parent)
    , title_(makeText(QStringLiteral("diagnostics"), systemFont(12), FerrowindTheme::muted(), this))
    , issues_(makeText({}, textFont(TextStyle::caption2, QFont::DemiBold), FerrowindTheme::amber(), this))
{
    setText({});
    setToolTip(QStringLiteral("Discovered files and read-only configuration diagnostics"));
    // Lifts the fixed height of 36 set by SidebarRow. The vertical size policy is still Fixed, so
    // a layout gives the entry the height from sizeHint().
    setMinimumHeight(38);
    setMaximumHeight(QWIDGETSIZE_MAX);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(rowPadding + 18 + 10, 0, rowPadding, 0);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addWidget(title_);
    lines->addWidget(issues_);
    layout->addLayout(lines);
    // The two lines keep their own heights and are centred together, not spread over the entry.
    layout->setAlignment(lines, Qt::AlignVCenter);
    layout->addStretch(1);
    // Presses over either label go to the entry itself, so its whole area works as one button.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    issues_->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshLook();
}

void DiagnosticsEntry::applyLook()
{
    SidebarRow::applyLook();
    refreshLook();
}

QString DiagnosticsEntry::issueLine(qsizetype issueCount, const QLocale& locale)
{
    return locale.toString(static_cast<qlonglong>(issueCount)) + QStringLiteral(" configuration ")
        + (issueCount == 1 ? QStringLiteral("issue") : QStringLiteral("issues"));
}

void DiagnosticsEntry::setIssues(qsizetype issueCount, qsizetype errorCount)
{
    issueCount_ = issueCount;
    errorCount_ = errorCount;
    refreshLook();
}

QString DiagnosticsEntry::issueLine() const
{
    // The label keeps its last text when the count drops to zero and is only hidden, so the count
    // decides, not the label.
    return issueCount_ > 0 ? issues_->text() : QString();
}

QColor DiagnosticsEntry::issueColor() const
{
    // One error is enough for coral; issues without an error stay amber.
    return errorCount_ >= 1 ? FerrowindTheme::coral() : FerrowindTheme::amber();
}

QSize DiagnosticsEntry::sizeHint() const
{
    // The width is 240 - 20 = 220, the sidebar less the 10-point margin on each side. The height
    // has room for the second line only while there are issues.
    return {Sidebar::fixedWidth - 20, issueCount_ > 0 ? 52 : 38};
}

void DiagnosticsEntry::refreshLook()
{
    // Runs after a change of selection or of counts and sets everything that depends on either, so
    // the order of those calls does not matter.
    const bool hasIssues = issueCount_ > 0;
    title_->setFont(systemFont(12, isSelected() ? QFont::DemiBold : QFont::Normal));
    setTextColor(title_, isSelected() ? FerrowindTheme::mint() : FerrowindTheme::muted());
    issues_->setVisible(hasIssues);
    if (hasIssues) {
        issues_->setText(issueLine(issueCount_, QLocale()));
        setTextColor(issues_, issueColor());
    }
    // Spoken with plain digits; shown with the locale's grouping.
    setAccessibleName(hasIssues
            ? QStringLiteral("diagnostics, ") + QString::number(issueCount_) + QStringLiteral(" configuration ")
                + (issueCount_ == 1 ? QStringLiteral("issue") : QStringLiteral("issues"))
            : QStringLiteral("diagnostics"));
    // These heights must match sizeHint(). updateGeometry() then makes the parent layout ask for
    // the new size.
    setMinimumHeight(hasIssues ? 52 : 38);
    updateGeometry();
}

Sidebar::Sidebar(FerrowindModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , diagnostics_(new DiagnosticsEntry)
    , projectsLink_(new LinkButton(menuText(QStringLiteral("project files & instructions"))))
{
    setFixedWidth(fixedWidth);
    auto* layout = new QVBoxLayout(this);
    // The safe-area padding at the top of the window.
    layout->setContentsMargins(0, 18, 0, 0);
    layout->setSpacing(0);
    // Widgets here are created without a parent; they get one when their layout becomes part of
    // the sidebar's.
    layout->addWidget(brandMark());

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(10, 0, 10, 0);
    rows->setSpacing(5);
    for (AppSection section : listedSections()) {
        auto* sectionRow = new SidebarRow(symbol(section), label(section));
        // `section` is captured by value, since the loop variable is gone by the time of a click.
        connect(sectionRow, &QAbstractButton::clicked, this, [this, section] { model_.navigation().show(section); });
        rows->addWidget(sectionRow);
        rows_.append({section, sectionRow});
    }
    layout->addLayout(rows);
    layout->addWidget(rule());

    auto* entry = new QVBoxLayout;
    entry->setContentsMargins(10, 0, 10, 0);
    entry->addWidget(diagnostics_);
    layout->addLayout(entry);
    connect(diagnostics_, &QAbstractButton::clicked, this, [this] {
        // The mode is set before the evidence is opened, so it already reads diagnostics when the
        // opening is signalled.
        model_.navigation().setSourcesMode(SourcesMode::diagnostics);
        model_.navigation().setEvidenceOpen(true);
    });

    auto* link = new QHBoxLayout;
    link->setContentsMargins(20, 12, 20, 0);
    link->addWidget(projectsLink_);
    link->addStretch(1);
    layout->addLayout(link);
    connect(projectsLink_, &QAbstractButton::clicked, this, [this] { model_.navigation().show(AppSection::projects); });

    layout->addStretch(1);
    layout->addSpacing(8);
    layout->addWidget(privacyFooter());

    // The highlight depends on both the section and the evidence state, so either signal refreshes
    // it. The direct call gives the starting state, which no signal reports; it needs `rows_` to
    // be filled already.
    connect(&model_.navigation(), &NavigationModel::sectionChanged, this, &Sidebar::refreshSelection);
    connect(&model_.navigation(), &NavigationModel::evidenceOpenChanged, this, &Sidebar::refreshSelection);
    refreshSelection();
    // Reads the report anew on each call, so one function serves both the first display and later
    // changes.
    const auto showIssues = [this] {
        const auto& report = model_.configurationHealth().configurationHealth();
        setConfigurationIssues(static_cast<qsizetype>(report.issues.size()), report.errorCount());
    };
    connect(&model_.configurationHealth(), &ConfigurationHealthModel::configurationHealthChanged, this, showIssues);
    showIssues();
}

QList<AppSection> Sidebar::listedSections()
{
    // The order here is the order of the rows. Projects is left out because it is reached through
    // the link below them.
    return {AppSection::overview, AppSection::skills, AppSection::memory, AppSection::telemetry};
}

QString Sidebar::label(AppSection section)
{
    switch (section) {
    // The shown names need not follow the enumerators: overview reads "usage" and telemetry "run
    // telemetry".
    case AppSection::overview:
        return QStringLiteral("usage");
    case AppSection::skills:
        return QStringLiteral("skills");
    case AppSection::memory:
        return QStringLiteral("memory");
    case AppSection::telemetry:
        return QStringLiteral("run telemetry");
    case AppSection::projects:
        return QStringLiteral("projects");
    }
    return {};
}

QString Sidebar::symbol(AppSection section)
{
    switch (section) {
    case AppSection::overview:
        return QStringLiteral("square.grid.2x2");
    case AppSection::skills:
        return QStringLiteral("square.stack.3d.up");
    case AppSection::memory:
        return QStringLiteral("brain.head.profile");
    case AppSection::telemetry:
        return QStringLiteral("waveform.path.ecg");
    case AppSection::projects:
        return QStringLiteral("folder");
    }
    // Reached only by a value that matches none of the cases.
    return {};
}

SidebarRow* Sidebar::row(AppSection section) const
{
    for (const auto& [rowSection, sectionRow] : rows_) {
        if (rowSection == section)
            return sectionRow;
    }
    // Callers must expect null for a section without a row, such as projects.
    return nullptr;
}

void Sidebar::setConfigurationIssues(qsizetype issueCount, qsizetype errorCount)
{
    diagnostics_->setIssues(issueCount, errorCount);
}

void Sidebar::refreshSelection()
{
    // Open evidence takes the highlight from the section rows and gives it to the diagnostics
    // entry, so the two never show as selected together. With evidence closed and projects as the
    // section, nothing is highlighted.
    for (const auto& [section, sectionRow] : rows_)
        sectionRow->setSelected(!model_.navigation().evidenceOpen() && model_.navigation().section() == section);
    diagnostics_->setSelected(model_.navigation().evidenceOpen());
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), FerrowindTheme::canvas());
}

} // namespace Ferrowind

#include "moc_Sidebar.cpp"
