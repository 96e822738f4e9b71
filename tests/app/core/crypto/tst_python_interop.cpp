/*
 * Encrypts strings, an attachment with its key, and the user key through the C++ vault service,
 * then has a Python script decrypt the results and compares them with the inputs. One JSON object
 * carries both the ciphertexts and the raw keys, so the script can decrypt without any help from
 * the C++ side. It travels through a temporary file, and the answer comes back as JSON on standard
 * output. The test skips instead of failing when python3 or its cryptography module is absent.
 */
#include "core/crypto/vault_crypto_service.h"

#include "support/await_task.h"
#include "crypto_test_vectors.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// pyca/cryptography decrypts what our code encrypts.
class TestPythonInterop : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pythonDecryptsOurOutput()
    {
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            QSKIP("python3 is not installed");

        // No setupOrgKeys call follows, so the service must come back already holding the key of
        // org-a.
        const auto vault = unlockedVectorService(true);
        VaultCryptoService &service = *vault;
        // Block-padding edges: the empty string encrypts as one block of pure padding, and 33
        // bytes spill into a third block, giving 48.
        const QStringList plains = {QString(), "hello", QString::fromUtf8("Grüße ✓ 🔐"), QString(33, u'z')};
        QJsonArray strings, orgStrings;
        for (const QString &plain : plains) {
            strings.append(awaitTask(service.encryptString(plain)));
            orgStrings.append(awaitTask(service.encryptStringWithOrgKey(plain, "org-a")));
        }
        const QByteArray attachmentKey = service.generateAttachmentKey();
        const QByteArray attachment = randomBytes(1000) + "end";
        QJsonObject given{
            {"userKey", cryptoVectors()["userKey"]},
            {"orgKey", cryptoVectors()["orgKeys"][0][QLatin1String("key")]},
            {"rsaPrivateKeyPkcs8", cryptoVectors()["rsaPrivateKeyPkcs8"]},
            {"strings", strings},
            {"orgStrings", orgStrings},
            {"attachmentKey", QString::fromLatin1(attachmentKey.toBase64())},
            {"encryptedAttachmentKey", awaitTask(service.encryptAttachmentKey(attachmentKey))},
            {"attachmentFile",
             QString::fromLatin1(awaitTask(service.encryptFileBytes(attachment, attachmentKey)).toBase64())},
            {"wrappedUserKey", service.wrapVaultKeyWithPublicKey(vectorBytes(cryptoVectors()["rsaPublicKeySpki"]))},
        };
        QTemporaryFile input;
        QVERIFY(input.open());
        input.write(QJsonDocument(given).toJson());
        // The child opens the file by name, so buffered bytes must reach it before the process
        // starts.
        input.flush();

        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(python,
                      {QStringLiteral(OLVARIN_TEST_DATA_DIR "/crypto/decrypt_cpp_output.py"), input.fileName()});
        QVERIFY(process.waitForFinished(60000));
        // Exit code 3 has to be tested before the general check below, which would report it as a
        // failure.
        if (process.exitCode() == 3)
            QSKIP("python3 has no cryptography module");
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 process.readAllStandardError().constData());
        const QJsonObject out = QJsonDocument::fromJson(process.readAllStandardOutput()).object();

        QCOMPARE(out["strings"].toVariant().toStringList(), plains);
        QCOMPARE(out["orgStrings"].toVariant().toStringList(), plains);
        QCOMPARE(vectorBytes(out["attachmentKey"]), attachmentKey);
        QCOMPARE(vectorBytes(out["attachment"]), attachment);
        QCOMPARE(vectorBytes(out["wrappedUserKey"]), vectorBytes(cryptoVectors()["userKey"]));
    }
};

OLVARIN_TEST_GUILESS(TestPythonInterop)
#include "tst_python_interop.moc"
