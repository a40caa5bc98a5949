/*
 * Lays out the details of one plugin entry: name, owner, state of the evidence and a manage
 * button, followed by collapsible sections for access, versions, capabilities and matching local
 * files. The constructor builds everything once from the entry, and each section's content comes
 * from its own method as a separate widget. Nothing is refreshed afterwards, so a changed entry
 * needs a new inspector. The wording keeps what was found on disk apart from what is installed or
 * active.
 */
#include "app/Plugins/PluginInspector.h"

#include "app/Plugins/PluginCountCopy.h"
#include "app/Plugins/PluginPathRow.h"
#include "app/Plugins/PluginText.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

#include <set>

namespace Ferrowind {

using ContextCore::PluginCacheVersion;
using ContextCore::PluginInventoryEntry;

namespace {

// Installs a top-aligned vertical layout on the host, which then owns it. The sections pass a
// small top margin to set their content off from the heading.
QVBoxLayout* column(QWidget* host, int spacing, int top = 0)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, top, 0, 0);
    layout->setSpacing(spacing);
    // Top only: items keep the full width, so wrapped texts get the height they need.
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

// Appends a text in reading order. The label becomes a child of the widget that carries the
// layout, so callers need not delete it.
QLabel* add(QVBoxLayout* layout, const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = PluginText::label(text, font, color);
    layout->addWidget(label);
    return label;
}

QColor primary()
{
    return FerrowindTheme::palette().foreground;
}

} // namespace

// Lowers the whole scope first and then raises the first letter of each word, so the spelling in
// the registry does not matter: "user" and "USER" both give "Registered · User". Only white space
// starts a new word, so "my-team" becomes "My-team".
QString PluginInspector::registeredLine(const std::string& scope)
{
    QString words = fromUtf8(scope).toLower();
    bool startOfWord = true;
    for (QChar& character : words) {
        if (startOfWord && character.isLetter())
            character = character.toUpper();
        startOfWord = character.isSpace();
    }
    return QStringLiteral("Registered · ") + words;
}

// An incomplete size is a lower bound, hence "At least" in front of it. The skill count is that of
// this one version, not of the whole plugin.
QString PluginInspector::versionSizeLine(const PluginCacheVersion& version)
{
    return (version.sizeComplete ? QString() : QStringLiteral("At least ")) + fileSizeText(version.bytes)
        + QStringLiteral(" · ")
        + PluginCountCopy::counted(static_cast<qint64>(version.skillNames.size()), QStringLiteral("skill file"));
}

PluginInspector::PluginInspector(const PluginInventoryEntry& entry, const QString& home,
    std::function<void(const PluginInventoryEntry&)> manage, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pluginInspector"));
    QVBoxLayout* layout = column(this, 14);

    // A long name takes three lines at most and never widens the column.
    layout->addWidget(
        LineLimitedLabel::make(displayName(entry.name), textFont(TextStyle::title2, QFont::Bold), primary(), 3));
    add(layout, fromUtf8(ContextCore::toString(entry.owner)) + QStringLiteral(" · ") + displayName(entry.marketplace),
        textFont(TextStyle::caption), FerrowindTheme::mint());
    if (!entry.summary.empty())
        add(layout, displayName(entry.summary), textFont(TextStyle::callout), FerrowindTheme::muted());
    layout->addWidget(dividerLine(Qt::Horizontal));
    add(layout, fromUtf8(entry.reviewReason()), textFont(TextStyle::headline), primary());
    // Cached files show that a version was downloaded, not that it is installed, so the text
    // depends on whether the registry was checked.
    add(layout,
        entry.registryVerified
            ? QStringLiteral("Installation references checked against Claude’s local registry.")
            : QStringLiteral("Current installation is not verified. Cached versions alone cannot establish it."),
        textFont(TextStyle::callout), FerrowindTheme::muted());

    manage_ = new FerrowindButton(QStringLiteral("Manage plugin…"));
    manage_->setObjectName(QStringLiteral("managePlugin"));
    // The lambda holds its own copy of the entry, because the constructor's reference may not
    // outlive the call while the button can be clicked much later. With an empty callback a click
    // does nothing.
    connect(manage_, &QAbstractButton::clicked, this, [entry, manage = std::move(manage)] {
        if (manage)
            manage(entry);
    });
    // Left alignment keeps the button at its natural width; without it the column would stretch
    // it.
    layout->addWidget(manage_, 0, Qt::AlignLeft);

    access_ = new Disclosure(QStringLiteral("Agent access & settings"));
    access_->setContent(accessContent(entry, home));
    layout->addWidget(access_);
    versions_ = new Disclosure(QStringLiteral("Versions (%1)").arg(entry.versions.size()));
    versions_->setContent(versionsContent(entry, home));
    layout->addWidget(versions_);
    capabilities_ = new Disclosure(QStringLiteral("Included capabilities"));
    capabilities_->setContent(capabilitiesContent(entry));
    layout->addWidget(capabilities_);
    // This section exists only when there are matches, whereas the three above are always built
    // and explain in words when something is missing, or show a count of 0.
    if (!entry.localMatches.empty()) {
        matches_ = new Disclosure(QStringLiteral("Matching local instructions (%1)").arg(entry.localMatches.size()));
        matches_->setContent(matchesContent(entry, home));
        layout->addWidget(matches_);
    }
}

