/*
 * Checks AES key unwrapping and AES in CFB mode against published vectors, and then with damaged,
 * cut or wrongly sized input. The two report failure differently, and callers depend on it:
 * aesKeyUnwrap returns an empty optional, while aesCfbDecrypt throws CryptoError. Key unwrapping
 * detects changed data by itself; CFB has no such check, so its tests cover only lengths and
 * values.
 */
#include "core/crypto/aes_modes.h"
#include "core/crypto/crypto_primitives.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

class TestAesModes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keyUnwrapReproducesRfc3394_data()
    {
        QTest::addColumn<QByteArray>("kek");
        QTest::addColumn<QByteArray>("wrapped");
        QTest::addColumn<QByteArray>("keyData");
        // Wrapping adds 8 octets for the integrity check: 16 octets of key data become 24, and the
        // 32 of the next row become 40.
        QTest::newRow("4.1: 128-bit key data, 128-bit KEK")
            << QByteArray::fromHex("000102030405060708090A0B0C0D0E0F")
            << QByteArray::fromHex("1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5")
            << QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
        QTest::newRow("4.6: 256-bit key data, 256-bit KEK")
            << QByteArray::fromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F")
            << QByteArray::fromHex("28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21")
            << QByteArray::fromHex("00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F");
    }
    void keyUnwrapReproducesRfc3394()
    {
        QFETCH(QByteArray, kek);
        QFETCH(QByteArray, wrapped);
        QFETCH(QByteArray, keyData);
        const std::optional<SecureBytes> unwrapped = aesKeyUnwrap(kek, wrapped);
        // Must come before the dereference below: QVERIFY leaves the test when the optional is
        // empty.
        QVERIFY(unwrapped);
        QCOMPARE(unwrapped->toByteArray(), keyData);

        // Any changed octet fails the integrity check instead of giving other key data.
        for (qsizetype i : {qsizetype(0), wrapped.size() / 2, wrapped.size() - 1}) {
            QByteArray damaged = wrapped;
            // Flips the lowest bit of the first, middle and last octet in turn; for 24 octets
            // these are 0, 12 and 23.
            damaged[i] = char(damaged[i] ^ 0x01);
            QVERIFY2(!aesKeyUnwrap(kek, damaged), qPrintable(QStringLiteral("octet %1").arg(i)));
        }
    }

    void keyUnwrapRefusesMalformedInput_data()
    {
        QTest::addColumn<QByteArray>("kek");
        QTest::addColumn<QByteArray>("wrapped");
        // The shortest input accepted is 24 octets: 8 for the check and two blocks of 8. With 16
        // octets only one block would be left.
        QTest::newRow("16 octets: one block of key data is too few") << QByteArray(16, 'k') << QByteArray(16, 'w');
        QTest::newRow("not whole blocks") << QByteArray(16, 'k') << QByteArray(25, 'w');
        // 24 octets is a good length for the wrapped data, so only the key is at fault: AES takes
        // 16, 24 or 32 octets.
        QTest::newRow("KEK of 20 octets") << QByteArray(20, 'k') << QByteArray(24, 'w');
        QTest::newRow("empty") << QByteArray(32, 'k') << QByteArray();
    }
    void keyUnwrapRefusesMalformedInput()
    {
        QFETCH(QByteArray, kek);
        QFETCH(QByteArray, wrapped);
        // Refusal is an empty optional; an exception would fail this test.
        QVERIFY(!aesKeyUnwrap(kek, wrapped));
    }

    // NIST SP 800-38A F.3.13 (CFB128-AES128), the last block cut short as OpenPGP data often is.
    void cfbReproducesNistAndCutsShortBlocks()
    {
        const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
        const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        const QByteArray plain = QByteArray::fromHex(
            "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
        const QByteArray cipher = QByteArray::fromHex(
            "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
            "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6");
        QCOMPARE(aesCfbDecrypt(key, iv, cipher).toByteArray(), plain);
        QCOMPARE(aesCfbEncrypt(key, iv, plain), cipher);
        // 37 octets are two whole blocks and 5 octets. CFB XORs the data with a key stream and
        // needs no padding, so a cut ciphertext decrypts to the equally cut plaintext.
        QCOMPARE(aesCfbDecrypt(key, iv, cipher.first(37)).toByteArray(), plain.first(37));

        const QByteArray key256(32, 'K');
        // 19 octets, one block and 3 more, this time under a 32-octet key: the key's length
        // selects AES-128 or AES-256.
        const QByteArray odd = "nineteen octets...!";
        QCOMPARE(aesCfbDecrypt(key256, iv, aesCfbEncrypt(key256, iv, odd)).toByteArray(), odd);
        QVERIFY_THROWS_EXCEPTION(CryptoError, aesCfbDecrypt(QByteArray(20, 'k'), iv, cipher));
        // The IV must be one whole block of 16 octets; 8 are refused and not filled up.
        QVERIFY_THROWS_EXCEPTION(CryptoError, aesCfbDecrypt(key, iv.first(8), cipher));
    }
};

OLVARIN_TEST_GUILESS(TestAesModes)
#include "tst_aes_modes.moc"
