/*
 * Checks the building blocks under the vault's encryption: key derivation, AES-CBC and AES-GCM,
 * comparison in constant time, strict Base64 and the cipher string format. Published vectors fix
 * the results of the algorithms; round trips and wrong input cover the rest. The ciphers throw
 * CryptoError on bad input, whereas the parsers return an empty optional, since unreadable text is
 * an ordinary case for them.
 */
#include "core/crypto/cipher_string.h"
#include "core/crypto/crypto_primitives.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

class TestCryptoPrimitives : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hkdfExpandRfc5869Case1()
    {
        // RFC 5869 A.1: PRK and info of test case 1; first 32 bytes of OKM.
        const QByteArray prk = QByteArray::fromHex("077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5");
        const QByteArray info = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9");
        // The RFC lists 42 bytes of output. HKDF's output for a smaller length is the beginning of
        // the longer one, so 32 bytes can be compared with its start.
        QCOMPARE(hkdfExpandSha256(prk, info, 32).toByteArray().toHex(),
                 QByteArray("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"));
    }

    // The 64 bytes asked of PBKDF2 are two SHA-256 blocks, so the block counter is covered as
    // well. The Argon2 call needs 65536 KiB, that is 64 MiB, while it runs.
    void kdfKnownAnswers()
    {
        // RFC 7914 section 11 lists PBKDF2-HMAC-SHA256 vectors.
        QCOMPARE(pbkdf2Sha256("passwd", "salt", 1, 64).toByteArray().toHex(),
                 QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
        // RFC 9106 5.3 uses secret and associated data that libargon2's raw API cannot take;
        // the reference value below is argon2id of the phc-winner-argon2 test suite
        // ("password", "somesalt", t=2, m=65536 KiB, p=1).
        QCOMPARE(argon2id("password", "somesalt", 2, 65536, 1, 32).toByteArray().toHex(),
                 QByteArray("09316115d5cf24ed5a15a31a3ba326e5cf32edc24702987c02b6566f61913cf7"));
    }

    void aesCbcAndGcm()
    {
        const QByteArray key(32, 'k');
        const QByteArray iv(16, 'i');
        // NIST SP 800-38A F.2.5 (CBC-AES256.Encrypt), first block, without padding check.
        const QByteArray nistKey = QByteArray::fromHex(
            "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
        const QByteArray nistIv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        // The input is a whole block, so the function adds a second one of padding and returns 32
        // bytes. NIST's example has no padding, hence only the first 16 bytes are compared.
        const QByteArray encrypted = aes256CbcEncrypt(nistKey, nistIv,
                                                      QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"));
        QCOMPARE(encrypted.left(16).toHex(), QByteArray("f58c4c04d6e5f1ba779eabfb5f7bfbd6"));

        QCOMPARE(aes256CbcDecrypt(key, iv, aes256CbcEncrypt(key, iv, "")), QByteArray());
        // Empty text still becomes one block of padding. An empty ciphertext can therefore never
        // be the result of encrypting, and the next check refuses it.
        QCOMPARE(aes256CbcEncrypt(key, iv, "").size(), 16);
        QVERIFY_THROWS_EXCEPTION(CryptoError, aes256CbcDecrypt(key, iv, QByteArray()));
        QVERIFY_THROWS_EXCEPTION(CryptoError, aes256CbcDecrypt(key, iv, QByteArray(15, 'x')));
        // A 16-byte key is a valid AES key elsewhere, but here it must be refused and not switch
        // to AES-128.
        QVERIFY_THROWS_EXCEPTION(CryptoError, aes256CbcDecrypt(key.left(16), iv, QByteArray(16, 'x')));

        const QByteArray nonce(12, 'n');
        const QByteArray sealed = aes256GcmSeal(key, nonce, "cache row", "aad");
        // 9 bytes of text and a tag of 16: GCM adds no padding, and the nonce is not part of the
        // result, so the caller has to keep it.
        QCOMPARE(sealed.size(), 9 + 16);
        QCOMPARE(aes256GcmOpen(key, nonce, sealed, "aad"), QByteArray("cache row"));
        QByteArray tampered = sealed;
        tampered[0] = char(tampered[0] ^ 1);
        QVERIFY_THROWS_EXCEPTION(CryptoError, aes256GcmOpen(key, nonce, tampered, "aad"));
        // The associated data is not stored in the sealed bytes either; opening needs exactly the
        // value used for sealing.
        QVERIFY_THROWS_EXCEPTION(CryptoError, aes256GcmOpen(key, nonce, sealed, "other"));
    }

    // Sealing a piece at a time gives the one-shot seal's bytes, however the text is cut.
    void gcmSealerMatchesOneShot_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("piece");
        QTest::newRow("empty") << 0 << 16;
        QTest::newRow("one short piece") << 5 << 16;
        QTest::newRow("whole blocks") << 64 << 16;
        // 142 pieces of 7 bytes and one of 6; the sealer has to carry its place within a block
        // from one call to the next.
        QTest::newRow("pieces not on block edges") << 1000 << 7;
        // The pieces are 49152, 49152 and 1697 bytes.
        QTest::newRow("large pieces, short last") << 100001 << 49152;
    }
    void gcmSealerMatchesOneShot()
    {
        QFETCH(int, size);
        QFETCH(int, piece);
        const QByteArray key(32, 'k');
        const QByteArray nonce(12, 'n');
        QByteArray plain(size, Qt::Uninitialized);
        // 31 is odd, so the bytes repeat only after 256 positions; a piece sealed at the wrong
        // place would change the result.
        for (int i = 0; i < size; ++i)
            plain[i] = char(i * 31 + 7);
        Aes256GcmSealer sealer(key, nonce);
        QByteArray out(size, Qt::Uninitialized);
        // For size 0 the loop does not run, and finish() alone must give the tag of an empty
        // message.
        for (int at = 0; at < size; at += piece) {
            const int n = std::min(piece, size - at);
            sealer.update(QByteArrayView(plain).sliced(at, n), out.data() + at);
        }
        // update() writes as many bytes as it reads, so the buffer is already full and the tag
        // goes behind it.
        out += sealer.finish();
        QCOMPARE(out, aes256GcmSeal(key, nonce, plain));
        QCOMPARE(aes256GcmOpen(key, nonce, out), plain);
        // The same sealer, begun again under another nonce, seals the next message afresh: no
        // state of the first one carries over.
        const QByteArray nextNonce(12, 'm');
        sealer.start(nextNonce);
        QByteArray next(size, Qt::Uninitialized);
        sealer.update(plain, next.data());
        next += sealer.finish();
        QCOMPARE(next, aes256GcmSeal(key, nextNonce, plain));
        // The key's length is checked in the constructor, before any text is taken.
        QVERIFY_THROWS_EXCEPTION(CryptoError, Aes256GcmSealer(key.left(16), nonce));
    }

    void constantTimeCompare()
    {
        QVERIFY(constantTimeEquals("abc", "abc"));
        QVERIFY(!constantTimeEquals("abc", "abd"));
        // Different lengths are unequal, even when the shorter text is the beginning of the longer
        // one.
        QVERIFY(!constantTimeEquals("abc", "abcd"));
        QVERIFY(constantTimeEquals("", ""));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<int>("encType");
        QTest::addColumn<int>("ivSize");
        QTest::addColumn<int>("dataSize");
        QTest::addColumn<int>("macSize"); // -1: absent

        const QString iv = QByteArray(16, 'i').toBase64();
        const QString ct = QByteArray(32, 'c').toBase64();
        const QString mac = QByteArray(32, 'm').toBase64();
        QTest::newRow("type 2") << "2." + iv + "|" + ct + "|" + mac << true << 2 << 16 << 32 << 32;
        // A missing MAC does not stop the parser; it leaves mac empty, and whoever decrypts has to
        // decide whether that is acceptable.
        QTest::newRow("two parts") << "2." + iv + "|" + ct << true << 2 << 16 << 32 << -1;
        QTest::newRow("fourth part ignored")
            << "2." + iv + "|" + ct + "|" + mac + "|" + mac << true << 2 << 16 << 32 << 32;
        QTest::newRow("prefix 12") << "12." + iv + "|" + ct + "|" + mac << true << 12 << 16 << 32 << 32;
        // Without a dot the type is 0, and the whole text is read as the parts.
        QTest::newRow("no prefix") << iv + "|" + ct + "|" + mac << true << 0 << 16 << 32 << 32;
        // Type 4 has a single part, which goes into data; iv stays empty and mac is absent.
        QTest::newRow("type 4") << "4." + ct << true << 4 << 0 << 32 << -1;
        QTest::newRow("empty") << "" << false << 0 << 0 << 0 << 0;
        QTest::newRow("letter prefix") << "x." + iv + "|" + ct + "|" + mac << false << 0 << 0 << 0 << 0;
        QTest::newRow("no pipe") << "2." + ct << false << 0 << 0 << 0 << 0;
        // The type must take one or two characters: a dot at position 0 leaves none and one at
        // position 3 leaves three.
        QTest::newRow("dot at 0") << "." + iv + "|" + ct << false << 0 << 0 << 0 << 0;
        QTest::newRow("dot at 3") << "123." + iv + "|" + ct << false << 0 << 0 << 0 << 0;
        QTest::newRow("bad base64") << "2.%%%|" + ct + "|" + mac << false << 0 << 0 << 0 << 0;
        // A MAC that cannot be decoded fails the whole text. Treating it as absent would turn a
        // damaged value into one without a MAC.
        QTest::newRow("bad mac base64") << "2." + iv + "|" + ct + "|!!" << false << 0 << 0 << 0 << 0;
        QTest::newRow("type 4 bad base64") << "4.*" << false << 0 << 0 << 0 << 0;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        const auto cs = CipherString::tryParse(text);
        QCOMPARE(cs.has_value(), parses);
        // The sizes in rows that do not parse are mere fillers, and cs holds nothing to compare
        // them with.
        if (!parses)
            return;
        QFETCH(int, encType);
        QFETCH(int, ivSize);
        QFETCH(int, dataSize);
        QFETCH(int, macSize);
        QCOMPARE(cs->encType, encType);
        QCOMPARE(cs->iv.size(), ivSize);
        QCOMPARE(cs->data.size(), dataSize);
        QCOMPARE(cs->mac ? int(cs->mac->size()) : -1, macSize);
        // Only texts that hold nothing the parser drops can be expected back unchanged. A fourth
        // part is lost, and a text without a prefix reads as type 0, so both are left out; "type
        // 2" and "prefix 12" remain.
        if (macSize == 32 && encType != 0 && text.count(u'|') == 2)
            QCOMPARE(cs->toString(), text);
    }

    void strictBase64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("one byte") << "QQ==" << true;
        QTest::newRow("two bytes") << "QUI=" << true;
        QTest::newRow("three bytes") << "QUJD" << true;
        QTest::newRow("all symbols") << "+/09azAZ" << true;
        QTest::newRow("long") << QString::fromLatin1(QByteArray(1000, '\xa5').toBase64()) << true;
        QTest::newRow("missing padding") << "QQ" << false;
        // A single symbol carries 6 bits, too few for a byte, so three pads are never valid.
        QTest::newRow("three pads") << "Q===" << false;
        QTest::newRow("pad inside") << "QQ==QUJD" << false;
        QTest::newRow("url alphabet") << "-_09" << false;
        QTest::newRow("space") << "QU JD" << false;
        // Four characters, so the length is right and only the character itself can be the reason
        // for refusal.
        QTest::newRow("non-ascii") << QString::fromUtf8("QUJ\u00c4") << false;
    }
    void strictBase64()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto decoded = decodeStrictBase64(QStringView(text));
        QCOMPARE(decoded.has_value(), valid);
        // Compared for valid rows only: by default QByteArray::fromBase64 skips characters it does
        // not know, so it cannot tell which texts are wrong.
        if (valid)
            QCOMPARE(*decoded, QByteArray::fromBase64(text.toLatin1()));
    }

    void writeFormat()
    {
        // 16, 16 and 32 bytes of different values make the order visible: IV, ciphertext and MAC,
        // as 24, 24 and 44 characters of Base64 behind "2.".
        const QString text = CipherString::writeAesCbcHmac(QByteArray(16, 1), QByteArray(16, 2), QByteArray(32, 3));
        QCOMPARE(text, QStringLiteral("2.AQEBAQEBAQEBAQEBAQEBAQ==|AgICAgICAgICAgICAgICAg==|"
                                      "AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM="));
        QCOMPARE(CipherString::tryParse(text)->toString(), text);
    }
};

OLVARIN_TEST_GUILESS(TestCryptoPrimitives)
#include "tst_crypto_primitives.moc"
