#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "features/server_vault/data/cipher_write_extras.h"
#include "features/server_vault/data/vault_decryptor.h"
#include "support/await_task.h"
#include "support/server_vault_env.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTimer>

#include <chrono>

namespace {

// The fixture's answer as the server sync hands it over: the records and what is kept beside them.
struct Answer
{
    SyncResponse response;
    QList<QByteArray> writeExtras;
};

Answer syncAnswerOf(const QJsonObject &json)
{
    Answer answer;
    QList<QJsonObject> objects;
    answer.response = SyncResponse::fromJson(json, objects);
    for (const QJsonObject &object : std::as_const(objects))
        answer.writeExtras.append(CipherWriteExtras::of(object));
    return answer;
}

// What the store awaits while the names are decrypted (the cache's writes): here a lock, or a
// failed write.
QCoro::Task<void> lockingStep(VaultDecryptor *decryptor)
{
    // After the run has begun: a task runs up to its first wait when it is made.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    decryptor->clearDecrypted();
}

QCoro::Task<void> failingStep()
{
    throw CodedException(QStringLiteral("cache_storage"));
    co_return;
}

} // namespace

class TestVaultDecryptor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    ServerVaultEnv m_env;
    std::unique_ptr<VaultDecryptor> m_decryptor;
    Answer m_answer;

    QList<VaultItemShell> shellsOf(const Answer &answer)
    {
        return await(m_decryptor->decryptShells(answer.response.ciphers, answer.writeExtras));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_env.start(m_home.filePath(QTest::currentTestFunction() + QString(QTest::currentDataTag()))));
        m_answer = syncAnswerOf(ServerVaultEnv::fixtureObject("sync_camel.json"));
        await(m_env.crypto->unlockVault(*m_answer.response.profile.key));
        QList<OrganizationKeyInput> organizations;
        for (const OrgMembershipRaw &membership : std::as_const(m_answer.response.profile.organizations))
            organizations.append({membership.key.value_or(QString()), membership.id});
        await(m_env.crypto->setupOrgKeys(m_answer.response.profile.privateKey, organizations));
        m_decryptor = std::make_unique<VaultDecryptor>(*m_env.crypto, *m_env.workers, *m_env.workers);
    }

    void cleanup()
    {
        m_decryptor.reset();
        m_env.stop();
    }

    // The shells list every record in the answer's order under the names of its full items, and
    // the records stay behind for the writes, with what an update needs beside them.
    void shellsFullItemsAndRecordsAgree()
    {
        const QList<VaultItemShell> shells = shellsOf(m_answer);
        const QList<CipherItemRaw> &records = m_answer.response.ciphers;
        QCOMPARE(shells.size(), records.size());
        for (qsizetype i = 0; i < records.size(); ++i) {
            const CipherItemRaw &raw = records.at(i);
            QCOMPARE(shells.at(i).id, raw.id);
            const std::optional<VaultItem> item = await(m_decryptor->decryptFull(raw.id));
            QVERIFY(item);
            QCOMPARE(item->name, shells.at(i).name);
            QCOMPARE(m_decryptor->listedOrganization(raw.id), raw.organizationId);
            QCOMPARE(m_decryptor->rawItems().storedItem(raw.id),
                     CipherWriteExtras::storedItem(raw, m_answer.writeExtras.at(i)));
        }
        QCOMPARE(await(m_decryptor->decryptFull("not-listed")), std::nullopt);
    }

    // A big answer's names are decrypted in slices on several threads: the shells still come in
    // the answer's order, each under its own record's name, also when only some records changed
    // since the last answer and the rest come from the cache.
    void aBigAnswerKeepsItsOrder()
    {
        const QList<VaultItemShell> small = shellsOf(m_answer);
        const qsizetype copies = 20; // thousands of records: several slices
        Answer big;
        big.response = m_answer.response;
        big.response.ciphers.clear();
        for (qsizetype copy = 0; copy < copies; ++copy) {
            for (qsizetype i = 0; i < m_answer.response.ciphers.size(); ++i) {
                CipherItemRaw raw = m_answer.response.ciphers.at(i);
                raw.id += QStringLiteral("-%1").arg(copy);
                big.response.ciphers.append(raw);
                big.writeExtras.append(m_answer.writeExtras.at(i));
            }
        }
        const auto expectOrder = [&](const QList<VaultItemShell> &shells) {
            QCOMPARE(shells.size(), big.response.ciphers.size());
            for (qsizetype i = 0; i < shells.size(); ++i) {
                QCOMPARE(shells.at(i).id, big.response.ciphers.at(i).id);
                QCOMPARE(shells.at(i).name, small.at(i % small.size()).name);
            }
        };
        expectOrder(shellsOf(big));
        for (qsizetype i = 0; i < big.response.ciphers.size(); i += 3)
            big.response.ciphers[i].revisionDate = QStringLiteral("2030-01-01T00:00:00.000Z");
        expectOrder(shellsOf(big));
    }

    // A write's result stands in the caches until the item's record changes or the write drops it;
    // a dropped item is decrypted again from its record.
    void writesChangeTheCachesTheyTouch()
    {
        const QList<VaultItemShell> shells = shellsOf(m_answer);
        const CipherItemRaw &raw = m_answer.response.ciphers.first();
        const VaultItem decrypted = *await(m_decryptor->decryptFull(raw.id));
        VaultItem saved = decrypted;
        saved.name = QStringLiteral("Saved name");
        m_decryptor->keepItem(m_decryptor->session(), saved, raw.revisionDate);
        QCOMPARE(await(m_decryptor->decryptFull(raw.id))->name, QStringLiteral("Saved name"));
        // The next answer keeps the shell it holds for an unchanged revision.
        QCOMPARE(shellsOf(m_answer).first().name, QStringLiteral("Saved name"));

        m_decryptor->dropItems({raw.id});
        QCOMPARE(await(m_decryptor->decryptFull(raw.id)), decrypted);
        QCOMPARE(shellsOf(m_answer).first().name, shells.first().name);
    }

    // A lock or a failed cache write while the names are decrypted: the run fails and the caches
    // keep the earlier answer (or nothing after a lock).
    void anAnswerNotStoredIsNotTakenIn_data()
    {
        QTest::addColumn<bool>("lock");
        QTest::addColumn<QString>("failure");
        QTest::newRow("locked") << true << "Vault locked";
        QTest::newRow("cache write failed") << false << "cache_storage";
    }
    void anAnswerNotStoredIsNotTakenIn()
    {
        QFETCH(bool, lock);
        QFETCH(QString, failure);
        shellsOf(m_answer);
        const quint64 generation = m_decryptor->rawGeneration();
        const QString kept = m_answer.response.ciphers.first().id;
        QJsonObject changed = ServerVaultEnv::fixtureObject("sync_camel.json");
        QJsonArray ciphers = changed["ciphers"].toArray();
        ciphers.removeFirst();
        changed["ciphers"] = ciphers;
        const Answer next = syncAnswerOf(changed);

        QCoro::Task<void> step = lock ? lockingStep(m_decryptor.get()) : failingStep();
        QString got;
        try {
            await(m_decryptor->decryptShells(next.response.ciphers, next.writeExtras, &step));
        } catch (const CodedException &e) {
            got = e.code();
        } catch (const std::exception &e) {
            got = QString::fromUtf8(e.what());
        }
        QCOMPARE(got, failure);
        QCOMPARE(m_decryptor->rawGeneration() == generation, !lock);
        QCOMPARE(m_decryptor->rawItems().contains(kept), !lock);
        QCOMPARE(await(m_decryptor->decryptFull(kept)).has_value(), !lock);
    }
};

OLVARIN_TEST_GUILESS(TestVaultDecryptor)
#include "tst_vault_decryptor.moc"
