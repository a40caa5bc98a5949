/*
 * Checks that the bundled font files exist and load, that registering them again adds nothing, and
 * that a folder lacking some fonts still registers what it holds. Registration lasts for the whole
 * process, so fonts from one test are still present in the next, and the tests must hold whatever
 * ran before them.
 */
#include "QuillonUI/Components/QNFonts.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>

using QuillonUI::QNFonts;

class QNFontsTests : public QObject {
    Q_OBJECT
private slots:
    void bundleHoldsTheTenNamedFonts()
    {
        const QDir fonts(QDir(QNFonts::bundlePath()).filePath(QStringLiteral("Fonts")));
        QCOMPARE(QNFonts::files().size(), 10);
        for (const QString& name : QNFonts::files()) {
            const QString file = fonts.filePath(name + QStringLiteral(".ttf"));
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
            // QRawFont reads the file directly, without the font database, so this proves the file
            // itself and not its registration.
            QRawFont raw(file, 16);
            QVERIFY2(raw.isValid(), qPrintable(file));
        }
    }

    void registrationIsOnceAndProvidesTheFamilies()
    {
        QNFonts::registerFonts();
        QNFonts::registerFonts();
        const QStringList families = QFontDatabase::families();
        for (const char* family : {"Figtree", "Newsreader", "Geist", "Geist Mono", "Instrument Serif", "Fraunces"})
            QVERIFY2(families.contains(QString::fromLatin1(family)), family);
        // A second registration of the same file is a success, not a new font.
        const QString figtree = QDir(QNFonts::bundlePath()).filePath(QStringLiteral("Fonts/Figtree.ttf"));
        QVERIFY(QNFonts::registerFile(figtree));
        QVERIFY(!QNFonts::registerFile(QStringLiteral("/nonexistent/None.ttf")));
    }

    void everyFileIsRegisteredOnce()
    {
        QNFonts::registerFonts();
        // A copy taken before the second call, so the comparison covers both content and order.
        const QStringList first = QNFonts::registeredFiles();
        QNFonts::registerFonts();
        QCOMPARE(QNFonts::registeredFiles(), first);
        const QDir fonts(QDir(QNFonts::bundlePath()).filePath(QStringLiteral("Fonts")));
        const QStringList onDisk = fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files);
        QCOMPARE(first.size(), onDisk.size()); // the named files and every static weight beside them
        QVERIFY(first.contains(fonts.absoluteFilePath(QStringLiteral("Figtree_800ExtraBold.ttf"))));
    }

    void missingFilesAreSkipped()
    {
        QTemporaryDir folder(QStringLiteral("/dev/shm/qnfonts-XXXXXX"));
        QVERIFY(folder.isValid());
        const QString source = QDir(QNFonts::bundlePath()).filePath(QStringLiteral("Fonts/Geist.ttf"));
        QVERIFY(QFile::copy(source, folder.filePath(QStringLiteral("Geist.ttf"))));
        // Nine named files are missing: the one that is there still registers, nothing fails.
        QCOMPARE(QNFonts::registerFolder(folder.path()), 1);
        // The count is of fonts available from the folder, not of new ones: the same file gives 1
        // again.
        QCOMPARE(QNFonts::registerFolder(folder.path()), 1);
        // A folder that does not exist counts as one holding no fonts.
        QCOMPARE(QNFonts::registerFolder(folder.filePath(QStringLiteral("absent"))), 0);
    }
};

// The font database needs a GUI application object, which this macro creates.
QTEST_MAIN(QNFontsTests)
#include "QNFontsTests.moc"
