#pragma once

#include "app/Core/FerrowindUpdater.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace Ferrowind {

// What the idle gate holds back until the application is idle again.
struct FerrowindUpdateGate {
    // A background check was refused while busy and is still owed.
    bool pendingCheck = false;
    // The updater's continuation that installs the downloaded update and relaunches.
    std::function<void()> deferredInstall;
};

// A stream of idle answers with consecutive duplicates dropped: each change is announced once,
// later on the main thread (queued), never from inside the call that sent it.
class FerrowindIdleStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void send(bool idle);

signals:
    void changed();

private:
    std::optional<bool> last_;
};

// Owns the updater and answers its questions: checks and relaunches wait until the application is
// idle. Without a configured signed release no updater exists and the commands stay unavailable.
class FerrowindAppUpdates : public QObject, public FerrowindUpdaterDelegate {
    Q_OBJECT
public:
    FerrowindAppUpdates(QString appName, QString busyMessage, QVariantMap info = bundleInfo(),
        FerrowindUpdaterFactory makeUpdater = {}, QObject* parent = nullptr);
    ~FerrowindAppUpdates() override;

    bool canCheck() const { return canCheck_; }
    bool isAvailable() const { return isAvailable_; }
    bool automaticallyChecks() const { return automaticallyChecks_; }
    // Pushed to the updater when it differs from the updater's own value.
    void setAutomaticallyChecks(bool value);
    bool waitingForIdle() const { return waitingForIdle_; }
    const FerrowindUpdateGate& gate() const { return gate_; }
    FerrowindUpdater* updater() const { return controller_.get(); }

    // Only the first call has any effect: keeps the idle test, follows the stream and, for a
    // configured release, creates and starts the updater.
    void start(FerrowindIdleStream* stream, std::function<bool()> isIdle);
    bool isStarted() const { return static_cast<bool>(idle_); }
    // The idle test's answer; false before start.
    bool isIdle() const;
    // A user-initiated check when an updater exists.
    void check();

    // The release's update keys: Info.json beside the executable; empty when missing or unreadable.
    static QVariantMap bundleInfo();
    // A 32-byte Base64 public key, an https feed with a host, and both automatic-update switches false.
    static bool hasConfiguration(const QVariantMap& info);

    std::expected<void, FerrowindUpdateRefusal> updaterMayPerform(FerrowindUpdateCheck check) override;
    bool updaterShouldPostponeRelaunch(std::function<void()> install) override;

signals:
    // Announced on every idle change, so the menu re-reads isIdle() and the flags.
    void changed();
    void canCheckChanged();
    void isAvailableChanged();
    void automaticallyChecksChanged();
    void waitingForIdleChanged();

private:
    void resumeWhenIdle();
    void setCanCheck(bool value);
    void setIsAvailable(bool value);
    void setWaitingForIdle(bool value);

    bool canCheck_ = false;
    bool isAvailable_ = false;
    bool automaticallyChecks_ = true;
    bool waitingForIdle_ = false;
    std::unique_ptr<FerrowindUpdater> controller_;
    FerrowindUpdateGate gate_;
    std::function<bool()> idle_;
    QMetaObject::Connection subscription_;
    QString appName_;
    QString busyMessage_;
    QVariantMap info_;
    FerrowindUpdaterFactory makeUpdater_;
};

} // namespace Ferrowind
