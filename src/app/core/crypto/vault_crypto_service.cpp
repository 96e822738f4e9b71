/*
 * Decrypts and encrypts vault values through a chain of keys: the master key opens the user key,
 * the user key opens the RSA private key, and that opens the organisation keys. Item and
 * attachment keys hang below the user key or an organisation key. Cipher strings under symmetric
 * keys go through aesCbcDecrypt and encryptWith, which share one layout, an HMAC over IV and
 * ciphertext, and take one 32-byte key for AES and another for the HMAC. A value that does not
 * decrypt comes back absent, while encrypting without the needed vault key throws.
 */
#include "core/crypto/vault_crypto_service.h"

#include "core/core_logging.h"
#include "core/crypto/attachment_crypto.h"
#include "core/errors.h"

// The key operations complete without suspending, so a clearKeys() or setMasterKey() can
// never slip in between computing a key and storing it.

namespace {

// Used both for a missing MAC and for one that does not match, so the code does not tell a caller
// which it was.
const QString kHmacFailed = QStringLiteral("mac_mismatch");
const QString kNotUnlocked = QStringLiteral("Vault not unlocked");

} // namespace

VaultCryptoService::KeyPair VaultCryptoService::stretch(const SecureBytes &masterKey)
{
    // The two labels make HKDF yield separate keys from one master key. Only decryptUserKey uses
    // them; other values are encrypted under keys further down the chain.
    return {hkdfExpandSha256(masterKey.view(), "enc", 32), hkdfExpandSha256(masterKey.view(), "mac", 32)};
}

QByteArray VaultCryptoService::aesCbcDecrypt(const CipherString &cs, QByteArrayView encKey, QByteArrayView macKey)
{
    // A cipher string without a MAC is refused, not decrypted unchecked.
    if (!cs.mac)
        throw CodedException(kHmacFailed);
    QByteArray signedBytes;
    signedBytes.reserve(cs.iv.size() + cs.data.size());
    signedBytes.append(cs.iv).append(cs.data);
    // The MAC is checked over IV then ciphertext before AES runs, so altered data does not get as
    // far as the padding check. encryptWith signs the same bytes in the same order.
    if (!constantTimeEquals(hmacSha256(macKey, signedBytes), *cs.mac))
        throw CodedException(kHmacFailed);
    return aes256CbcDecrypt(encKey, cs.iv, cs.data);
}

QString VaultCryptoService::encryptWith(QByteArrayView plain, QByteArrayView encKey, QByteArrayView macKey)
{
    // A new IV for each call makes equal plaintexts give different cipher strings.
    const QByteArray iv = randomBytes(kAesBlockSize);
    const QByteArray ciphertext = aes256CbcEncrypt(encKey, iv, plain);
    return CipherString::writeAesCbcHmac(iv, ciphertext, hmacSha256(macKey, QByteArray(iv + ciphertext)));
}

SecureBytes VaultCryptoService::decryptUserKey(const SecureBytes &masterKey, const QString &protectedUserKey)
{
    const KeyPair stretched = stretch(masterKey);
    const auto cs = CipherString::tryParse(protectedUserKey);
    if (!cs)
        throw CodedException(QStringLiteral("invalid_profile_key"));
    QByteArray plain = aesCbcDecrypt(*cs, stretched.enc.view(), stretched.mac.view());
    SecureBytes userKey = SecureBytes::fromByteArray(plain);
    plain.fill('\0');
    // 64 bytes are the least unlockVault needs for its two halves; a longer key passes, and the
    // bytes after the 64th go unused.
    if (userKey.size() < 64)
        throw StateError(QStringLiteral("Vault key too short: %1 bytes").arg(userKey.size()));
    return userKey;
}

void VaultCryptoService::dropAll()
{
    m_masterKey.reset();
    m_encKey.reset();
    m_macKey.reset();
    m_rsaPrivateKey = RsaKey();
    m_orgKeys.clear();
}

void VaultCryptoService::setMasterKey(const SecureBytes &masterKey)
{
    // The user, private and organisation keys were reached through the old master key, so they go
    // before the new one is stored. m_session stays as it is; only clearKeys raises it.
    dropAll();
    m_masterKey = masterKey;
}

void VaultCryptoService::clearKeys()
{
    ++m_session;
    dropAll();
}

