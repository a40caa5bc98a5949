/*
 * Stands between an updater and the application's own work, so that checks and relaunches happen
 * only while the application is idle. start() connects the idle stream and, given a valid
 * configuration and a factory, creates the updater. The updater then asks updaterMayPerform() and
 * updaterShouldPostponeRelaunch(); what they hold back is remembered in gate_. Each idle change
 * leads to resumeWhenIdle(), which releases it.
 */
#include "app/Core/FerrowindAppUpdates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace Ferrowind {

namespace {

constexpr qint64 maximumInfoBytes = 1024 * 1024;

bool isBoolean(const QVariant& value)
{
    return value.metaType().id() == QMetaType::Bool;
}
bool isText(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString;
}

} // namespace

// A repeated value is dropped. The signal is queued, so listeners run on a later event loop turn,
// outside the sender's call; it carries no value, and they ask for the current state themselves.
void FerrowindIdleStream::send(bool idle)
{
    if (last_ == idle)
        return;
    last_ = idle;
    QMetaObject::invokeMethod(this, &FerrowindIdleStream::changed, Qt::QueuedConnection);
}

FerrowindAppUpdates::FerrowindAppUpdates(
    QString appName, QString busyMessage, QVariantMap info, FerrowindUpdaterFactory makeUpdater, QObject* parent)
    : QObject(parent)
    , appName_(std::move(appName))
    , busyMessage_(std::move(busyMessage))
    , info_(std::move(info))
    , makeUpdater_(std::move(makeUpdater))
{
}

FerrowindAppUpdates::~FerrowindAppUpdates() = default;

QVariantMap FerrowindAppUpdates::bundleInfo()
{
    QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Info.json")));
    // An unreadable or oversized file gives an empty map, which hasConfiguration() rejects, so no
    // updater is created. The read below is bounded as well, in case the file grows after the size
    // test.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumInfoBytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maximumInfoBytes));
    return document.isObject() ? document.object().toVariantMap() : QVariantMap {};
}

bool FerrowindAppUpdates::hasConfiguration(const QVariantMap& info)
{
    if (info.isEmpty())
        return false;

    const QVariant key = info.value(QStringLiteral("SUPublicEDKey"));
    if (!isText(key))
        return false;
    const QByteArray encoded = key.toString().toLatin1();
    // Strict standard Base64: whole four-character groups, nothing skipped.
    if (encoded.size() % 4 != 0 || key.toString().size() != encoded.size())
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // The key must be exactly 32 bytes, which is 44 Base64 characters: eleven groups of four, the
    // last ending in one "=". The same key without its padding has 43 characters and already fails
    // the length test above.
    if (!decoded || decoded.decoded.size() != 32)
        return false;

    const QVariant feed = info.value(QStringLiteral("SUFeedURL"));
    if (!isText(feed))
        return false;
    const QUrl url(feed.toString(), QUrl::StrictMode);
    // QUrl lower-cases the scheme it parses, so the scheme is compared as written.
    if (!url.isValid() || !feed.toString().startsWith(QStringLiteral("https:")) || url.host().isEmpty())
        return false;

    for (const char* name : {"SUAutomaticallyUpdate", "SUAllowsAutomaticUpdates"}) {
        const QVariant value = info.value(QString::fromLatin1(name));
        // Both entries must be present as real booleans and be false. A missing entry yields an
        // invalid variant and the string "false" is text, so either one refuses the configuration.
        if (!isBoolean(value) || value.toBool())
            return false;
    }
    return true;
}

