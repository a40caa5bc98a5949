#pragma once

#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace Ferrowind {

// The kinds of update check an updater asks permission for.
enum class FerrowindUpdateCheck { userInitiated, background, informationOnly };

// Why an updater may not check now.
struct FerrowindUpdateRefusal {
    QString domain;
    int code = 0;
    QString description;
    friend bool operator==(const FerrowindUpdateRefusal&, const FerrowindUpdateRefusal&) = default;
};

// What an updater asks of the application before it checks or relaunches.
class FerrowindUpdaterDelegate {
public:
    virtual ~FerrowindUpdaterDelegate() = default;
    virtual std::expected<void, FerrowindUpdateRefusal> updaterMayPerform(FerrowindUpdateCheck check) = 0;
    // True postpones the relaunch; `install` then finishes the update when called later.
    virtual bool updaterShouldPostponeRelaunch(std::function<void()> install) = 0;
};

// The updater behind the application's update commands: created only for a release whose
// information configures a signed feed, and not started until told.
class FerrowindUpdater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FerrowindUpdater() override = default;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual void startUpdater() = 0;
    // A user-initiated check, with the updater's own windows.
    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;

signals:
    void canCheckForUpdatesChanged(bool canCheck);
};

// Makes the updater for a configured release; may return null where the platform has none.
using FerrowindUpdaterFactory = std::function<std::unique_ptr<FerrowindUpdater>(FerrowindUpdaterDelegate& delegate)>;

} // namespace Ferrowind
