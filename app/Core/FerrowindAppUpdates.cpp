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

bool isBoolean(const QVariant& value) { return value.metaType().id() == QMetaType::Bool; }
bool isText(const QVariant& value) { return value.metaType().id() == QMetaType::QString; }

} // namespace

void FerrowindIdleStream::send(bool idle)
{
    if (last == idle)
        return;
    last = idle;
    QMetaObject::invokeMethod(this, &FerrowindIdleStream::changed, Qt::QueuedConnection);
}

FerrowindAppUpdates::FerrowindAppUpdates(QString appName, QString busyMessage, QVariantMap info,
                                         FerrowindUpdaterFactory makeUpdater, QObject* parent)
    : QObject(parent)
    , appName(std::move(appName))
    , busyMessage(std::move(busyMessage))
    , info(std::move(info))
    , makeUpdater(std::move(makeUpdater))
{
}

FerrowindAppUpdates::~FerrowindAppUpdates() = default;

QVariantMap FerrowindAppUpdates::bundleInfo()
{
    QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Info.json")));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumInfoBytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maximumInfoBytes));
    return document.isObject() ? document.object().toVariantMap() : QVariantMap{};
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
    if (!decoded || decoded.decoded.size() != 32)
        return false;

    const QVariant feed = info.value(QStringLiteral("SUFeedURL"));
    if (!isText(feed))
        return false;
    const QUrl url(feed.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return false;

    for (const char* name : {"SUAutomaticallyUpdate", "SUAllowsAutomaticUpdates"}) {
        const QVariant value = info.value(QString::fromLatin1(name));
        if (!isBoolean(value) || value.toBool())
            return false;
    }
    return true;
}

void FerrowindAppUpdates::start(FerrowindIdleStream* stream, std::function<bool()> isIdle)
{
    if (idle)
        return;
    idle = std::move(isIdle);
    subscription = connect(stream, &FerrowindIdleStream::changed, this, [this] {
        resumeWhenIdle();
        emit changed();
    });

    if (!hasConfiguration(info) || !makeUpdater)
        return;
    controller = makeUpdater(*this);
    if (!controller)
        return;
    connect(controller.get(), &FerrowindUpdater::canCheckForUpdatesChanged, this, &FerrowindAppUpdates::setCanCheck);
    setCanCheck(controller->canCheckForUpdates());
    // Reading the updater's value here must not write it back.
    automaticallyChecksValue = controller->automaticallyChecksForUpdates();
    emit automaticallyChecksChanged();
    setIsAvailable(true);
    controller->startUpdater();
}

bool FerrowindAppUpdates::isIdle() const
{
    return idle ? idle() : false;
}

void FerrowindAppUpdates::check()
{
    if (controller)
        controller->checkForUpdates();
}

void FerrowindAppUpdates::setAutomaticallyChecks(bool value)
{
    if (automaticallyChecksValue != value) {
        automaticallyChecksValue = value;
        emit automaticallyChecksChanged();
    }
    if (controller && controller->automaticallyChecksForUpdates() != value)
        controller->setAutomaticallyChecksForUpdates(value);
}

std::expected<void, FerrowindUpdateRefusal> FerrowindAppUpdates::updaterMayPerform(FerrowindUpdateCheck check)
{
    if (idle && idle())
        return {};
    // Only a background check is owed; the user can ask again themselves.
    if (check == FerrowindUpdateCheck::background)
        gateValue.pendingCheck = true;
    return std::unexpected(FerrowindUpdateRefusal{appName + QStringLiteral(".Updates"), 1, busyMessage});
}

bool FerrowindAppUpdates::updaterShouldPostponeRelaunch(std::function<void()> install)
{
    if (idle && idle()) {
        setWaitingForIdle(static_cast<bool>(gateValue.deferredInstall));
        return false;
    }
    // Only the latest continuation is kept; an earlier one is dropped without being called.
    gateValue.deferredInstall = std::move(install);
    setWaitingForIdle(true);
    return true;
}

void FerrowindAppUpdates::resumeWhenIdle()
{
    if (idle && idle()) {
        if (gateValue.deferredInstall) {
            gateValue.pendingCheck = false;
            auto install = std::move(gateValue.deferredInstall);
            gateValue.deferredInstall = nullptr;
            install();
        } else if (gateValue.pendingCheck) {
            gateValue.pendingCheck = false;
            if (controller)
                controller->checkForUpdatesInBackground();
        }
    }
    setWaitingForIdle(static_cast<bool>(gateValue.deferredInstall));
}

void FerrowindAppUpdates::setCanCheck(bool value)
{
    if (canCheckValue == value)
        return;
    canCheckValue = value;
    emit canCheckChanged();
}

void FerrowindAppUpdates::setIsAvailable(bool value)
{
    if (isAvailableValue == value)
        return;
    isAvailableValue = value;
    emit isAvailableChanged();
}

void FerrowindAppUpdates::setWaitingForIdle(bool value)
{
    if (waitingForIdleValue == value)
        return;
    waitingForIdleValue = value;
    emit waitingForIdleChanged();
}

} // namespace Ferrowind