QCoro::Task<void> VaultCryptoService::unlockVault(QString protectedUserKey)
{
    if (!m_masterKey)
        throw StateError(QStringLiteral("Master key not set"));
    // Parsing, MAC check and length check all come before the first assignment, so a rejected key
    // cannot leave a new encryption key beside an old MAC key.
    const SecureBytes userKey = decryptUserKey(*m_masterKey, protectedUserKey);
    m_encKey = userKey.mid(0, 32);
    m_macKey = userKey.mid(32, 32);
    co_return;
}

QCoro::Task<bool> VaultCryptoService::verifyMasterKey(SecureBytes masterKey, QString protectedUserKey)
{
    // Runs the same steps as unlockVault but stores nothing, so it works on a locked vault and
    // leaves held keys alone. A malformed or too short user key also gives false, not just a wrong
    // password.
    try {
        decryptUserKey(masterKey, protectedUserKey);
        co_return true;
    } catch (const std::exception &) {
        // The key does not open the user key: a wrong password, which is the answer asked for.
        co_return false;
    }
}

QCoro::Task<void> VaultCryptoService::setupOrgKeys(std::optional<QString> encryptedPrivateKey,
                                                   QList<OrganizationKeyInput> organizations)
{
    // Returns quietly when the vault is locked or the account has no private key; no key is added
    // or removed.
    if (!isUnlocked() || !encryptedPrivateKey || encryptedPrivateKey->isEmpty())
        co_return;
    QCoro::Task<std::optional<QByteArray>> decrypting = decryptBytes(*encryptedPrivateKey);
    std::optional<QByteArray> der = co_await std::move(decrypting);
    if (!der)
        co_return;
    RsaKey privateKey;
    try {
        privateKey = RsaKey::fromPkcs8Der(*der);
    } catch (const std::exception &e) {
        qCWarning(lcCrypto).noquote() << "RSA private key decryption failed:" << displayTextOf(e);
        der->fill('\0');
        co_return;
    }
    der->fill('\0');
    m_rsaPrivateKey = privateKey;

    // Each organisation is handled alone: one with no key, another cipher type or a failed
    // decryption is skipped and the rest still load. A key replaces an entry with the same id, and
    // entries for ids not listed stay.
    for (const OrganizationKeyInput &org : std::as_const(organizations)) {
        if (org.encryptedKey.isEmpty())
            continue;
        const auto cs = CipherString::tryParse(org.encryptedKey);
        if (!cs || cs->encType != CipherString::kRsaOaepSha1)
            continue;
        try {
            QByteArray key = rsaOaepSha1Decrypt(m_rsaPrivateKey, cs->data);
            // decryptWithOrg and the organisation encrypt methods slice 32 + 32 bytes out of this
            // key without checking, so nothing shorter may enter the map.
            if (key.size() >= 64)
                m_orgKeys.insert(org.id, SecureBytes::fromByteArray(key));
            key.fill('\0');
        } catch (const std::exception &e) {
            qCWarning(lcCrypto).noquote()
                << "org key decryption failed for" << org.id + QStringLiteral(": ") + displayTextOf(e);
        }
    }
}

void VaultCryptoService::requireUnlocked() const
{
    if (!isUnlocked())
        throw StateError(kNotUnlocked);
}

// Callers must have called requireUnlocked(), as both keys are dereferenced unchecked. Text that
// does not parse gives an absent result without a log line from here; a failed MAC or decryption
// is logged under `operation`.
std::optional<QByteArray> VaultCryptoService::decryptWithUserKeys(const QString &text, const char *operation) const
{
    const auto cs = CipherString::tryParse(text);
    if (!cs)
        return std::nullopt;
    try {
        return aesCbcDecrypt(*cs, m_encKey->view(), m_macKey->view());
    } catch (const std::exception &e) {
        qCWarning(lcCrypto).noquote() << operation << "error:" << displayTextOf(e);
        return std::nullopt;
    }
}