void FerrowindAppUpdates::start(FerrowindIdleStream* stream, std::function<bool()> isIdle)
{
    // The stored idle function doubles as the mark that start() has run, so a later call changes
    // nothing.
    if (idle_)
        return;
    idle_ = std::move(isIdle);
    // Connected before the configuration is tested, so changed() still follows the idle state when
    // there is no updater.
    subscription_ = connect(stream, &FerrowindIdleStream::changed, this, [this] {
        resumeWhenIdle();
        emit changed();
    });

    if (!hasConfiguration(info_) || !makeUpdater_)
        return;
    controller_ = makeUpdater_(*this);
    if (!controller_)
        return;
    connect(controller_.get(), &FerrowindUpdater::canCheckForUpdatesChanged, this, &FerrowindAppUpdates::setCanCheck);
    // The connection above reports only later changes, so the present value is fetched once here.
    setCanCheck(controller_->canCheckForUpdates());
    // Reading the updater's value here must not write it back.
    automaticallyChecks_ = controller_->automaticallyChecksForUpdates();
    emit automaticallyChecksChanged();
    setIsAvailable(true);
    // Started last: the idle function, the connections and the copied values are in place before
    // the updater can ask its first question.
    controller_->startUpdater();
}

bool FerrowindAppUpdates::isIdle() const
{
    // Before start() there is nothing to ask, and the answer is busy.
    return idle_ ? idle_() : false;
}

void FerrowindAppUpdates::check()
{
    if (controller_)
        controller_->checkForUpdates();
}

void FerrowindAppUpdates::setAutomaticallyChecks(bool value)
{
    if (automaticallyChecks_ != value) {
        automaticallyChecks_ = value;
        emit automaticallyChecksChanged();
    }
    // Tested apart from the stored value, since the updater may differ even when that one already
    // matches; an equal value is not written again.
    if (controller_ && controller_->automaticallyChecksForUpdates() != value)
        controller_->setAutomaticallyChecksForUpdates(value);
}

std::expected<void, FerrowindUpdateRefusal> FerrowindAppUpdates::updaterMayPerform(FerrowindUpdateCheck check)
{
    if (idle_ && idle_())
        return {};
    // Only a background check is owed; the user can ask again themselves.
    if (check == FerrowindUpdateCheck::background)
        gate_.pendingCheck = true;
    return std::unexpected(FerrowindUpdateRefusal {appName_ + QStringLiteral(".Updates"), 1, busyMessage_});
}

bool FerrowindAppUpdates::updaterShouldPostponeRelaunch(std::function<void()> install)
{
    // When idle the updater is told to carry on itself, so `install` is not kept. The flag still
    // reports a continuation left from an earlier postponement.
    if (idle_ && idle_()) {
        setWaitingForIdle(static_cast<bool>(gate_.deferredInstall));
        return false;
    }
    // Only the latest continuation is kept; an earlier one is dropped without being called.
    gate_.deferredInstall = std::move(install);
    setWaitingForIdle(true);
    return true;
}

void FerrowindAppUpdates::resumeWhenIdle()
{
    if (idle_ && idle_()) {
        if (gate_.deferredInstall) {
            // A waiting install takes precedence and cancels the owed check, so one call never
            // starts both.
            gate_.pendingCheck = false;
            // Moved out and cleared before the call, so a re-entrant call cannot run the same
            // continuation twice.
            auto install = std::move(gate_.deferredInstall);
            gate_.deferredInstall = nullptr;
            install();
        } else if (gate_.pendingCheck) {
            gate_.pendingCheck = false;
            if (controller_)
                controller_->checkForUpdatesInBackground();
        }
    }
    // Read again after the calls above, since they may have led to a new postponement; while still
    // busy, the flag stays true for a kept continuation.
    setWaitingForIdle(static_cast<bool>(gate_.deferredInstall));
}

void FerrowindAppUpdates::setCanCheck(bool value)
{
    if (canCheck_ == value)
        return;
    canCheck_ = value;
    emit canCheckChanged();
}

void FerrowindAppUpdates::setIsAvailable(bool value)
{
    if (isAvailable_ == value)
        return;
    isAvailable_ = value;
    emit isAvailableChanged();
}

void FerrowindAppUpdates::setWaitingForIdle(bool value)
{
    if (waitingForIdle_ == value)
        return;
    waitingForIdle_ = value;
    emit waitingForIdleChanged();
}

} // namespace Ferrowind

#include "moc_FerrowindAppUpdates.cpp"
