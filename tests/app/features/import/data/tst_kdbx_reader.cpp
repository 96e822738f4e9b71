/*
 * Checks reading KeePass databases from the encrypted file down to the XML inside. Fixture files
 * of versions 3.1 and 4 are opened through KdbxReader and compared entry by entry, then damaged,
 * cut or opened with a wrong password to see which error code comes back. The XML parser and the
 * unpacking step are also called directly with input built here, to reach cases that the fixtures
 * don't isolate. Failures arrive as a PlatformError, which failureCode turns into its code.
 */
#include "core/crypto/stream_ciphers.h"
#include "features/import/data/keepass/kdbx_payload.h"
#include "features/import/data/keepass/kdbx_reader.h"
#include "features/import/data/keepass/kdbx_xml.h"
#include "platform/platform_error.h"
#include "support/deflated_bytes.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QtTest>

#include <zlib.h>

namespace {

// The ä is there on purpose: the key comes from the bytes of the password, so a wrong text
// encoding would fail to open the fixtures.
const QString kFixturePassword = QStringLiteral("fixture-Pässword 1");

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/keepass/") + name);
    // Stops the run at once. An empty array returned from here would be refused as "not a
    // database" and hide the real cause.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The code of the reader's failure, or "" when it opened.
QString failureCode(const std::function<void()> &open)
{
    try {
        open();
    } catch (const PlatformError &error) {
        return error.code();
    }
    return QString();
}

// Pairs an entry with the name of the group that directly holds it, so that a flat list still
// shows where it was found.
struct Row
{
    QString group;
    KeePassEntry entry;
};

void flatten(const KeePassGroup &group, QList<Row> &rows)
{
    // Child groups come before a group's own entries, so the entries of the root end up last. The
    // fixture checks rely on this order when they index the rows.
    for (const KeePassGroup &child : group.groups)
        flatten(child, rows);
    for (const KeePassEntry &entry : group.entries)
        rows.append({group.name, entry});
}

QByteArray gzip(const QByteArray &data)
{
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own;
    // MAX_WBITS asks for the largest window.
    return deflatedBytes(data, 16 + MAX_WBITS, Z_DEFAULT_COMPRESSION);
}

} // namespace

class TestKdbxReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("3.1 AES-KDF AES gzip") << "kdbx3_aeskdf_aes.kdbx";
        QTest::newRow("3.1 AES-KDF AES plain") << "kdbx3_aeskdf_aes_plain.kdbx";
        QTest::newRow("4 Argon2d AES gzip") << "kdbx4_argon2d_aes.kdbx";
        QTest::newRow("4 Argon2id ChaCha20 gzip") << "kdbx4_argon2id_chacha20.kdbx";
        QTest::newRow("4 AES-KDF ChaCha20 plain") << "kdbx4_aeskdf_chacha20_plain.kdbx";
    }

    // Files written by an independent implementation (tests/data/keepass/make_fixtures.js).
    void fixtures()
    {
        QFETCH(QString, file);
        const KeePassDatabase db = KdbxReader().open(fixture(file), kFixturePassword);
        QCOMPARE(db.root.name, QStringLiteral("Fixture"));
        QList<Row> rows;
        flatten(db.root, rows);
        QCOMPARE(rows.size(), 6);

        // The writer keeps its recycle bin as the first group of the root.
        const QStringList groups{"Recycle Bin", "Tiefe Gruppe", "Internet", "Internet", "Email", "Fixture"};
        // The position in the list identifies an entry here, so a change to flatten() or to the
        // fixture's groups shifts the indices used further down.
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].group, groups[i]);
            QCOMPARE(rows[i].entry.uuid.size(), 16);
            QVERIFY(rows[i].entry.lastModified.has_value());
        }
        // The reader returns entries of the recycle bin like others; leaving them out is up to its
        // caller.
        QCOMPARE(rows[0].entry.string("Password"), QStringLiteral("trash-pw"));
        const KeePassEntry &nested = rows[1].entry;
        QCOMPARE(nested.string("Title"), QStringLiteral("Nested mail"));
        QCOMPARE(nested.string("Notes"), QStringLiteral("Second line\nand more"));
        QCOMPARE(*nested.lastModified, QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));

        const KeePassEntry &bank = rows[2].entry;
        QCOMPARE(bank.string("Title"), QStringLiteral("Bank – Zürich"));
        QCOMPARE(bank.string("UserName"), QStringLiteral("jörg"));
        QCOMPARE(bank.string("Password"), QStringLiteral("pässwörd€✓"));
        QCOMPARE(bank.string("URL"), QStringLiteral("https://bank.example.ch/login"));
        // nullopt means that the entry has no such field. The entry at index 4 below has its title
        // and URL present but empty, and the reader keeps the two cases apart.
        QCOMPARE(bank.string("Notes"), std::nullopt);

        const KeePassEntry &untitled = rows[3].entry;
        QCOMPARE(untitled.string("Title"), std::nullopt);
        QCOMPARE(untitled.string("Password"), QStringLiteral("no-title-pw"));

        const KeePassEntry &empty = rows[4].entry;
        QCOMPARE(empty.string("Title"), QString());
        QCOMPARE(empty.string("URL"), QString());
        QCOMPARE(empty.string("Password"), QStringLiteral("empty-title"));

        const KeePassEntry &root = rows[5].entry;
        QCOMPARE(root.string("Title"), QStringLiteral("日本語のエントリ"));
        // These characters must be escaped in XML, so the comparison shows that the parser undoes
        // the escapes.
        QCOMPARE(root.string("Password"), QStringLiteral("root<&>\"pw"));
        QCOMPARE(root.string("Notes"), QStringLiteral("Notiz: Grüße"));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        const QByteArray v3 = fixture("kdbx3_aeskdf_aes.kdbx");
        const QByteArray v4 = fixture("kdbx4_argon2d_aes.kdbx");
        const QByteArray v4chacha = fixture("kdbx4_argon2id_chacha20.kdbx");
        QTest::newRow("3.1 wrong password") << v3 << "fixture-Password 1"
                                            << "keepass_wrong_password";
        QTest::newRow("4 wrong password") << v4 << ""
                                          << "keepass_wrong_password";
        QTest::newRow("4 ChaCha20 wrong password") << v4chacha << "x"
                                                   << "keepass_wrong_password";
        QTest::newRow("empty file") << QByteArray() << kFixturePassword << "keepass_not_a_database";
        QTest::newRow("CSV file") << QByteArray("name,url\nx,y\n") << kFixturePassword << "keepass_not_a_database";
        // The copies made from v3 and v4 detach on their first write, so the originals stay intact
        // for the rows below.
        QByteArray kdb1 = v3;
        kdb1[4] = char(0x65); // the signature of the old KDB 1.x format
        QTest::newRow("KDB 1.x") << kdb1 << kFixturePassword << "keepass_not_a_database";
        QByteArray v2 = v3;
        // Two signatures of four bytes each and the minor version, two bytes, come first, so byte
        // 10 is the low byte of the major version.
        v2[10] = char(2);
        QTest::newRow("version 2") << v2 << kFixturePassword << "keepass_unsupported";
        QByteArray twofish = v4;
        twofish[15] = char(twofish[15] ^ 0x55); // inside the cipher id
        QTest::newRow("4 header changed") << twofish << kFixturePassword << "keepass_corrupt";
        QTest::newRow("3.1 cut in the header") << v3.first(60) << kFixturePassword << "keepass_corrupt";
        // Version 3.1 has no keyed check over the encrypted bytes, so a failed decryption can't be
        // told from a wrong password. The 40 bytes cut off are also not a whole number of 16-byte
        // AES blocks.
        QTest::newRow("3.1 cut in the content")
            << v3.first(v3.size() - 40) << kFixturePassword << "keepass_wrong_password";
        // Version 4 authenticates its header with the key, so the password is known to be right
        // before the content is read, and damage there can be named as such.
        QTest::newRow("4 cut in the content") << v4.first(v4.size() - 40) << kFixturePassword << "keepass_corrupt";
        QByteArray flipped = v4;
        // One changed bit is enough, because version 4 stores a keyed hash for each block of
        // content.
        flipped[flipped.size() - 100] = char(flipped[flipped.size() - 100] ^ 1);
        QTest::newRow("4 content changed") << flipped << kFixturePassword << "keepass_corrupt";
    }

    void refusals()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QCOMPARE(failureCode([&] { KdbxReader().open(file, password); }), code);
    }

    void keyDerivationBounds()
    {
        // The cost of key derivation is written in the file, and the derivation has to run before
        // the password can be checked. A limit is therefore the only thing that keeps a file from
        // asking for endless work.
        KdbxLimits fewRounds;
        fewRounds.maxAesRounds = 5999;
        QCOMPARE(failureCode([&] { KdbxReader(fewRounds).open(fixture("kdbx3_aeskdf_aes.kdbx"), kFixturePassword); }),
                 QStringLiteral("keepass_kdf_out_of_range"));
        // The same bound has to hold for version 4, where the rounds are stored in a different
        // part of the header.
        QCOMPARE(failureCode([&] {
                     KdbxReader(fewRounds).open(fixture("kdbx4_aeskdf_chacha20_plain.kdbx"), kFixturePassword);
                 }),
                 QStringLiteral("keepass_kdf_out_of_range"));
        KdbxLimits littleMemory;
        // The right password is given, so the refusal comes from the limit alone; the fixture asks
        // for more than 512 KiB.
        littleMemory.maxArgon2MemoryKiB = 512;
        QCOMPARE(
            failureCode([&] { KdbxReader(littleMemory).open(fixture("kdbx4_argon2d_aes.kdbx"), kFixturePassword); }),
            QStringLiteral("keepass_kdf_out_of_range"));
        KdbxLimits littleWork;
        // Work is limited apart from memory, since modest memory with many passes can take just as
        // long.
        littleWork.maxArgon2Work = 1024;
        QCOMPARE(failureCode(
                     [&] { KdbxReader(littleWork).open(fixture("kdbx4_argon2id_chacha20.kdbx"), kFixturePassword); }),
                 QStringLiteral("keepass_kdf_out_of_range"));
    }

    // Protected values are drawn from one key stream in document order, those of history
    // states and meta data included: skipping one would garble every later value.
    void protectedValuesFollowDocumentOrder()
    {
        const QByteArray key(32, 'k');
        const QByteArray nonce(12, 'n');
        ChaCha20Stream writer(key, nonce);
        // Each call moves the writer's stream on, so the four calls below must be made in the
        // order in which the values stand in the XML.
        auto hide = [&](const QString &value) { return QString::fromLatin1(writer.apply(value.toUtf8()).toBase64()); };
        // The stream is used up by bytes of UTF-8: "meta secret" takes bytes 0 to 10, "old
        // password" 11 to 22, "current ✓" 23 to 33 and "nested" 34 to 39. A reader that passed
        // over the history value would decode the current password from byte 11.
        const QString meta = hide("meta secret");
        const QString old = hide("old password");
        const QString current = hide("current ✓");
        const QString nested = hide("nested");
        const QString xml =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><KeePassFile><Meta><CustomData><Item><Key>k</Key>"
                "<Value Protected=\"True\">%1</Value></Item></CustomData></Meta><Root><Group><Name>Top</Name>"
                "<Entry><UUID>AAECAwQFBgcICQoLDA0ODw==</UUID><Times><LastModificationTime>gF6f3Q4AAAA=</LastModificationTime></Times>"
                "<History><Entry><String><Key>Password</Key><Value Protected=\"True\">%2</Value></String></Entry></History>"
                "<String><Key>Password</Key><Value Protected=\"True\">%3</Value></String><String><Key>Title</Key></String></Entry>"
                "<Group><Name>Sub</Name><Entry><String><Key>Password</Key><Value Protected=\"True\">%4</Value></String></Entry></Group>"
                "</Group><DeletedObjects/></Root></KeePassFile>")
                .arg(meta, old, current, nested);
        // A second stream with the same key and nonce starts at byte 0 again, while the writer has
        // already moved on by 40 bytes.
        ChaCha20Stream reader(key, nonce);
        const KeePassDatabase db = parseKdbxXml(xml.toUtf8(), &reader);
        // The history state is an Entry element as well, but it must not be listed as an entry or
        // replace the current password.
        QCOMPARE(db.root.entries.size(), 1);
        const KeePassEntry &entry = db.root.entries[0];
        QCOMPARE(entry.string("Password"), QStringLiteral("current ✓"));
        // The Title string has a key but no Value element; that reads as empty, not as absent.
        QCOMPARE(entry.string("Title"), QString());
        QCOMPARE(entry.uuid, QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"));
        // KDBX 4 time: seconds since 0001-01-01 as 8 little-endian bytes.
        QCOMPARE(*entry.lastModified, QDateTime(QDate(2024, 4, 3), QTime(14, 28, 16), Qt::UTC));
        // The last value in the document proves the most: it is readable only if the three before
        // it took the right number of bytes from the stream.
        QCOMPARE(db.root.groups[0].entries[0].string("Password"), QStringLiteral("nested"));
    }

    void xmlRefusals_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("not XML") << QByteArray("\x1f\x8b garbage");
        QTest::newRow("no root group") << QByteArray("<KeePassFile><Meta/><Root/></KeePassFile>");
        QTest::newRow("unclosed") << QByteArray("<KeePassFile><Root><Group><Entry>");
        QByteArray deep = "<KeePassFile><Root>";
        for (int i = 0; i < 300; ++i)
            deep += "<Group>";
        QTest::newRow("nested too deep") << deep;
    }

    void xmlRefusals()
    {
        QFETCH(QByteArray, xml);
        // No stream is passed, because none of these documents holds a protected value.
        QCOMPARE(failureCode([&] { parseKdbxXml(xml, nullptr); }), QStringLiteral("keepass_corrupt"));
    }

    void unpackingIsBounded()
    {
        // A mebibyte of zeros packs into a tiny fraction of its size, the case in which the length
        // of the packed data says little about the result.
        const QByteArray zeros(1 << 20, '\0');
        const QByteArray packed = gzip(zeros);
        // The limit is inclusive: output of exactly 1 << 20 bytes is accepted.
        QCOMPARE(kdbxGunzip(packed, 1 << 20), zeros);
        // The same data under a limit of 4096 bytes is refused as corrupt and not returned cut
        // short.
        QCOMPARE(failureCode([&] { kdbxGunzip(packed, 4096); }), QStringLiteral("keepass_corrupt"));
        // Half of the stream stays below the size limit but has no proper end, and that is an
        // error too, not a partial result.
        QCOMPARE(failureCode([&] { kdbxGunzip(packed.first(packed.size() / 2), 1 << 20); }),
                 QStringLiteral("keepass_corrupt"));
    }
};

OLVARIN_TEST_GUILESS(TestKdbxReader)
#include "tst_kdbx_reader.moc"
