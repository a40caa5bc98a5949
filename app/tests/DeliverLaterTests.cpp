// A background result reaches its receiver on a later event-loop turn, even when the work had
// already ended; never once the receiver is gone.
#include "app/Core/DeliverLater.h"

#include <QObject>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <string>
#include <vector>

using namespace Ferrowind;

class DeliverLaterTests : public QObject {
    Q_OBJECT

private slots:
    void anEndedWorkStillAnswersLater()
    {
        QObject receiver;
        std::vector<std::string> seen;
        deliverLater(QtFuture::makeReadyFuture(std::string("ready")), &receiver,
            [&seen](std::string value) { seen.push_back(value); });
        deliverLater(QtFuture::makeReadyFuture(), &receiver, [&seen] { seen.emplace_back("void"); });
        // Both works ended before the calls: still nothing inside them.
        QVERIFY(seen.empty());
        QTRY_COMPARE(seen.size(), std::size_t(2));
        QCOMPARE(seen, (std::vector<std::string> {"ready", "void"}));
    }

    void aRunningWorkAnswersOnTheReceiversThread()
    {
        QObject receiver;
        QThread* answeredOn = nullptr;
        int value = 0;
        deliverLater(QtConcurrent::run([] { return 7; }), &receiver, [&](int result) {
            answeredOn = QThread::currentThread();
            value = result;
        });
        QTRY_COMPARE(value, 7);
        QCOMPARE(answeredOn, receiver.thread());
    }

    void aReceiverGoneHearsNothing()
    {
        auto receiver = std::make_unique<QObject>();
        bool called = false;
        deliverLater(QtFuture::makeReadyFuture(1), receiver.get(), [&called](int) { called = true; });
        receiver.reset();
        QTest::qWait(50);
        QVERIFY(!called);
    }
};

QTEST_MAIN(DeliverLaterTests)
#include "DeliverLaterTests.moc"
