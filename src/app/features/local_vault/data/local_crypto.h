#pragma once

#include "core/errors.h"
#include "foundation/state/provider.h"
#include "foundation/worker/worker_runner.h"
#include "platform/memory/secure_bytes.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// Key-derivation cost of a local vault. The defaults are what every new vault uses; a vault
// file records the values it was made with so it can be opened with its password alone.
struct LocalKdfParams
{
    int iterations = 3;
    int memoryKib = 65536;
    int parallelism = 4;

    bool operator==(const LocalKdfParams &) const = default;
};

// The two record keys, copied out of the key holder for work on another thread.
struct LocalRecordKeys
{
    SecureBytes encryptionKey;
    SecureBytes macKey;
};

// A record or salt text that does not have the expected shape.
class LocalFormatError : public FormatError
{
public:
    using FormatError::FormatError;
};

// Holds the local vault's encryption and MAC keys while it is unlocked and seals and opens
// its records: base64(IV) "|" base64(AES-256-CBC ciphertext) "|" base64(HMAC-SHA256(IV || ct)).
class LocalCrypto
{
public:
    // Key derivation runs on `runner`, by default on Qt's thread pool.
    explicit LocalCrypto(std::shared_ptr<WorkerRunner> runner = {});
    ~LocalCrypto() { clearKeys(); }
    LocalCrypto(const LocalCrypto &) = delete;
    LocalCrypto &operator=(const LocalCrypto &) = delete;

    // Argon2id on a worker thread; the held keys change only when the derivation succeeded.
    QCoro::Task<> deriveKeys(QString password, QString saltHex, LocalKdfParams params = {});
    // Derives the keys and installs them only when they match `verifier`: false for a wrong
    // password, with the held keys unchanged. StateError when clearKeys ran meanwhile (a lock
    // during the derivation wins).
    QCoro::Task<bool> deriveKeysMatching(QString password, QString saltHex, LocalKdfParams params, QString verifier);
    QCoro::Task<QString> computeVerifier() const;
    static QCoro::Task<bool> verifyPassword(QString storedVerifier, QString password, QString saltHex,
                                            LocalKdfParams params = {});
    QCoro::Task<QString> encrypt(QString plaintext) const;
    QCoro::Task<QString> decrypt(QString record) const;
    static QString generateSaltHex();
    void clearKeys();

    bool isUnlocked() const { return !m_encryptionKey.isEmpty() && !m_macKey.isEmpty(); }
    // A copy of both keys, or nothing while locked.
    std::optional<LocalRecordKeys> keys() const;

    // Thread-safe building blocks; they touch no instance.
    static SecureBytes deriveKeyMaterial(const QString &password, const QString &saltHex, const LocalKdfParams &params);
    static QString verifierFor(const SecureBytes &encryptionKey);
    static QString seal(const LocalRecordKeys &keys, const QString &plaintext);
    static QString open(const LocalRecordKeys &keys, const QString &record);

private:
    static QByteArray hexToBytes(const QString &text);

    std::shared_ptr<WorkerRunner> m_runner;
    SecureBytes m_encryptionKey;
    SecureBytes m_macKey;
    quint64 m_session = 0;
};

// The one key holder of the process; its keys are zero-filled when the provider is disposed.
inline const Provider<LocalCrypto> localCryptoProvider{[](Ref &ref) {
    auto crypto = std::make_shared<LocalCrypto>();
    ref.onDispose([weak = std::weak_ptr<LocalCrypto>(crypto)] {
        if (auto held = weak.lock())
            held->clearKeys();
    });
    return crypto;
}};
