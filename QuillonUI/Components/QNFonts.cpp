/*
 * Registers the kit's font files with Qt and remembers which ones succeeded. registerFonts() runs
 * registerFolder() once on the bundle's folder, and that sends each file through registerFile(),
 * the one place that adds to the shared set. A mutex guards the set, so files may be registered
 * and listed from several threads.
 */
#include "QuillonUI/Components/QNFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMutex>
#include <QSet>

#include <mutex>

namespace QuillonUI {

namespace {

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object, the real path of the running executable, never argument 0.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

} // namespace

const QStringList& QNFonts::files()
{
    static const QStringList names = {
        QStringLiteral("Figtree"),
        QStringLiteral("Figtree-Italic"),
        QStringLiteral("Newsreader"),
        QStringLiteral("Newsreader-Italic"),
        QStringLiteral("Geist"),
        QStringLiteral("GeistMono"),
        QStringLiteral("InstrumentSerif-Regular"),
        QStringLiteral("InstrumentSerif-Italic"),
        QStringLiteral("Fraunces"),
        QStringLiteral("Fraunces-Italic"),
    };
    return names;
}

QString QNFonts::bundlePath()
{
    // Computed on the first call and kept for the life of the process.
    static const QString path = QDir(executableFolder()).filePath(QStringLiteral("QuillonUI_QuillonUI.bundle"));
    return path;
}

namespace {

QMutex& registryMutex()
{
    // A function-local static is built on first use, so registration also works during the
    // start-up of other static objects.
    static QMutex mutex;
    return mutex;
}

QSet<QString>& registry()
{
    static QSet<QString> registered;
    return registered;
}

} // namespace

bool QNFonts::registerFile(const QString& path)
{
    QMutex& mutex = registryMutex();
    QSet<QString>& registered = registry();
    // The key is absolute but links are not resolved, so two links to one file count as two files.
    const QString key = QFileInfo(path).absoluteFilePath();
    // Held across lookup, adding and insertion; otherwise two threads could both miss the key and
    // add the font twice.
    QMutexLocker lock(&mutex);
    if (registered.contains(key))
        return true;
    // A failed file is not remembered, so a later call tries it again.
    if (QFontDatabase::addApplicationFont(key) < 0)
        return false;
    registered.insert(key);
    return true;
}

void QNFonts::registerFonts()
{
    static std::once_flag once;
    std::call_once(once, [] { registerFolder(QDir(bundlePath()).filePath(QStringLiteral("Fonts"))); });
}

int QNFonts::registerFolder(const QString& fontsFolder)
{
    const QDir fonts(fontsFolder);
    int count = 0;
    for (const QString& name : files()) {
        const QString file = fonts.filePath(name + QStringLiteral(".ttf"));
        if (!QFileInfo::exists(file))
            continue; // A missing file is skipped without a message.
        if (registerFile(file))
            ++count;
    }
    // Each family's static weights lie beside the named files, so every weight is a real face.
    const QStringList weights = fonts.entryList({QStringLiteral("*_*.ttf")}, QDir::Files, QDir::Name);
    // The named files have no underscore, so the pattern does not count them twice. Ten named
    // files and four weights give 14, on a repeated call too.
    for (const QString& file : weights) {
        if (registerFile(fonts.filePath(file)))
            ++count;
    }
    return count;
}

QStringList QNFonts::registeredFiles()
{
    QMutexLocker lock(&registryMutex());
    QStringList list(registry().begin(), registry().end());
    // A QSet has no fixed order; sorting makes the list repeatable.
    list.sort();
    return list;
}

} // namespace QuillonUI
