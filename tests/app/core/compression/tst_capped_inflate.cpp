/*
 * Checks inflateCapped both ways: data packed in each framing must come back whole under a cap of
 * exactly its size, and oversized, damaged or wrongly framed input must end with the expected
 * status and no bytes. Qt Test fills the rows of each test from the slot of the same name ending
 * in _data.
 */
#include "core/compression/capped_inflate.h"
#include "support/deflated_bytes.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <zlib.h>

namespace {

int windowBitsFor(DeflateFraming framing)
{
    // zlib takes the framing from the window bits: 16 added selects gzip, and a negative value
    // selects raw deflate without header or checksum. With MAX_WBITS at 15 the results are 31, 15
    // and -15.
    switch (framing) {
    case DeflateFraming::Gzip: return 16 + MAX_WBITS;
    case DeflateFraming::Zlib: return MAX_WBITS;
    case DeflateFraming::Raw: return -MAX_WBITS;
    }
    return MAX_WBITS;
}

QByteArray deflated(const QByteArray &data, DeflateFraming framing)
{
    return deflatedBytes(data, windowBitsFor(framing), Z_BEST_COMPRESSION);
}

// Text that compresses well but is not one repeated byte.
QByteArray sample(qsizetype size)
{
    QByteArray text;
    // Whole lines may overshoot the size, so the end is cut: for 10 bytes, two lines make 14 and
    // the last 4 are dropped.
    for (int i = 0; text.size() < size; ++i)
        text += "line " + QByteArray::number(i % 97) + '\n';
    return text.left(size);
}

} // namespace

class TestCappedInflate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unpacks_data()
    {
        QTest::addColumn<DeflateFraming>("framing");
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("gzip") << DeflateFraming::Gzip << sample(200'000);
        QTest::newRow("zlib") << DeflateFraming::Zlib << sample(200'000);
        QTest::newRow("raw") << DeflateFraming::Raw << sample(200'000);
        // The cap is 0 here, yet a valid stream without content must still count as complete.
        QTest::newRow("empty content") << DeflateFraming::Zlib << QByteArray();
    }

    void unpacks()
    {
        QFETCH(DeflateFraming, framing);
        QFETCH(QByteArray, plain);
        const InflateResult result = inflateCapped(deflated(plain, framing), framing, plain.size());
        QCOMPARE(result.status, InflateResult::Status::Complete);
        QCOMPARE(result.bytes.toByteArray(), plain);
    }

    void refuses_data()
    {
        const QByteArray plain = sample(100'000);
        const QByteArray zlib = deflated(plain, DeflateFraming::Zlib);
        QTest::addColumn<QByteArray>("packed");
        QTest::addColumn<DeflateFraming>("framing");
        QTest::addColumn<qsizetype>("maxBytes");
        QTest::addColumn<InflateResult::Status>("status");
        QTest::newRow("one byte over the cap")
            << zlib << DeflateFraming::Zlib << plain.size() - 1 << InflateResult::Status::TooLarge;
        // A bomb: 16 MiB of zeros pack into about 16 KiB.
        QTest::newRow("bomb") << deflated(QByteArray(1 << 24, '\0'), DeflateFraming::Gzip) << DeflateFraming::Gzip
                              << qsizetype(4096) << InflateResult::Status::TooLarge;
        // Half a stream never reaches its end marker, so it must be refused although the part
        // present is valid.
        QTest::newRow("cut off") << zlib.first(zlib.size() / 2) << DeflateFraming::Zlib << plain.size()
                                 << InflateResult::Status::Corrupt;
        // The last byte belongs to the Adler-32 checksum that closes a zlib stream, so the
        // compressed data before it stays intact.
        QTest::newRow("checksum broken") << QByteArray(zlib).replace(zlib.size() - 1, 1, "\x55") << DeflateFraming::Zlib
                                         << plain.size() << InflateResult::Status::Corrupt;
        // A zlib stream lacks the gzip signature, so the header already gives it away.
        QTest::newRow("other framing") << zlib << DeflateFraming::Gzip << plain.size()
                                       << InflateResult::Status::Corrupt;
        QTest::newRow("no data") << QByteArray() << DeflateFraming::Raw << plain.size()
                                 << InflateResult::Status::Corrupt;
        QTest::newRow("not deflate") << QByteArray("plain text, not packed") << DeflateFraming::Zlib << plain.size()
                                     << InflateResult::Status::Corrupt;
    }

    void refuses()
    {
        QFETCH(QByteArray, packed);
        QFETCH(DeflateFraming, framing);
        QFETCH(qsizetype, maxBytes);
        QFETCH(InflateResult::Status, status);
        const InflateResult result = inflateCapped(packed, framing, maxBytes);
        QCOMPARE(result.status, status);
        // Output unpacked before the failure must not reach the caller.
        QVERIFY(result.bytes.isEmpty());
    }
};

OLVARIN_TEST_GUILESS(TestCappedInflate)
#include "tst_capped_inflate.moc"
