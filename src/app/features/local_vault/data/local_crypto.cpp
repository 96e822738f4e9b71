/*
 * Derives two keys from a vault password and a hex salt with Argon2id, then seals text into
 * authenticated records and opens them again. Derivation runs on a worker runner, and its result
 * is split into an encryption key and a MAC key held as members. Records can be sealed or opened
 * only once those keys are set. Setting or clearing them advances a session counter, which lets a
 * derivation still in progress notice that the vault was locked meanwhile.
 */
#include "features/local_vault/data/local_crypto.h"

#include "core/crypto/crypto_primitives.h"
#include "core/crypto/kdf_bounds.h"
#include "core/errors.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

constexpr int kKeyLength = 32;
constexpr int kIvLength = 16;

// Without the abort option Qt skips characters outside the alphabet, and a damaged field would
// decode to other bytes. An empty field decodes to empty bytes.
QByteArray decodeBase64Field(const QString &field)
{
    auto result = QByteArray::fromBase64Encoding(field.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw LocalFormatError(QStringLiteral("Invalid base64 data"));
    return *result;
}

QString decodeStrictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on assignment to QString, so hasError() is meaningful only after this
    // line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw LocalFormatError(QStringLiteral("Invalid UTF-8 data"));
    return text;
}

// Created on first use and shared by every instance built with a null runner, and by
// verifyPassword().
std::shared_ptr<WorkerRunner> defaultRunner()
{
    static const auto runner = std::make_shared<ThreadPoolWorkerRunner>();
    return runner;
}

SecureBytes passwordBytes(const QString &password)
{
    QByteArray utf8 = password.toUtf8();
    SecureBytes bytes = SecureBytes::fromByteArray(utf8);
    utf8.fill('\0');
    return bytes;
}

} // namespace

LocalCrypto::LocalCrypto(std::shared_ptr<WorkerRunner> runner) : m_runner(runner ? std::move(runner) : defaultRunner())
{
}

QByteArray LocalCrypto::hexToBytes(const QString &text)
{
    if (text.size() % 2 != 0)
        throw std::out_of_range("Salt text has an odd length");
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        bool ok = false;
        const QStringView pair = QStringView(text).mid(i, 2);
        // toUInt() alone would also take a sign or a space, so a pair such as "+5" has to be
        // refused here. "0aff" gives the two bytes 0x0a and 0xff.
        const bool hexDigits = std::all_of(pair.begin(), pair.end(), [](QChar c) {
            return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        });
        const uint value = hexDigits ? pair.toUInt(&ok, 16) : 0;
        if (!ok)
            throw LocalFormatError(QStringLiteral("Invalid hexadecimal pair: ") + pair.toString());
        out.append(char(value));
    }
    return out;
}

SecureBytes LocalCrypto::deriveKeyMaterial(const QString &password, const QString &saltHex,
                                           const LocalKdfParams &params)
{
    // Checked before the casts below, which would turn a negative cost into a huge unsigned one.
    if (!KdfBounds::argon2Allowed(params.iterations, params.memoryKib, params.parallelism))
        throw KdfOutOfRangeException();
    const QByteArray salt = hexToBytes(saltHex);
    // One run yields 64 bytes: 0 to 31 become the encryption key, 32 to 63 the MAC key.
    return argon2id(passwordBytes(password).view(), salt, std::uint32_t(params.iterations),
                    std::uint32_t(params.memoryKib), std::uint32_t(params.parallelism), 2 * kKeyLength);
}

QString LocalCrypto::verifierFor(const SecureBytes &encryptionKey)
{
    return QString::fromLatin1(sha256(encryptionKey.view()).toBase64());
}

QCoro::Task<> LocalCrypto::deriveKeys(QString password, QString saltHex, LocalKdfParams params)
{
    auto derive = [password, saltHex, params] { return deriveKeyMaterial(password, saltHex, params); };
    SecureBytes material = co_await m_runner->run(derive);
    // Reached only when the derivation succeeded; a failed one leaves the previous keys in place.
    clearKeys();
    m_encryptionKey = material.mid(0, kKeyLength);
    m_macKey = material.mid(kKeyLength, kKeyLength);
}

