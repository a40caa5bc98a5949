#include <QTest>
class QNFooterClientTests : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(QNFooterClientTests)
#include "QNFooterClientTests.moc"
