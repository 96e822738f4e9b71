#pragma once

#include "core/errors.h"
#include "foundation/state/provider.h"
#include "platform/memory/secure_bytes.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>

class SecureStorageService;

// The sync cache's encryption: one 32-byte key, made once per installation and kept in the
// keychain, and blobs of base64url(nonce 12 || AES-256-GCM ciphertext || tag 16) over UTF-8 text.
class DbCryptoService
{
public:
    // Loads the cache key, or makes and stores a new one when none is stored.
    QCoro::Task<void> init(SecureStorageService &storage);

    QCoro::Task<QString> encrypt(QString text) const;
    // Throws CodedException "Invalid encrypted blob" for fewer than 28 bytes, and the cipher's
    // error for a wrong tag or key.
    QCoro::Task<QString> decrypt(QString blob) const;

    // The same, synchronous: for worker threads, which get a copy of the key.
    static QString encryptWith(const SecureBytes &key, const QString &text);
    // The same blob, as its ASCII bytes, for text already encoded as UTF-8 (megabytes of it).
    // Written into `buffer`, whose memory is used again when it is large enough and not shared.
    static QByteArray sealUtf8With(const SecureBytes &key, QByteArrayView utf8, QByteArray buffer = {});
    // The blobs of many texts at once, in their order, each as sealUtf8With makes it: for a sync's
    // rows, whose nonces come from one draw of the random generator and whose cipher is keyed once.
    static QList<QByteArray> sealUtf8BatchWith(const SecureBytes &key, const QList<QByteArrayView> &utf8Texts);
    static QString decryptWith(const SecureBytes &key, const QString &blob);
    SecureBytes keyCopy() const { return m_key; }
    bool hasKey() const { return !m_key.isEmpty(); }
    // Zero-fills and drops the key; every later use fails until init() runs again.
    void clearKey() { m_key.clear(); }

private:
    void requireKey() const;

    SecureBytes m_key;
};

QCoro::Task<std::shared_ptr<DbCryptoService>> buildDbCryptoService(SecureStorageService &storage);

// Installed by main() as an override once the key is loaded.
inline const Provider<DbCryptoService> dbCryptoServiceProvider{[](Ref &) -> std::shared_ptr<DbCryptoService> {
    throw StateError(
        QStringLiteral("No database key: runOlvarinApp() overrides dbCryptoServiceProvider with the key it "
                       "loaded, and this container was made without that override"));
}};
