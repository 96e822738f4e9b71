#include "core/network/reply_body_collector.h"
#include "test_main/olvarin_test.h"

#include <QNetworkReply>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <map>

namespace {

// A reply that holds its whole body from the start, as one does whose answer the network thread
// queued up while the UI thread was busy, and notes how much is read in which turn of the loop.
class QueuedUpReply : public QNetworkReply
{
public:
    QueuedUpReply(QByteArray body, const int &turn) : m_body(std::move(body)), m_turn(turn)
    {
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // The network thread announces each chunk it hands over; the UI thread gets them all in one turn.
    void arrive(int announcements)
    {
        Q_EMIT metaDataChanged();
        for (int i = 0; i < announcements; ++i)
            Q_EMIT readyRead();
    }

    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_at + QIODevice::bytesAvailable(); }

    // Bytes read per turn of the event loop.
    std::map<int, qint64> readPerTurn;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, qint64(m_body.size()) - m_at);
        std::copy_n(m_body.constData() + m_at, n, data);
        m_at += n;
        readPerTurn[m_turn] += n;
        return n;
    }

private:
    const QByteArray m_body;
    const int &m_turn;
    qint64 m_at = 0;
};

} // namespace

class TestReplyBodyCollector : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The network thread may hand over tens of megabytes at once; the UI thread takes them a
    // little per turn of the event loop, and the body still comes out whole and once.
    void aBodyQueuedUpWhileTheUiWasBusyIsTakenInSlices_data()
    {
        QTest::addColumn<int>("announcements");
        QTest::newRow("announced once") << 1;
        QTest::newRow("announced per chunk") << 48;
    }
    void aBodyQueuedUpWhileTheUiWasBusyIsTakenInSlices()
    {
        QFETCH(int, announcements);
        QByteArray body(48 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 13 % 253);
        int turn = 0;
        QueuedUpReply reply(body, turn);
        bool overflowed = false;
        ReplyBodyCollector collector(&reply, 0, [&overflowed] { overflowed = true; });

        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&turn] { ++turn; });
        ticker.start();
        reply.arrive(announcements);
        // The ticker keeps the loop turning; a collector that stopped halfway ends it too.
        while (reply.bytesAvailable() > 0 && turn < 100000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ticker.stop();

        QVERIFY(!overflowed);
        QVERIFY(collector.take() == body);
        const qint64 mostInOneTurn =
            std::max_element(reply.readPerTurn.cbegin(), reply.readPerTurn.cend(), [](const auto &a, const auto &b) {
                return a.second < b.second;
            })->second;
        QVERIFY2(mostInOneTurn <= 4 << 20, QByteArray::number(mostInOneTurn).constData());
    }
};

OLVARIN_TEST_GUILESS(TestReplyBodyCollector)
#include "tst_reply_body_collector.moc"
