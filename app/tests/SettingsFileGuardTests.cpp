/*
 * Checks the guard that looks at a settings file before QSettings opens it. The first test builds
 * files of many kinds in a temporary folder and asks the guard about each. The second points the
 * configuration folder at a temporary one, puts a FIFO where the settings file belongs, and checks
 * that the program gets working settings without opening it. The organisation and application
 * names must be set first, because the path of the file is built from them.
 */
#include "app/Core/SettingsFileGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Ferrowind;

namespace {

void makeFifo(const QString& path)
{
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
}

} // namespace

class SettingsFileGuardTests : public QObject {
    Q_OBJECT

private slots:
    // The guard judges by kind and size: a file that is absent is fine, since QSettings then
    // starts empty, while anything that could block or flood the reader is refused.
    void onlyAbsentOrSmallRegularFilesAreRead()
    {
        QTemporaryDir folder(QStringLiteral("/dev/shm/settings-guard-XXXXXX"));
        QVERIFY(folder.isValid());
        const QDir dir(folder.path());
        // Creates a file of the given length without writing its content, so the large ones cost
        // next to nothing in memory-backed /dev/shm.
        const auto write = [&](const QString& name, qint64 size) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size)); // sparse beyond what was written
        };
        write(QStringLiteral("small.conf"), 100);
        // The limit is inclusive: exactly maximumBytes is accepted and one byte more is refused.
        write(QStringLiteral("bound.conf"), SettingsFileGuard::maximumBytes);
        write(QStringLiteral("over.conf"), SettingsFileGuard::maximumBytes + 1);
        // 2 × 2^30 bytes, 2 GiB. The shift is done in 64 bits because the result does not fit a
        // 32-bit int.
        write(QStringLiteral("sparse.conf"), qint64(2) << 30);
        makeFifo(dir.filePath(QStringLiteral("fifo.conf")));
        QVERIFY(dir.mkdir(QStringLiteral("folder.conf")));
        // The two links show that the target decides: a link to a device is refused, a link to a
        // small regular file is accepted.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero.conf"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("small.conf")), dir.filePath(QStringLiteral("link.conf"))));

        const struct {
            const char* name;
            bool readable;
        } cases[] = {
            {"missing.conf", true},
            {"small.conf", true},
            {"bound.conf", true},
            {"link.conf", true},
            {"over.conf", false},
            {"sparse.conf", false},
            {"fifo.conf", false},
            {"folder.conf", false},
            {"zero.conf", false},
        };
        for (const auto& c : cases)
            QVERIFY2(SettingsFileGuard::isReadable(dir.filePath(QString::fromLatin1(c.name))) == c.readable, c.name);
    }

    void aFifoSettingsFileStartsWithDefaultsInsteadOfHanging()
    {
        QTemporaryDir config(QStringLiteral("/dev/shm/settings-guard-XXXXXX"));
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("GuardTests"));
        QCoreApplication::setApplicationName(QStringLiteral("GuardTests"));
        QVERIFY(SettingsFileGuard::useReadableSettings()); // nothing there yet

        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("GuardTests")));
        const QString file = config.path() + QStringLiteral("/GuardTests/GuardTests.conf");
        makeFifo(file);
        QCOMPARE(SettingsFileGuard::unreadableSettingsFile(
                     config.path(), QStringLiteral("GuardTests"), QStringLiteral("GuardTests")),
            file);
        // The text must match the warning exactly, and the test also fails if the warning does not
        // come, so this line checks the message as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg,
            qPrintable(QStringLiteral("Settings file %1 is not a regular file of a sane size; starting with default "
                                      "settings.")
                           .arg(file)));
        QVERIFY(!SettingsFileGuard::useReadableSettings());
        // Reading the FIFO would block here for ever.
        {
            QSettings settings;
            QCOMPARE(
                settings.value(QStringLiteral("key"), QStringLiteral("default")).toString(), QStringLiteral("default"));
            settings.setValue(QStringLiteral("key"), QStringLiteral("kept for this run"));
            settings.sync();
        }
        // A new QSettings object sees the value set by the one before, so the replacement settings
        // are shared through the run and not private to one object.
        QCOMPARE(QSettings().value(QStringLiteral("key")).toString(), QStringLiteral("kept for this run"));
        QVERIFY(!QFileInfo(file).isFile()); // the FIFO itself is left alone
        qunsetenv("XDG_CONFIG_HOME");
    }
};

QTEST_MAIN(SettingsFileGuardTests)
#include "SettingsFileGuardTests.moc"
