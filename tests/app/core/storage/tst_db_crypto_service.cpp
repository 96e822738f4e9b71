#include "core/crypto/crypto_primitives.h"
#include "core/storage/db_crypto_service.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <QSet>
#include <QThread>

#include <memory>

namespace {

// The nonce at the front of a blob: its first 16 base64 characters are its 12 bytes.
QByteArray nonceOf(const QByteArray &blob)
{
    return blob.first(16);
}

QList<QByteArray> sealMany(const SecureBytes &key, int count)
{
    QList<QByteArray> blobs;
    for (int i = 0; i < count; ++i)
        blobs.append(DbCryptoService::sealUtf8With(key, QByteArray("row ") + QByteArray::number(i)));
    return blobs;
}

} // namespace

class TestDbCryptoService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows sealed one after another, past many draws of nonces at once and on several threads at
    // the same time: each opens to its text, and no two share a nonce under the one key.
    void sealedRowsOpenAndNeverShareANonce()
    {
        const SecureBytes key = randomKey(32);
        constexpr int kPerThread = 1000;
        QList<QList<QByteArray>> sealed(4);
        std::vector<std::unique_ptr<QThread>> threads;
        for (qsizetype t = 1; t < sealed.size(); ++t) {
            threads.emplace_back(QThread::create([&key, &sealed, t] { sealed[t] = sealMany(key, kPerThread); }));
            threads.back()->start();
        }
        sealed[0] = sealMany(key, kPerThread);
        for (const auto &thread : threads)
            QVERIFY(thread->wait());

        QSet<QByteArray> nonces;
        for (const QList<QByteArray> &blobs : std::as_const(sealed)) {
            QCOMPARE(blobs.size(), kPerThread);
            for (int i = 0; i < blobs.size(); ++i) {
                QCOMPARE(DbCryptoService::decryptWith(key, QString::fromLatin1(blobs.at(i))),
                         QStringLiteral("row %1").arg(i));
                nonces.insert(nonceOf(blobs.at(i)));
            }
        }
        QCOMPARE(nonces.size(), sealed.size() * kPerThread);
    }

    // A batch's blobs open to their texts, in order, whatever their sizes (texts longer than one
    // slice of the sealing among them), and share no nonce with each other or another batch.
    void batchSealedRowsOpenInOrder()
    {
        QList<QByteArray> texts = {"", "a", QByteArray(3 * 16 * 1024, 'x'), QByteArray(100001, 'y'),
                                   QStringLiteral("Grüße, 東京 ✓").toUtf8()};
        for (int i = 0; i < 300; ++i)
            texts.append("row " + QByteArray::number(i));
        const QList<QByteArrayView> views(texts.cbegin(), texts.cend());
        const SecureBytes key = randomKey(32);

        QSet<QByteArray> nonces;
        for (int batch = 0; batch < 2; ++batch) {
            const QList<QByteArray> blobs = DbCryptoService::sealUtf8BatchWith(key, views);
            QCOMPARE(blobs.size(), texts.size());
            for (qsizetype i = 0; i < blobs.size(); ++i) {
                QCOMPARE(DbCryptoService::decryptWith(key, QString::fromLatin1(blobs.at(i))).toUtf8(), texts.at(i));
                nonces.insert(nonceOf(blobs.at(i)));
            }
        }
        QCOMPARE(nonces.size(), 2 * texts.size());
        QVERIFY(DbCryptoService::sealUtf8BatchWith(key, {}).isEmpty());
    }
};

OLVARIN_TEST_APPLESS(TestDbCryptoService)
#include "tst_db_crypto_service.moc"
