#include "core/crypto/secure_random.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <deque>

class TestSecureRandom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Words from the top, incomplete stretch of the 32-bit range are drawn again: taking them
    // modulo the bound would favour the low values.
    void rejectsTheIncompleteTopStretch_data()
    {
        QTest::addColumn<quint32>("bound");
        QTest::addColumn<QList<quint32>>("words");
        QTest::addColumn<quint32>("expected");
        QTest::addColumn<int>("wordsUsed");
        // 2^32 mod 3 = 1: only 0xFFFFFFFF lies beyond the last whole multiple of 3.
        QTest::newRow("bound 3, top word redrawn") << 3u << QList<quint32>{0xFFFFFFFFu, 5u} << 2u << 2;
        QTest::newRow("bound 3, last whole word kept") << 3u << QList<quint32>{0xFFFFFFFEu} << 2u << 1;
        // 2^32 mod 81 = 49: the last 49 words, from 0xFFFFFFCF on, are redrawn.
        QTest::newRow("bound 81, every top word redrawn")
            << 81u << QList<quint32>{0xFFFFFFFFu, 0xFFFFFFCFu, 0xFFFFFFCEu} << 80u << 3;
        QTest::newRow("bound 81, below the limit") << 81u << QList<quint32>{0xFFFFFFCEu} << 80u << 1;
        // A power of two divides the range: nothing is ever redrawn.
        QTest::newRow("bound 64") << 64u << QList<quint32>{0xFFFFFFFFu} << 63u << 1;
        QTest::newRow("bound 1") << 1u << QList<quint32>{0xFFFFFFFFu} << 0u << 1;
    }
    void rejectsTheIncompleteTopStretch()
    {
        QFETCH(quint32, bound);
        QFETCH(QList<quint32>, words);
        QFETCH(quint32, expected);
        QFETCH(int, wordsUsed);
        std::deque<quint32> queue(words.begin(), words.end());
        int used = 0;
        const quint32 value = uniformBelow(bound, [&] {
            ++used;
            if (queue.empty())
                throw std::runtime_error("drew more words than the test gave");
            const quint32 w = queue.front();
            queue.pop_front();
            return w;
        });
        QCOMPARE(value, expected);
        QCOMPARE(used, wordsUsed);
    }

    void refusesAnEmptyRange()
    {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, uniformBelow(0, [] { return 0u; }));
    }

    // Draws across block refills stay in range and cover it.
    void drawsCoverTheRange()
    {
        SecureRandom random;
        QList<int> seen(7, 0);
        for (int i = 0; i < 2000; ++i) {
            const quint32 v = random.below(7);
            QVERIFY(v < 7);
            ++seen[int(v)];
        }
        for (int count : seen)
            QVERIFY(count > 0);
    }
};

OLVARIN_TEST_GUILESS(TestSecureRandom)
#include "tst_secure_random.moc"
