#include "core/errors.h"
#include "features/ssh_key/data/ssh_key_generator.h"
#include "features/ssh_key/data/ssh_wire_buffer.h"

#include "core/crypto/crypto_primitives.h"
#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/bn.h>

#include <map>
#include <memory>

namespace {

// Reads what SshWireBuffer writes; a read past the end fails the test through an exception.
struct WireReader
{
    QByteArray bytes;
    qsizetype at = 0;

    quint32 uint32()
    {
        if (at + 4 > bytes.size())
            throw std::out_of_range("uint32 past the end");
        const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + at);
        at += 4;
        return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
    }
    QByteArray raw(qsizetype n)
    {
        if (n < 0 || at + n > bytes.size())
            throw std::out_of_range("bytes past the end");
        const QByteArray out = bytes.mid(at, n);
        at += n;
        return out;
    }
    QByteArray string() { return raw(qsizetype(uint32())); }
    bool atEnd() const { return at == bytes.size(); }
};

struct BnFree
{
    void operator()(BIGNUM *bn) const { BN_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn bn(const QByteArray &mpint)
{
    return Bn(BN_bin2bn(reinterpret_cast<const uchar *>(mpint.constData()), int(mpint.size()), nullptr));
}

// The container inside a private key file.
struct ParsedKeyFile
{
    QByteArray publicBlob;
    quint32 check1 = 0, check2 = 0;
    WireReader key; // the private blob, then the comment and padding
};

ParsedKeyFile parseKeyFile(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.first() != QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----"))
        throw std::runtime_error("no begin marker");
    QByteArray base64;
    for (qsizetype i = 1; i < lines.size() - 2; ++i)
        base64 += lines[i].toLatin1();
    WireReader container{QByteArray::fromBase64(base64)};
    if (container.raw(15) != QByteArray("openssh-key-v1\0", 15) || container.string() != "none"
        || container.string() != "none" || !container.string().isEmpty() || container.uint32() != 1)
        throw std::runtime_error("bad container head");
    ParsedKeyFile parsed;
    parsed.publicBlob = container.string();
    parsed.key = WireReader{container.string()};
    if (!container.atEnd())
        throw std::runtime_error("bytes after the private section");
    parsed.check1 = parsed.key.uint32();
    parsed.check2 = parsed.key.uint32();
    return parsed;
}

QString hex(const SecureBytes &bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

const QString kComment = QStringLiteral("deploy@test");

} // namespace

class TestSshKeyGenerator : public QObject
{
    Q_OBJECT

    // One key of each type for the whole run: an RSA-4096 search takes seconds.
    std::map<SshKeyType, SshKeyPair> keys;

    static void addTypes()
    {
        QTest::addColumn<SshKeyType>("type");
        QTest::addColumn<QString>("typeName");
        QTest::newRow("rsa") << SshKeyType::Rsa << "ssh-rsa";
        QTest::newRow("ed25519") << SshKeyType::Ed25519 << "ssh-ed25519";
        QTest::newRow("ecdsa") << SshKeyType::Ecdsa << "ecdsa-sha2-nistp256";
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (SshKeyType type : {SshKeyType::Rsa, SshKeyType::Ed25519, SshKeyType::Ecdsa})
            keys[type] = generateSshKeyPair(kComment, type);
    }

    void mpint_data()
    {
        QTest::addColumn<QByteArray>("magnitude");
        QTest::addColumn<QString>("wire");
        QTest::newRow("zero, no bytes") << QByteArray() << "00000000";
        QTest::newRow("zero, one byte") << QByteArray(1, '\0') << "00000000";
        QTest::newRow("0x7F") << QByteArray("\x7f") << "000000017f";
        QTest::newRow("0x80 needs a sign byte") << QByteArray("\x80") << "000000020080";
        QTest::newRow("leading zeros dropped") << QByteArray("\x00\x00\x80", 3) << "000000020080";
        QTest::newRow("0x0100") << QByteArray("\x01\x00", 2) << "000000020100";
        QTest::newRow("0xFF01") << QByteArray("\xff\x01")
                                << "00000003"
                                   "00ff01";
    }
    void mpint()
    {
        QFETCH(QByteArray, magnitude);
        QFETCH(QString, wire);
        SshWireBuffer buffer;
        buffer.writeMpint(magnitude);
        QCOMPARE(hex(buffer.bytes()), wire);
    }

    void wireBufferGrowsAndKeepsOrder()
    {
        SshWireBuffer buffer;
        buffer.writeUint32(0x01020304);
        buffer.writeString("none");
        buffer.writeString({});
        const QByteArray big(300, 'k');
        buffer.writeRaw(big);
        QCOMPARE(buffer.size(), std::size_t(4 + 8 + 4 + 300));
        QCOMPARE(buffer.bytes().toByteArray(), QByteArray::fromHex("01020304000000046e6f6e6500000000") + big);
    }

    void fixedBytes_data()
    {
        QTest::addColumn<QByteArray>("magnitude");
        QTest::addColumn<QByteArray>("fixed");
        const QByteArray full(32, '\x9c');
        QTest::newRow("31 bytes get a zero in front") << full.left(31) << QByteArray(1, '\0') + full.left(31);
        QTest::newRow("32 bytes unchanged") << full << full;
        QTest::newRow("33 bytes keep the last 32") << QByteArray(1, '\x01') + full << full;
        QTest::newRow("zero") << QByteArray() << QByteArray(32, '\0');
    }
    void fixedBytes()
    {
        QFETCH(QByteArray, magnitude);
        QFETCH(QByteArray, fixed);
        QCOMPARE(SshKeyEncoding::fixedBytes(magnitude), fixed);
    }

    void privateSectionPadding_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QByteArray>("padding");
        // The section is 4 + 4 + blob + 4 + comment bytes before padding.
        QTest::newRow("a multiple of 8 gets none") << QByteArray("abcd") << QByteArray() << QByteArray();
        QTest::newRow("5 over gets 1 2 3") << QByteArray("a") << QByteArray() << QByteArray("\x01\x02\x03");
        QTest::newRow("4 over gets 1 to 4") << QByteArray() << QByteArray() << QByteArray("\x01\x02\x03\x04");
        QTest::newRow("1 over gets 1 to 7")
            << QByteArray("abcd") << QByteArray("x") << QByteArray("\x01\x02\x03\x04\x05\x06\x07");
    }
    void privateSectionPadding()
    {
        QFETCH(QByteArray, blob);
        QFETCH(QByteArray, comment);
        QFETCH(QByteArray, padding);
        const QByteArray section = SshKeyEncoding::privateSection(0xA1B2C3D4, blob, comment).toByteArray();
        QCOMPARE(section.size() % 8, 0);
        WireReader r{section};
        QCOMPARE(r.uint32(), 0xA1B2C3D4u);
        QCOMPARE(r.uint32(), 0xA1B2C3D4u);
        QCOMPARE(r.raw(blob.size()), blob);
        QCOMPARE(r.string(), comment);
        QCOMPARE(r.raw(section.size() - r.at), padding);
    }

    void emptyCommentLeavesNoTrailingField()
    {
        const SshKeyPair pair = generateSshKeyPair(QString(), SshKeyType::Ed25519);
        QCOMPARE(pair.publicKey.split(QLatin1Char(' ')).size(), 2);
        QVERIFY(!pair.publicKey.endsWith(QLatin1Char(' ')));
        ParsedKeyFile file = parseKeyFile(pair.privateKey);
        file.key.string(); // type
        file.key.string(); // public key
        file.key.string(); // private key
        QCOMPARE(file.key.raw(4), QByteArray(4, '\0'));
    }

    void commentOutsideAsciiFails()
    {
        QVERIFY_THROWS_EXCEPTION(CodedException,
                                 generateSshKeyPair(QStringLiteral("Caffè server"), SshKeyType::Ed25519));
        const SshKeyPair pair = generateSshKeyPair(QStringLiteral("Caffe server"), SshKeyType::Ed25519);
        QVERIFY(pair.publicKey.endsWith(QStringLiteral(" Caffe server")));
    }

    void checkValuesMatchWithinAFileAndDifferBetweenFiles()
    {
        const ParsedKeyFile a = parseKeyFile(keys[SshKeyType::Ed25519].privateKey);
        const ParsedKeyFile b = parseKeyFile(generateSshKeyPair(kComment, SshKeyType::Ed25519).privateKey);
        QCOMPARE(a.check1, a.check2);
        QCOMPARE(b.check1, b.check2);
        QVERIFY(a.check1 != b.check1);
    }

    void keyFileAndLinesAreWellFormed_data() { addTypes(); }
    void keyFileAndLinesAreWellFormed()
    {
        QFETCH(SshKeyType, type);
        QFETCH(QString, typeName);
        const SshKeyPair &pair = keys[type];

        const QStringList fields = pair.publicKey.split(QLatin1Char(' '));
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0], typeName);
        QCOMPARE(fields[2], kComment);
        const QByteArray publicBlob = QByteArray::fromBase64(fields[1].toLatin1());
        QCOMPARE(QString::fromLatin1(publicBlob.toBase64()), fields[1]);