// A wrong password answers false and keeps the current keys; a derivation that fails throws,
// unlike in verifyPassword().
QCoro::Task<bool> LocalCrypto::deriveKeysMatching(QString password, QString saltHex, LocalKdfParams params,
                                                  QString verifier)
{
    // Taken before the first suspension: if it is 4 here and clearKeys() runs during the
    // derivation, it is 5 afterwards and the new keys are dropped.
    const quint64 session = m_session;
    const QString expected = verifier;
    auto derive = [password, saltHex, params] { return deriveKeyMaterial(password, saltHex, params); };
    SecureBytes material = co_await m_runner->run(derive);
    if (verifierFor(material.mid(0, kKeyLength)) != expected)
        co_return false;
    if (session != m_session)
        throw StateError(QStringLiteral("Vault locked"));
    clearKeys();
    m_encryptionKey = material.mid(0, kKeyLength);
    m_macKey = material.mid(kKeyLength, kKeyLength);
    co_return true;
}

QCoro::Task<QString> LocalCrypto::computeVerifier() const
{
    if (m_encryptionKey.isEmpty())
        throw StateError(QStringLiteral("Keys not derived"));
    co_return verifierFor(m_encryptionKey);
}

// Checks a password without touching the held keys, so it neither unlocks nor locks the vault.
QCoro::Task<bool> LocalCrypto::verifyPassword(QString storedVerifier, QString password, QString saltHex,
                                              LocalKdfParams params)
{
    const QString expected = storedVerifier;
    auto derive = [password, saltHex, params] {
        const SecureBytes material = deriveKeyMaterial(password, saltHex, params);
        return verifierFor(material.mid(0, kKeyLength));
    };
    try {
        const QString verifier = co_await defaultRunner()->run(derive);
        co_return verifier == expected;
    } catch (...) {
        // Key data that cannot be derived (a damaged salt) verifies no password.
        co_return false;
    }
}

std::optional<LocalRecordKeys> LocalCrypto::keys() const
{
    if (!isUnlocked())
        return std::nullopt;
    return LocalRecordKeys{m_encryptionKey, m_macKey};
}

QString LocalCrypto::seal(const LocalRecordKeys &keys, const QString &plaintext)
{
    if (keys.encryptionKey.isEmpty() || keys.macKey.isEmpty())
        throw StateError(QStringLiteral("Vault not unlocked"));
    const QByteArray iv = randomBytes(kIvLength);
    const QByteArray ciphertext = aes256CbcEncrypt(keys.encryptionKey.view(), iv, plaintext.toUtf8());
    // The MAC covers the IV too, so a changed IV is detected as well as changed ciphertext.
    const QByteArray mac = hmacSha256(keys.macKey.view(), QByteArray(iv + ciphertext));
    return QString::fromLatin1(iv.toBase64() + '|' + ciphertext.toBase64() + '|' + mac.toBase64());
}

QString LocalCrypto::open(const LocalRecordKeys &keys, const QString &record)
{
    if (keys.encryptionKey.isEmpty() || keys.macKey.isEmpty())
        throw StateError(QStringLiteral("Vault not unlocked"));
    const QStringList fields = record.split(u'|');
    // '|' is not in the base64 alphabet, so a sealed record splits into exactly three fields.
    if (fields.size() != 3)
        throw LocalFormatError(QStringLiteral("Invalid blob format"));
    const QByteArray iv = decodeBase64Field(fields[0]);
    const QByteArray ciphertext = decodeBase64Field(fields[1]);
    const QByteArray mac = decodeBase64Field(fields[2]);
    // Nothing is decrypted before the MAC is proven.
    if (!constantTimeEquals(hmacSha256(keys.macKey.view(), QByteArray(iv + ciphertext)), mac))
        throw CodedException(QStringLiteral("mac_mismatch"));
    QByteArray plain = aes256CbcDecrypt(keys.encryptionKey.view(), iv, ciphertext);
    QString text = decodeStrictUtf8(plain);
    plain.fill('\0');
    return text;
}

// Seals on the calling thread, not on the runner.
QCoro::Task<QString> LocalCrypto::encrypt(QString plaintext) const
{
    const auto held = keys();
    if (!held)
        throw StateError(QStringLiteral("Vault not unlocked"));
    co_return seal(*held, plaintext);
}

QCoro::Task<QString> LocalCrypto::decrypt(QString record) const
{
    const auto held = keys();
    if (!held)
        throw StateError(QStringLiteral("Vault not unlocked"));
    co_return open(*held, record);
}

QString LocalCrypto::generateSaltHex()
{
    // Gives 32 hex digits, the even length hexToBytes() requires.
    return QString::fromLatin1(randomBytes(16).toHex());
}

void LocalCrypto::clearKeys()
{
    // Counts even when no keys are held, so that locking during a first unlock also stops it.
    ++m_session;
    m_encryptionKey.clear();
    m_macKey.clear();
}
