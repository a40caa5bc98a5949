#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QMainWindow>
#include <QTest>

class FerrowindAppTests : public QObject {
    Q_OBJECT
private slots:
    void offscreenPlatformRendersAWindow()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Ferrowind"));
        const QString file = QuillonUI::Testing::saveSnapshot(&window, QStringLiteral("empty-window"), 320, 200);
        QVERIFY(!file.isEmpty());
    }
};

QTEST_MAIN(FerrowindAppTests)
#include "FerrowindAppTests.moc"