        QVERIFY(pair.fingerprint.startsWith(QStringLiteral("SHA256:")));
        QCOMPARE(pair.fingerprint.size(), 7 + 43);
        QVERIFY(!pair.fingerprint.contains(QLatin1Char('=')));
        QCOMPARE(pair.fingerprint.mid(7).toLatin1(), sha256(publicBlob).toBase64(QByteArray::OmitTrailingEquals));

        QVERIFY(pair.privateKey.endsWith(QStringLiteral("\n-----END OPENSSH PRIVATE KEY-----\n")));
        const QStringList lines = pair.privateKey.split(QLatin1Char('\n'));
        // Begin marker, base64 lines, end marker, and the empty rest after the final line feed.
        QVERIFY(lines.size() >= 5);
        for (qsizetype i = 1; i < lines.size() - 3; ++i)
            QCOMPARE(lines[i].size(), 70);
        QVERIFY(lines[lines.size() - 3].size() <= 70);
        QVERIFY(lines.last().isEmpty());

        ParsedKeyFile file = parseKeyFile(pair.privateKey);
        QCOMPARE(file.publicBlob, publicBlob);
        WireReader pub{publicBlob};
        QCOMPARE(pub.string(), typeName.toLatin1());
        QCOMPARE(file.key.string(), typeName.toLatin1());
        switch (type) {
        case SshKeyType::Rsa: {
            const QByteArray e = pub.string(), n = pub.string();
            QVERIFY(pub.atEnd());
            QCOMPARE(e.toHex(), QByteArray("010001"));
            // 4096 bits: the top bit set, so the mpint carries a zero in front.
            QCOMPARE(n.size(), 513);
            QCOMPARE(n[0], '\0');
            QVERIFY(uchar(n[1]) & 0x80);
            QCOMPARE(file.key.string(), n);
            QCOMPARE(file.key.string(), e);
            const QByteArray d = file.key.string(), iqmp = file.key.string(), p = file.key.string(),
                             q = file.key.string();
            std::unique_ptr<BN_CTX, void (*)(BN_CTX *)> ctx(BN_CTX_new(), BN_CTX_free);
            Bn product(BN_new()), check(BN_new());
            QVERIFY(BN_mul(product.get(), bn(p).get(), bn(q).get(), ctx.get()));
            QCOMPARE(BN_cmp(product.get(), bn(n).get()), 0);
            QVERIFY(BN_cmp(bn(p).get(), bn(q).get()) > 0);
            QVERIFY(BN_mod_mul(check.get(), bn(iqmp).get(), bn(q).get(), bn(p).get(), ctx.get()));
            QVERIFY(BN_is_one(check.get()));
            // e·d ≡ 1 modulo p−1 is what signing relies on.
            Bn pMinus1(BN_dup(bn(p).get()));
            BN_sub_word(pMinus1.get(), 1);
            QVERIFY(BN_mod_mul(check.get(), bn(e).get(), bn(d).get(), pMinus1.get(), ctx.get()));
            QVERIFY(BN_is_one(check.get()));
            break;
        }
        case SshKeyType::Ed25519: {
            const QByteArray publicKey = pub.string();
            QVERIFY(pub.atEnd());
            QCOMPARE(publicKey.size(), 32);
            QCOMPARE(file.key.string(), publicKey);
            const QByteArray secret = file.key.string();
            QCOMPARE(secret.size(), 64);
            QCOMPARE(secret.mid(32), publicKey);
            break;
        }
        case SshKeyType::Ecdsa: {
            QCOMPARE(pub.string(), QByteArray("nistp256"));
            const QByteArray q = pub.string();
            QVERIFY(pub.atEnd());
            QCOMPARE(q.size(), 65);
            QCOMPARE(q[0], '\x04');
            QCOMPARE(file.key.string(), QByteArray("nistp256"));
            QCOMPARE(file.key.string(), q);
            const QByteArray d = file.key.string();
            QVERIFY(d.size() >= 1 && d.size() <= 33);
            break;
        }
        }
        QCOMPARE(file.key.string(), kComment.toLatin1());
        const QByteArray padding = file.key.raw(file.key.bytes.size() - file.key.at);
        QVERIFY(padding.size() < 8);
        for (qsizetype i = 0; i < padding.size(); ++i)
            QCOMPARE(int(padding[i]), int(i + 1));
        QCOMPARE(file.key.bytes.size() % 8, 0);
    }

    // OpenSSH itself reads our private key files and fingerprints our public lines alike.
    void openSshAgrees_data() { addTypes(); }
    void openSshAgrees()
    {
        QFETCH(SshKeyType, type);
        const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
        if (keygen.isEmpty())
            QSKIP("ssh-keygen is not installed");
        const SshKeyPair &pair = keys[type];
        QTemporaryDir dir;
        const QString privatePath = dir.filePath(QStringLiteral("id_test"));
        QFile privateFile(privatePath);
        QVERIFY(privateFile.open(QIODevice::WriteOnly));
        privateFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        privateFile.write(pair.privateKey.toLatin1());
        privateFile.close();
        QFile publicFile(dir.filePath(QStringLiteral("id_test.pub")));
        QVERIFY(publicFile.open(QIODevice::WriteOnly));
        publicFile.write(pair.publicKey.toLatin1() + '\n');
        publicFile.close();

        const auto run = [&](const QStringList &args) {
            QProcess p;
            p.start(keygen, args);
            p.closeWriteChannel();
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                return QString(QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardError()));
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
        QCOMPARE(run({QStringLiteral("-y"), QStringLiteral("-f"), privatePath}), pair.publicKey);
        const QStringList listed = run({QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"),
                                        QStringLiteral("-f"), publicFile.fileName()})
                                       .split(QLatin1Char(' '));
        QVERIFY2(listed.size() >= 2, qPrintable(listed.join(QLatin1Char(' '))));
        QCOMPARE(listed[1], pair.fingerprint);
        // The comment comes back from the private key file as well.
        const QStringList fromPrivate = run({QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"),
                                             QStringLiteral("-f"), privatePath})
                                            .split(QLatin1Char(' '));
        QVERIFY(fromPrivate.size() >= 3);
        QCOMPARE(fromPrivate[1], pair.fingerprint);
        QCOMPARE(fromPrivate[2], kComment);
    }

    void generationRunsOnTheWorker()
    {
        CountingWorkerRunner worker;
        SshKeyGenerator generator(worker);
        const SshKeyPair pair = awaitTask(generator.generate(kComment, SshKeyType::Ecdsa));
        QCOMPARE(worker.runs(), 1);
        QVERIFY(pair.publicKey.startsWith(QStringLiteral("ecdsa-sha2-nistp256 ")));
        // A failure comes back to the caller from the worker.
        QVERIFY_THROWS_EXCEPTION(CodedException,
                                 awaitTask(generator.generate(QStringLiteral("né"), SshKeyType::Ecdsa)));
    }
};

OLVARIN_TEST_GUILESS(TestSshKeyGenerator)
#include "tst_ssh_key_generator.moc"
