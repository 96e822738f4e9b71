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
};

OLVARIN_TEST_APPLESS(TestDbCryptoService)
#include "tst_db_crypto_service.moc"
