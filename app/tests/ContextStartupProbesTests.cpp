/*
 * Exercises the loading of the kit's fonts from a bundle folder and the startup check that looks
 * for the application's main window. The font slots copy the files QNFonts lists into throwaway
 * bundles and damage one copy to provoke a refusal. A registered font stays known to the whole
 * process, so the slots lean on Qt Test running them in declaration order: refusals first, the
 * successful load after them. The last slot alters one window step by step and asks for the
 * verified window in between.
 */
#include "app/Core/ContextStartupCheck.h"
#include "app/Core/ContextUIResources.h"

#include "QuillonUI/Components/QNFonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Ferrowind;
using QuillonUI::QNFonts;

namespace {

// A bundle holding copies of the kit's ten named font files.
QString makeBundle(const QTemporaryDir& folder)
{
    const QString bundle = folder.filePath(QStringLiteral("QuillonUI_QuillonUI.bundle"));
    QDir().mkpath(bundle + QStringLiteral("/Fonts"));
    for (const QString& name : QNFonts::files()) {
        const QString file = QStringLiteral("/Fonts/") + name + QStringLiteral(".ttf");
        QFile::copy(QNFonts::bundlePath() + file, bundle + file);
    }
    return bundle;
}

bool familyRegistered(const char* family)
{
    return QFontDatabase::families().contains(QString::fromLatin1(family));
}

} // namespace

class ContextStartupProbesTests : public QObject {
    Q_OBJECT
private slots:
    // Runs first, while this process has registered no kit font.
    void aBrokenBundleRegistersNothing()
    {
        // Gives the closing check its meaning: were Figtree already installed or registered, its
        // absence could not show that the broken bundles were refused whole.
        QVERIFY(!familyRegistered("Figtree"));
        QVERIFY(!ContextUIResources::registerFonts(std::nullopt));

        QTemporaryDir missing;
        const QString withoutGeistMono = makeBundle(missing);
        // The other copies stay loadable, so a loader that registered files as it went could leave
        // Figtree behind.
        QVERIFY(QFile::remove(withoutGeistMono + QStringLiteral("/Fonts/GeistMono.ttf")));
        QVERIFY(!ContextUIResources::registerFonts(withoutGeistMono));

        QTemporaryDir corrupt;
        const QString withBrokenGeistMono = makeBundle(corrupt);
        QFile broken(withBrokenGeistMono + QStringLiteral("/Fonts/GeistMono.ttf"));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not a font at all");
        broken.close();
        QVERIFY(!ContextUIResources::registerFonts(withBrokenGeistMono));

        // Every file is validated before any is registered.
        QVERIFY(!familyRegistered("Figtree"));
    }

    void aCompleteBundleRegistersTheTenFontsOnce()
    {
        QTemporaryDir folder;
        const QString bundle = makeBundle(folder);
        QVERIFY(ContextUIResources::registerFonts(bundle));
        QVERIFY(familyRegistered("Figtree") && familyRegistered("Geist Mono") && familyRegistered("Fraunces"));
        // Already registered is not a failure.
        QVERIFY(ContextUIResources::registerFonts(bundle));
    }

    void theBundleBesideTheExecutableLoads()
    {
        // Wrapping the expected path in std::optional gives QCOMPARE two operands of one type and
        // also demands that a bundle was found.
        QCOMPARE(ContextUIResources::fontBundle(), std::optional(QNFonts::bundlePath()));
        QVERIFY(ContextUIResources::loaded());
    }

    void theStartupCheckFindsOnlyAVisibleTitledWindowWithContent()
    {
        QVERIFY(!ContextStartupCheck::enabled());
        // Outside the check mode nothing is scheduled.
        ContextStartupCheck::windowAppeared();

        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Ferrowind"));
        window.show();
        QVERIFY(!ContextStartupCheck::verifiedWindow()); // no content yet
        window.setCentralWidget(new QLabel(QStringLiteral("content")));
        QCOMPARE(ContextStartupCheck::verifiedWindow(), &window);

        // One trailing space, and then a lower-case first letter, each spoil the match, so the
        // title is compared exactly.
        window.setWindowTitle(QStringLiteral("Ferrowind "));
        QVERIFY(!ContextStartupCheck::verifiedWindow());
        window.setWindowTitle(QStringLiteral("ferrowind"));
        QVERIFY(!ContextStartupCheck::verifiedWindow());
        window.setWindowTitle(QStringLiteral("Ferrowind"));
        // The title is right again by now, which leaves visibility as the one reason for the
        // refusal.
        window.hide();
        QVERIFY(!ContextStartupCheck::verifiedWindow());
    }
};

QTEST_MAIN(ContextStartupProbesTests)
#include "ContextStartupProbesTests.moc"
