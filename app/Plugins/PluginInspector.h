#pragma once

#include "ContextCore/Plugins/PluginInventoryEntry.h"

#include <QWidget>

#include <functional>

namespace Ferrowind {

class Disclosure;
class FerrowindButton;

// The plugins screen's detail column for one entry: owner and marketplace, why it deserves review,
// whether Claude's registry confirms it, then folded groups for registrations and settings, cached
// versions, capabilities and matching local skills. It reads nothing from disk and changes nothing;
// "Manage plugin…" hands the entry to the screen, which opens the action sheet.
class PluginInspector : public QWidget {
    Q_OBJECT
public:
    PluginInspector(const ContextCore::PluginInventoryEntry& entry, const QString& home,
        std::function<void(const ContextCore::PluginInventoryEntry&)> manage, QWidget* parent = nullptr);

    FerrowindButton* manageButton() const { return manage_; }
    Disclosure* accessGroup() const { return access_; }
    Disclosure* versionsGroup() const { return versions_; }
    Disclosure* capabilitiesGroup() const { return capabilities_; }
    // None when the entry has no local matches.
    Disclosure* matchesGroup() const { return matches_; }
    // Every text the inspector shows, top to bottom, folded groups included.
    QStringList texts() const;

    // "At least 1.2 MB · 1 skill file".
    static QString versionSizeLine(const ContextCore::PluginCacheVersion& version);
    // "Registered · Managed": the scope with each word capitalised.
    static QString registeredLine(const std::string& scope);

private:
    QWidget* accessContent(const ContextCore::PluginInventoryEntry& entry, const QString& home);
    QWidget* versionsContent(const ContextCore::PluginInventoryEntry& entry, const QString& home);
    QWidget* capabilitiesContent(const ContextCore::PluginInventoryEntry& entry);
    QWidget* matchesContent(const ContextCore::PluginInventoryEntry& entry, const QString& home);

    FerrowindButton* manage_ = nullptr;
    Disclosure* access_ = nullptr;
    Disclosure* versions_ = nullptr;
    Disclosure* capabilities_ = nullptr;
    Disclosure* matches_ = nullptr;
};

} // namespace Ferrowind
