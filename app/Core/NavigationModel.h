#pragma once

#include "app/Core/FerrowindNavigation.h"

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/InvocationMode.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace Ferrowind {

// The model's navigation and choices, which the screens assign, and the user's stored settings.
// Confined to the main thread; a change signal fires only when its value really changes.
class NavigationModel : public QObject {
    Q_OBJECT
public:
    // Stored settings (QSettings keys).
    static constexpr const char* searchRootsKey = "ferrowindSearchRoots";
    static constexpr const char* skillRootsKey = "ferrowindSkillRoots";
    static constexpr const char* autoCheckAllowanceKey = "ferrowindAutoCheckAllowance";
    static constexpr const char* sessionTimeZoneKey = "ferrowindSessionTimeZone";

    // Reads the stored settings; writes none.
    explicit NavigationModel(QObject* parent = nullptr);

    std::optional<AppSection> section() const { return section_; }
    void setSection(std::optional<AppSection> value);
    bool evidenceOpen() const { return evidenceOpen_; }
    void setEvidenceOpen(bool value);
    SourcesMode sourcesMode() const { return sourcesMode_; }
    void setSourcesMode(SourcesMode value);
    QString search() const { return search_; }
    void setSearch(const QString& value);
    SkillFilter filter() const { return filter_; }
    void setFilter(SkillFilter value);
    SkillsMode skillsMode() const { return skillsMode_; }
    void setSkillsMode(SkillsMode value);
    RedundancyKindFilter redundancyKindFilter() const { return redundancyKindFilter_; }
    void setRedundancyKindFilter(RedundancyKindFilter value);
    RedundancyAgentFilter redundancyAgentFilter() const { return redundancyAgentFilter_; }
    void setRedundancyAgentFilter(RedundancyAgentFilter value);
    ContextCore::AgentRuntime selectedRuntime() const { return selectedRuntime_; }
    void setSelectedRuntime(ContextCore::AgentRuntime value);
    ContextCore::AgentRuntime selectedTelemetryRuntime() const { return selectedTelemetryRuntime_; }
    void setSelectedTelemetryRuntime(ContextCore::AgentRuntime value);
    // Hand-offs to the skills section, set by other screens before show(AppSection::skills).
    std::optional<ContextCore::AgentRuntime> pendingSkillRuntime() const { return pendingSkillRuntime_; }
    void setPendingSkillRuntime(std::optional<ContextCore::AgentRuntime> value);
    std::optional<ContextCore::InvocationMode> pendingSkillInvocation() const { return pendingSkillInvocation_; }
    void setPendingSkillInvocation(std::optional<ContextCore::InvocationMode> value);
    bool pendingSkillAllFolders() const { return pendingSkillAllFolders_; }
    void setPendingSkillAllFolders(bool value);

    // Stored settings; every assignment writes the setting, whether or not the value changed.
    QString sessionTimeZoneID() const { return sessionTimeZoneID_; }
    void setSessionTimeZoneID(const QString& value);
    bool autoCheckAllowance() const { return autoCheckAllowance_; }
    void setAutoCheckAllowance(bool value);
    // Standardised paths of the project folders the user added, in the order added.
    QStringList extraRoots() const { return extraRoots_; }
    void setExtraRoots(const QStringList& value);

    // Switches the window to a section and closes the Sources hub.
    void show(AppSection requested);
    // Adds project folders by their standardised paths, skipping ones already added.
    void addExtraRoots(const QStringList& folders);
    // Removes every entry exactly equal to `path`; always rewrites the stored setting.
    void removeExtraRoot(const QString& path);

signals:
    void sectionChanged();
    void evidenceOpenChanged();
    void sourcesModeChanged();
    void searchChanged();
    void filterChanged();
    void skillsModeChanged();
    void redundancyKindFilterChanged();
    void redundancyAgentFilterChanged();
    void selectedRuntimeChanged();
    void selectedTelemetryRuntimeChanged();
    void pendingSkillRuntimeChanged();
    void pendingSkillInvocationChanged();
    void pendingSkillAllFoldersChanged();
    void sessionTimeZoneIDChanged();
    // Every assignment of the zone, also of an unchanged one: the session-time report is rebuilt on it.
    void sessionTimeZoneIDAssigned();
    void autoCheckAllowanceChanged();
    void extraRootsChanged();

private:
    void storeExtraRoots();

    std::optional<AppSection> section_ = AppSection::overview;
    bool evidenceOpen_ = false;
    SourcesMode sourcesMode_ = SourcesMode::inventory;
    QString search_;
    SkillFilter filter_ = SkillFilter::all;
    SkillsMode skillsMode_ = SkillsMode::library;
    RedundancyKindFilter redundancyKindFilter_ = RedundancyKindFilter::review;
    RedundancyAgentFilter redundancyAgentFilter_ = RedundancyAgentFilter::all;
    ContextCore::AgentRuntime selectedRuntime_ = ContextCore::AgentRuntime::codex;
    ContextCore::AgentRuntime selectedTelemetryRuntime_ = ContextCore::AgentRuntime::codex;
    std::optional<ContextCore::AgentRuntime> pendingSkillRuntime_;
    std::optional<ContextCore::InvocationMode> pendingSkillInvocation_;
    bool pendingSkillAllFolders_ = false;
    QString sessionTimeZoneID_;
    bool autoCheckAllowance_ = false;
    QStringList extraRoots_;
};

} // namespace Ferrowind