std::optional<QByteArray> VaultCryptoService::decryptWithOrg(const QString &text, const QString &organizationId,
                                                             const char *operation, bool logNamesOrganization) const
{
    // A key not held gives an absent result and no log line.
    const auto key = m_orgKeys.constFind(organizationId);
    if (key == m_orgKeys.cend())
        return std::nullopt;
    const auto cs = CipherString::tryParse(text);
    if (!cs)
        return std::nullopt;
    try {
        return aesCbcDecrypt(*cs, key->view().first(32), key->view().sliced(32, 32));
    } catch (const std::exception &e) {
        if (logNamesOrganization)
            qCWarning(lcCrypto).noquote()
                << operation << "error for" << organizationId + QStringLiteral(": ") + displayTextOf(e);
        else
            qCWarning(lcCrypto).noquote() << operation << "error:" << displayTextOf(e);
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> VaultCryptoService::decryptString(std::optional<QString> text)
{
    // Tested before the lock, so an empty field is simply absent even on a locked vault, while a
    // non-empty one throws.
    if (!text || text->isEmpty())
        co_return std::nullopt;
    requireUnlocked();
    const std::optional<QByteArray> plain = decryptWithUserKeys(*text, "decryptString");
    if (!plain)
        co_return std::nullopt;
    std::optional<QString> decoded = decodeUtf8Strict(*plain);
    if (!decoded)
        qCWarning(lcCrypto) << "decryptString error: FormatException: Invalid UTF-8";
    co_return decoded;
}

QCoro::Task<std::optional<QByteArray>> VaultCryptoService::decryptBytes(QString text)
{
    if (text.isEmpty())
        co_return std::nullopt;
    requireUnlocked();
    co_return decryptWithUserKeys(text, "decryptBytes");
}

QCoro::Task<std::optional<QString>> VaultCryptoService::decryptWithOrgKey(std::optional<QString> text,
                                                                          QString organizationId)
{
    if (!text || text->isEmpty())
        co_return std::nullopt;
    // No lock check here: on a locked vault m_orgKeys is empty and the value comes back absent,
    // where decryptString would throw.
    const std::optional<QByteArray> plain = decryptWithOrg(*text, organizationId, "decryptWithOrgKey", true);
    if (!plain)
        co_return std::nullopt;
    std::optional<QString> decoded = decodeUtf8Strict(*plain);
    if (!decoded)
        qCWarning(lcCrypto).noquote() << "decryptWithOrgKey error for"
                                      << organizationId + QStringLiteral(": FormatException: Invalid UTF-8");
    co_return decoded;
}

QCoro::Task<QString> VaultCryptoService::encryptString(QString plain)
{
    requireUnlocked();
    co_return encryptWith(plain.toUtf8(), m_encKey->view(), m_macKey->view());
}

const SecureBytes &VaultCryptoService::orgKeyOrThrow(const QString &organizationId) const
{
    const auto key = m_orgKeys.constFind(organizationId);
    if (key == m_orgKeys.cend())
        throw StateError(QStringLiteral("Organization key not available"));
    return *key;
}

QCoro::Task<QString> VaultCryptoService::encryptStringWithOrgKey(QString plain, QString organizationId)
{
    // The reference points into m_orgKeys. It stays valid because nothing suspends or changes the
    // map before encryptWith has finished.
    const SecureBytes &key = orgKeyOrThrow(organizationId);
    co_return encryptWith(plain.toUtf8(), key.view().first(32), key.view().sliced(32, 32));
}

std::optional<SecureBytes> VaultCryptoService::decryptItemKey(const QString &protectedKey,
                                                              const std::optional<QString> &organizationId) const
{
    std::optional<QByteArray> plain;
    // With an organisation id only that organisation's key is tried; there is no fallback to the
    // user key.
    if (organizationId) {
        plain = decryptWithOrg(protectedKey, *organizationId, "decryptItemKey", true);
    } else {
        requireUnlocked();
        plain = decryptWithUserKeys(protectedKey, "decryptItemKey");
    }
    if (!plain)
        return std::nullopt;
    std::optional<SecureBytes> key;
    // Exactly 64 here, unlike the user key's minimum, so the 32 + 32 split in the item key methods
    // uses every byte.
    if (plain->size() == 64)
        key = SecureBytes::fromByteArray(*plain);
    else
        qCWarning(lcCrypto) << "decryptItemKey error: key of" << plain->size() << "bytes";
    plain->fill('\0');
    return key;
}

QCoro::Task<std::optional<QByteArray>> VaultCryptoService::decryptBytesWithItemKey(QString text,
                                                                                   std::optional<SecureBytes> itemKey)
{
    if (!itemKey || text.isEmpty())
        co_return std::nullopt;
    const auto cs = CipherString::tryParse(text);
    if (!cs)
        co_return std::nullopt;
    try {
        // The key must hold at least 64 bytes, which decryptItemKey ensures for the keys it
        // returns; the slices rely on it. The vault's lock state plays no part.
        co_return aesCbcDecrypt(*cs, itemKey->view().first(32), itemKey->view().sliced(32, 32));
    } catch (const std::exception &e) {
        qCWarning(lcCrypto).noquote() << "decryptWithItemKey error:" << displayTextOf(e);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> VaultCryptoService::decryptWithItemKey(std::optional<QString> text,
                                                                           std::optional<SecureBytes> itemKey)
{
    if (!text)
        co_return std::nullopt;
    QCoro::Task<std::optional<QByteArray>> decrypting = decryptBytesWithItemKey(*text, std::move(itemKey));
    std::optional<QByteArray> plain = co_await std::move(decrypting);
    if (!plain)
        co_return std::nullopt;
    std::optional<QString> decoded = decodeUtf8Strict(*plain);
    plain->fill('\0');
    if (!decoded)
        qCWarning(lcCrypto) << "decryptWithItemKey error: FormatException: Invalid UTF-8";
    co_return decoded;
}

QCoro::Task<QString> VaultCryptoService::encryptWithItemKey(QByteArray plain, SecureBytes itemKey)
{
    co_return encryptWith(plain, itemKey.view().first(32), itemKey.view().sliced(32, 32));
}

std::optional<VaultDecryptKeys> VaultCryptoService::exportDecryptKeys() const
{
    // Without organisations the map is simply empty. The master key and the RSA private key are
    // left out of the copies.
    if (!isUnlocked())
        return std::nullopt;
    return VaultDecryptKeys{m_orgKeys, *m_encKey, *m_macKey};
}

QByteArray VaultCryptoService::generateAttachmentKey() const
{
    return randomBytes(kAttachmentKeySize);
}

QCoro::Task<QString> VaultCryptoService::encryptAttachmentKey(QByteArray key)
{
    requireUnlocked();
    co_return encryptWith(key, m_encKey->view(), m_macKey->view());
}

QCoro::Task<QString> VaultCryptoService::encryptAttachmentKeyWithOrgKey(QByteArray key, QString organizationId)
{
    const SecureBytes &orgKey = orgKeyOrThrow(organizationId);
    co_return encryptWith(key, orgKey.view().first(32), orgKey.view().sliced(32, 32));
}

QCoro::Task<std::optional<QByteArray>> VaultCryptoService::decryptAttachmentKey(QString text)
{
    requireUnlocked();
    co_return decryptWithUserKeys(text, "decryptAttachmentKey");
}

QCoro::Task<std::optional<QByteArray>> VaultCryptoService::decryptAttachmentKeyWithOrg(QString text,
                                                                                       QString organizationId)
{
    co_return decryptWithOrg(text, organizationId, "decryptAttachmentKeyWithOrg", false);
}

QCoro::Task<QByteArray> VaultCryptoService::encryptFileBytes(QByteArray file, QByteArray key)
{
    // File and key are parameters held by value, and no vault key is read, so clearKeys() while
    // the job runs does not affect it.
    if (!m_runner)
        co_return encryptAttachmentFile(file, key);
    // A named job, not a converted temporary (docs/coroutines.md, rule 3).
    // The job takes the bytes over: once encrypted, they go with it.
    auto job = [file = std::exchange(file, {}), key] { return encryptAttachmentFile(file, key); };
    QCoro::Task<QByteArray> task = m_runner->run(std::move(job));
    QByteArray encrypted = co_await std::move(task);
    co_return encrypted;
}

QCoro::Task<QByteArray> VaultCryptoService::decryptFileBytes(QByteArray encrypted, QByteArray key)
{
    if (!m_runner)
        co_return decryptAttachmentFile(encrypted, key);
    auto job = [encrypted = std::exchange(encrypted, {}), key] { return decryptAttachmentFile(encrypted, key); };
    QCoro::Task<QByteArray> task = m_runner->run(std::move(job));
    QByteArray plain = co_await std::move(task);
    co_return plain;
}

QString VaultCryptoService::wrapVaultKeyWithPublicKey(const QByteArray &publicKeySpkiDer) const
{
    requireUnlocked();
    const RsaKey publicKey = RsaKey::fromSpkiDer(publicKeySpkiDer);
    SecureBytes userKey(64);
    // Encryption key first, MAC key second: the order in which unlockVault splits the user key, so
    // the receiver can split the 64 bytes the same way.
    std::copy_n(m_encKey->data(), 32, userKey.data());
    std::copy_n(m_macKey->data(), 32, userKey.data() + 32);
    return QString::fromLatin1(rsaOaepSha1Encrypt(publicKey, userKey.view()).toBase64());
}
