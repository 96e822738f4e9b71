/*
 * Compares Salsa20 and ChaCha20 output with published vectors and checks that odd key or nonce
 * sizes are refused. Both ciphers are stateful objects: each apply call carries on in the
 * keystream where the previous one stopped, so the tests cut the same input into different pieces
 * and expect the same bytes. A fresh object is needed to start the stream again.
 */
#include "core/crypto/crypto_primitives.h"
#include "core/crypto/stream_ciphers.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

class TestStreamCiphers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void salsa20PublishedVector_data()
    {
        QTest::addColumn<int>("chunk");
        // Pieces of 7 do not divide the 64-byte block: nine of them reach byte 63, and the tenth
        // crosses into the next block.
        QTest::newRow("whole") << 512;
        QTest::newRow("odd pieces across blocks") << 7;
        QTest::newRow("byte by byte") << 1;
    }

    // eSTREAM Salsa20/20, 256-bit key, Set 1 vector 0: key 80 00 .. 00, IV 0; stream bytes
    // 0..63 and 448..511. The stream must not depend on how the caller cuts its input.
    void salsa20PublishedVector()
    {
        QFETCH(int, chunk);
        QByteArray key(32, '\0');
        key[0] = char(0x80);
        Salsa20Stream stream(key, QByteArray(8, '\0'));
        QByteArray out;
        // Zero input makes the output equal the keystream. The minimum trims the last piece: 73
        // pieces of 7 make 511, leaving 1.
        while (out.size() < 512)
            out += stream.apply(QByteArray(std::min<qsizetype>(chunk, 512 - out.size()), '\0'));
        QCOMPARE(out.first(64).toHex().toUpper(),
                 QByteArray("E3BE8FDD8BECA2E3EA8EF9475B29A6E7003951E1097A5C38D23B7A5FAD9F6844"
                            "B22C97559E2723C7CBBD3FE4FC8D9A0744652A83E72A9C461876AF4D7EF1A117"));
        QCOMPARE(out.sliced(448, 64).toHex().toUpper(),
                 QByteArray("696AFCFD0CDDCC83C7E77F11A649D79ACDC3354E9635FF137E929933A0BD6F53"
                            "77EFA105A3A4266B7C0D089D08F1E855CC32B15B93784A36E56A76CC64BC8477"));
    }

    void chacha20Rfc8439AndContinuation()
    {
        // RFC 8439 A.2 test vector 1: all-zero key and nonce, counter 0.
        const QByteArray expected = QByteArray::fromHex(
            "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
            "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586");
        ChaCha20Stream whole(QByteArray(32, '\0'), QByteArray(12, '\0'));
        QCOMPARE(whole.apply(QByteArray(64, '\0')), expected);
        ChaCha20Stream pieces(QByteArray(32, '\0'), QByteArray(12, '\0'));
        QByteArray joined = pieces.apply(QByteArray(5, '\0'));
        // Resumes at byte 5 of the first block; restarting the block here would repeat its opening
        // bytes.
        joined += pieces.apply(QByteArray(59, '\0'));
        QCOMPARE(joined, expected);
    }

    void wrongSizesAreRefused()
    {
        // Each line has one wrong size: Salsa20 takes a 32-byte key and an 8-byte nonce, ChaCha20
        // a 12-byte nonce.
        QVERIFY_THROWS_EXCEPTION(CryptoError, Salsa20Stream(QByteArray(16, 'k'), QByteArray(8, 'n')));
        QVERIFY_THROWS_EXCEPTION(CryptoError, Salsa20Stream(QByteArray(32, 'k'), QByteArray(12, 'n')));
        QVERIFY_THROWS_EXCEPTION(CryptoError, ChaCha20Stream(QByteArray(32, 'k'), QByteArray(8, 'n')));
    }
};

OLVARIN_TEST_GUILESS(TestStreamCiphers)
#include "tst_stream_ciphers.moc"
