#pragma once

#include "core/crypto/cipher_string.h"
#include "core/crypto/crypto_primitives.h"
#include "foundation/state/provider.h"
#include "foundation/worker/worker_runner.h"
#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

// Copies of the unlocked keys, handed to worker threads; they belong to the receiver.
struct VaultDecryptKeys
{
    QHash<QString, SecureBytes> orgKeys;
    SecureBytes vaultEncKey;
    SecureBytes vaultMacKey;
};

// One organisation membership as the profile lists it; encryptedKey is a type-4 cipher string
// (the empty text when the membership carries none).
struct OrganizationKeyInput
{
    QString encryptedKey;
    QString id;
};

// Holds the key hierarchy of the unlocked server vault and does every cipher-string
// encryption and decryption with it. UI thread only; workers get exportDecryptKeys() copies.
//
// States: empty -> master key only (setMasterKey) -> unlocked (unlockVault) -> unlocked with
// organisations (setupOrgKeys). Only setMasterKey and clearKeys remove keys.
class VaultCryptoService
{
public:
    // File encryption runs on `runner`; without one it runs on the calling thread.
    explicit VaultCryptoService(WorkerRunner *runner = nullptr) : m_runner(runner) {}
    VaultCryptoService(const VaultCryptoService &) = delete;
    VaultCryptoService &operator=(const VaultCryptoService &) = delete;

    void setMasterKey(const SecureBytes &masterKey);
    // Throws StateError "Master key not set", CodedException "Invalid profile key CipherString",
    // CodedException "HMAC verification failed", StateError "Vault key too short: N bytes".
    // Earlier user keys stay in place on any failure.
    QCoro::Task<void> unlockVault(QString protectedUserKey);
    QCoro::Task<bool> verifyMasterKey(SecureBytes masterKey, QString protectedUserKey);
    QCoro::Task<void> setupOrgKeys(std::optional<QString> encryptedPrivateKey,
                                   QList<OrganizationKeyInput> organizations);

    QCoro::Task<std::optional<QString>> decryptString(std::optional<QString> text);
    QCoro::Task<std::optional<QByteArray>> decryptBytes(QString text);
    QCoro::Task<std::optional<QString>> decryptWithOrgKey(std::optional<QString> text, QString organizationId);
    QCoro::Task<QString> encryptString(QString plain);
    // Values of an organisation's items; StateError "Organization key not available" when the
    // key is not held, so nothing of such an item is ever encrypted under the user key.
    QCoro::Task<QString> encryptStringWithOrgKey(QString plain, QString organizationId);

    // Items that carry a key of their own: the 64-byte key, under the user key or, for an
    // organisation item, under that organisation's key. Absent when it does not decrypt to 64
    // bytes or the organisation key is not held; StateError "Vault not unlocked" for a personal
    // item while the user keys are not held.
    std::optional<SecureBytes> decryptItemKey(const QString &protectedKey,
                                              const std::optional<QString> &organizationId) const;
    // Values under an item key; absent without a key, as for any value that does not decrypt.
    QCoro::Task<std::optional<QString>> decryptWithItemKey(std::optional<QString> text,
                                                           std::optional<SecureBytes> itemKey);
    QCoro::Task<std::optional<QByteArray>> decryptBytesWithItemKey(QString text, std::optional<SecureBytes> itemKey);
    QCoro::Task<QString> encryptWithItemKey(QByteArray plain, SecureBytes itemKey);

    std::optional<VaultDecryptKeys> exportDecryptKeys() const;
    void clearKeys();
    // Grows with every clearKeys: keys derived for an older count belong to a session that a lock
    // or sign-out has ended meanwhile, and are not installed.
    quint64 session() const { return m_session; }
    bool hasMasterKey() const { return m_masterKey.has_value(); }
    bool isUnlocked() const { return m_encKey.has_value() && m_macKey.has_value(); }
    // Any key at all: master, user, private or organisation key.
    bool holdsAnyKey() const
    {
        return m_masterKey || m_encKey || m_macKey || !m_rsaPrivateKey.isNull() || !m_orgKeys.isEmpty();
    }
    bool hasOrgKey(const QString &organizationId) const { return m_orgKeys.contains(organizationId); }

    // Attachments and key wrapping.
    QByteArray generateAttachmentKey() const;
    QCoro::Task<QString> encryptAttachmentKey(QByteArray key);
    QCoro::Task<QString> encryptAttachmentKeyWithOrgKey(QByteArray key, QString organizationId);
    QCoro::Task<std::optional<QByteArray>> decryptAttachmentKey(QString text);
    QCoro::Task<std::optional<QByteArray>> decryptAttachmentKeyWithOrg(QString text, QString organizationId);
    // Run on a worker thread: files can be large.
    QCoro::Task<QByteArray> encryptFileBytes(QByteArray file, QByteArray key);
    QCoro::Task<QByteArray> decryptFileBytes(QByteArray encrypted, QByteArray key);
    // Base64 of RSA-OAEP-SHA1(encKey || macKey) under a DER SubjectPublicKeyInfo; no prefix.
    QString wrapVaultKeyWithPublicKey(const QByteArray &publicKeySpkiDer) const;

private:
    struct KeyPair
    {
        SecureBytes enc;
        SecureBytes mac;
    };
    static KeyPair stretch(const SecureBytes &masterKey);
    static SecureBytes decryptUserKey(const SecureBytes &masterKey, const QString &protectedUserKey);
    static QByteArray aesCbcDecrypt(const CipherString &cs, QByteArrayView encKey, QByteArrayView macKey);
    static QString encryptWith(QByteArrayView plain, QByteArrayView encKey, QByteArrayView macKey);
    std::optional<QByteArray> decryptWithUserKeys(const QString &text, const char *operation) const;
    // A failure goes to the log under `operation`, naming the organisation if asked to.
    std::optional<QByteArray> decryptWithOrg(const QString &text, const QString &organizationId, const char *operation,
                                             bool logNamesOrganization) const;
    const SecureBytes &orgKeyOrThrow(const QString &organizationId) const;
    void requireUnlocked() const;
    void dropAll();

    std::optional<SecureBytes> m_masterKey;
    std::optional<SecureBytes> m_encKey;
    std::optional<SecureBytes> m_macKey;
    RsaKey m_rsaPrivateKey;
    QHash<QString, SecureBytes> m_orgKeys;
    WorkerRunner *m_runner = nullptr;
    quint64 m_session = 0;
};

inline const Provider<VaultCryptoService> vaultCryptoServiceProvider{
    [](Ref &ref) -> std::shared_ptr<VaultCryptoService> {
        auto service = std::make_shared<VaultCryptoService>(&ref.read(workerRunnerProvider));
        ref.onDispose([weak = std::weak_ptr<VaultCryptoService>(service)] {
            if (const auto alive = weak.lock())
                alive->clearKeys();
        });
        return service;
    }};
