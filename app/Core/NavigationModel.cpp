/*
 * Holds the navigation state in memory and keeps three settings in QSettings. Setters pass through
 * assign, which updates the field before it signals, so slots read the new value. The stored
 * settings are loaded once in the constructor and written back by their setters after the change
 * signal. Changes to the folder list made in place skip assign and signal and store for
 * themselves.
 */
#include "app/Core/NavigationModel.h"

#include "app/Core/ModelField.h"

#include <QDir>
#include <QSettings>

namespace Ferrowind {

using ModelField::assign;

namespace {

// The keys are plain ASCII constants, so Latin-1 conversion keeps them exact.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

// A default QSettings finds its store by the application's organisation and name, so these must be
// set before construction. Absent keys give an empty zone, false and an empty list. The fields are
// filled directly, so no signal is emitted.
NavigationModel::NavigationModel(QObject* parent)
    : QObject(parent)
{
    const QSettings settings;
    sessionTimeZoneID_ = settings.value(key(sessionTimeZoneKey)).toString();
    autoCheckAllowance_ = settings.value(key(autoCheckAllowanceKey), false).toBool();
    extraRoots_ = settings.value(key(searchRootsKey)).toStringList();
}

// This setter and those down to setPendingSkillAllFolders write no setting: their values return to
// the field defaults at the next start.
void NavigationModel::setSection(std::optional<AppSection> value)
{
    assign(this, section_, value, &NavigationModel::sectionChanged);
}
void NavigationModel::setEvidenceOpen(bool value)
{
    assign(this, evidenceOpen_, value, &NavigationModel::evidenceOpenChanged);
}
void NavigationModel::setSourcesMode(SourcesMode value)
{
    assign(this, sourcesMode_, value, &NavigationModel::sourcesModeChanged);
}
void NavigationModel::setSearch(const QString& value)
{
    assign(this, search_, value, &NavigationModel::searchChanged);
}
void NavigationModel::setFilter(SkillFilter value)
{
    assign(this, filter_, value, &NavigationModel::filterChanged);
}
void NavigationModel::setSkillsMode(SkillsMode value)
{
    assign(this, skillsMode_, value, &NavigationModel::skillsModeChanged);
}
void NavigationModel::setRedundancyKindFilter(RedundancyKindFilter value)
{
    assign(this, redundancyKindFilter_, value, &NavigationModel::redundancyKindFilterChanged);
}
void NavigationModel::setRedundancyAgentFilter(RedundancyAgentFilter value)
{
    assign(this, redundancyAgentFilter_, value, &NavigationModel::redundancyAgentFilterChanged);
}
void NavigationModel::setSelectedRuntime(ContextCore::AgentRuntime value)
{
    assign(this, selectedRuntime_, value, &NavigationModel::selectedRuntimeChanged);
}
void NavigationModel::setSelectedTelemetryRuntime(ContextCore::AgentRuntime value)
{
    assign(this, selectedTelemetryRuntime_, value, &NavigationModel::selectedTelemetryRuntimeChanged);
}
void NavigationModel::setPendingSkillRuntime(std::optional<ContextCore::AgentRuntime> value)
{
    assign(this, pendingSkillRuntime_, value, &NavigationModel::pendingSkillRuntimeChanged);
}
void NavigationModel::setPendingSkillInvocation(std::optional<ContextCore::InvocationMode> value)
{
    assign(this, pendingSkillInvocation_, value, &NavigationModel::pendingSkillInvocationChanged);
}
void NavigationModel::setPendingSkillAllFolders(bool value)
{
    assign(this, pendingSkillAllFolders_, value, &NavigationModel::pendingSkillAllFoldersChanged);
}

// The order matters: sessionTimeZoneIDAssigned comes last, when field and setting already agree. A
// slot on sessionTimeZoneIDChanged runs earlier and would still find the old zone in QSettings.
void NavigationModel::setSessionTimeZoneID(const QString& value)
{
    assign(this, sessionTimeZoneID_, value, &NavigationModel::sessionTimeZoneIDChanged);
    QSettings().setValue(key(sessionTimeZoneKey), sessionTimeZoneID_);
    emit sessionTimeZoneIDAssigned();
}

void NavigationModel::setAutoCheckAllowance(bool value)
{
    assign(this, autoCheckAllowance_, value, &NavigationModel::autoCheckAllowanceChanged);
    QSettings().setValue(key(autoCheckAllowanceKey), autoCheckAllowance_);
}

void NavigationModel::setExtraRoots(const QStringList& value)
{
    assign(this, extraRoots_, value, &NavigationModel::extraRootsChanged);
    storeExtraRoots();
}

void NavigationModel::storeExtraRoots()
{
    QSettings().setValue(key(searchRootsKey), extraRoots_);
}

// The mode changes before the section, so a slot on sectionChanged already sees the library. With
// a pending runtime and mode cleanup, the mode becomes library; without a pending runtime it stays
// cleanup.
void NavigationModel::show(AppSection requested)
{
    // A hand-off to the skills section lands on the library, where it is acted on.
    if (requested == AppSection::skills && pendingSkillRuntime_ && skillsMode_ != SkillsMode::library)
        setSkillsMode(SkillsMode::library);
    setSection(requested);
    setEvidenceOpen(false);
}

void NavigationModel::addExtraRoots(const QStringList& folders)
{
    for (const QString& folder : folders) {
        // From the current folder /home/me, "work/../app" becomes /home/me/app. Cleaning is
        // textual and does not resolve symbolic links.
        const QString path
            = QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : QDir::current().absoluteFilePath(folder));
        // The list grows inside the loop, so a folder given twice in one call is also caught here.
        if (extraRoots_.contains(path))
            continue;
        // An in-place change notifies and stores the whole list every time.
        extraRoots_.append(path);
        emit extraRootsChanged();
        storeExtraRoots();
    }
}

// The path is compared as given, without the cleaning done on adding: "/a/b/" does not match a
// stored "/a/b".
void NavigationModel::removeExtraRoot(const QString& path)
{
    extraRoots_.removeAll(path);
    emit extraRootsChanged();
    storeExtraRoots();
}

} // namespace Ferrowind

#include "moc_NavigationModel.cpp"