// Lists registrations first and explicit settings second, since a plugin can be registered without
// being switched on or off anywhere. Each list has its own sentence for the empty case, so a gap
// is not mistaken for a failed load.
QWidget* PluginInspector::accessContent(const PluginInventoryEntry& entry, const QString& home)
{
    auto* content = new QWidget;
    QVBoxLayout* layout = column(content, 12, 4);
    if (entry.registrations.empty())
        add(layout, QStringLiteral("No verified installation scope."), textFont(TextStyle::callout), primary());
    for (const auto& registration : entry.registrations) {
        add(layout, registeredLine(registration.scope), textFont(TextStyle::headline), primary());
        // The project folder is optional. When present it comes before the path that every
        // registration has.
        if (registration.project)
            layout->addWidget(new PluginPathRow(fromUtf8(*registration.project), home));
        layout->addWidget(new PluginPathRow(fromUtf8(registration.path), home));
    }
    if (entry.preferences.empty())
        add(layout, QStringLiteral("No supported explicit enablement setting found in the checked files."),
            textFont(TextStyle::callout), FerrowindTheme::amber());
    // Settings are listed one by one with their files and never merged. If one file enables the
    // plugin and another disables it, both rows appear, and the closing text says that neither
    // settles the effective result.
    for (const auto& preference : entry.preferences) {
        add(layout, preference.enabled ? QStringLiteral("Explicitly enabled") : QStringLiteral("Explicitly disabled"),
            textFont(TextStyle::headline), primary());
        layout->addWidget(new PluginPathRow(fromUtf8(preference.path), home));
    }
    add(layout,
        QStringLiteral("These are individual declarations. Managed policy, trust, profiles and launch overrides can "
                       "change the effective result. Observed invocation is unavailable."),
        textFont(TextStyle::callout), FerrowindTheme::muted());
    return content;
}

// Gives each cached version a block of its own in entry order, closed by a divider, the last one
// included.
QWidget* PluginInspector::versionsContent(const PluginInventoryEntry& entry, const QString& home)
{
    auto* content = new QWidget;
    QVBoxLayout* layout = column(content, 14, 4);
    for (const PluginCacheVersion& version : entry.versions) {
        add(layout, displayName(version.version), textFont(TextStyle::headline, std::nullopt, FontDesign::monospaced),
            primary());
        // The registry check comes first because "not referenced" means something only if the
        // registry was checked. Without that, every version reads as unverified, whatever
        // isReferenced() would answer.
        const QString reference = !entry.registryVerified ? QStringLiteral("Installation reference unverified")
            : entry.isReferenced(version)                 ? QStringLiteral("Referenced by installation registry")
                                          : QStringLiteral("Not referenced by checked registry · review with owner");
        add(layout, reference, textFont(TextStyle::caption), FerrowindTheme::amber());
        add(layout, versionSizeLine(version), textFont(TextStyle::caption), primary());
        // The date is optional and its line is left out when unknown. It says "not last use"
        // because a folder's modification time does not show when the plugin last ran.
        if (version.modified)
            add(layout,
                QStringLiteral("Folder modified ") + PluginText::abbreviatedDate(*version.modified)
                    + QStringLiteral(" · not last use"),
                textFont(TextStyle::caption), FerrowindTheme::muted());
        layout->addWidget(new PluginPathRow(fromUtf8(version.path), home));
        layout->addWidget(dividerLine(Qt::Horizontal));
    }
    return content;
}

// Takes skill names from the entry as a whole and gathers the other components from its versions
// here. The two are shown apart, as a plugin may have components but no skills.
QWidget* PluginInspector::capabilitiesContent(const PluginInventoryEntry& entry)
{
    auto* content = new QWidget;
    QVBoxLayout* layout = column(content, 10, 4);
    const auto names = entry.skillNames();
    add(layout, PluginCountCopy::capabilities(static_cast<int>(names.size())), textFont(TextStyle::caption),
        FerrowindTheme::muted());
    for (const std::string& name : names)
        add(layout, displayName(name), textFont(TextStyle::callout), primary());
    // The set drops repeats between versions and sorts the names. Versions with {hooks, agents}
    // and {hooks} produce "Also found: agents, hooks".
    std::set<std::string> components;
    for (const PluginCacheVersion& version : entry.versions)
        components.insert(version.components.begin(), version.components.end());
    if (!components.empty()) {
        QStringList listed;
        for (const std::string& component : components)
            listed.push_back(displayName(component));
        add(layout, QStringLiteral("Also found: ") + listed.join(QStringLiteral(", ")), textFont(TextStyle::callout),
            primary());
    }
    // Follows the count of 0 at the top, so that a plugin without skills is not taken for an empty
    // one.
    if (names.empty())
        add(layout, QStringLiteral("No skill files discovered. This plugin may provide tools or other capabilities."),
            textFont(TextStyle::callout), primary());
    return content;
}

// Called only for an entry with local matches, so the caution at the top always has at least one
// path below it.
QWidget* PluginInspector::matchesContent(const PluginInventoryEntry& entry, const QString& home)
{
    auto* content = new QWidget;
    QVBoxLayout* layout = column(content, 10, 4);
    add(layout,
        QStringLiteral("SKILL.md bytes match. Support files and invocation rules can still differ; this is not a "
                       "safe-merge decision."),
        textFont(TextStyle::caption), FerrowindTheme::amber());
    for (const std::string& match : entry.localMatches)
        layout->addWidget(new PluginPathRow(fromUtf8(match), home));
    return content;
}

// Collects texts from the whole object tree, so sections that are collapsed count too. Labels
// named "pathText" are passed over and a path row gives its displayText() instead, which keeps a
// path from being listed twice. Renaming that label would change the result.
QStringList PluginInspector::texts() const
{
    QStringList found;
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->objectName() != QStringLiteral("pathText"))
            found.push_back(label->text());
        else if (auto* row = qobject_cast<PluginPathRow*>(widget))
            found.push_back(row->displayText());
    }
    return found;
}

} // namespace Ferrowind

#include "moc_PluginInspector.cpp"
