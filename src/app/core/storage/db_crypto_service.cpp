#include "core/storage/db_crypto_service.h"

#include "core/coded_failures.h"
#include "core/crypto/crypto_primitives.h"
#include "core/storage/secure_storage_service.h"

#include <QStringDecoder>

#include <pthread.h>

namespace {

constexpr std::size_t kKeySize = 32;

QByteArray base64UrlDecode(const QString &text)
{
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64UrlEncoding
                                                                            | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw DetailedException(QStringLiteral("cache_unreadable"), QStringLiteral("invalid base64url text"));
    return *result;
}

// A sync seals a row per item, and every call of the random generator costs a system call of its
// own (the generator checks whether the process forked): each thread takes the nonces of many
// rows from one call. A forked child starts with a spent pool, so it never reuses its parent's.
class NoncePool
{
public:
    NoncePool()
    {
        pthread_atfork(nullptr, nullptr, [] { spend(); });
    }

    QByteArray next()
    {
        if (t_used + kGcmNonceSize > t_pool.size()) {
            t_pool = randomBytes(kGcmNonceSize * kNoncesPerDraw);
            t_used = 0;
        }
        const QByteArray nonce = t_pool.sliced(t_used, kGcmNonceSize);
        t_used += kGcmNonceSize;
        return nonce;
    }

private:
    static constexpr qsizetype kNoncesPerDraw = 256;
    static void spend() { t_used = t_pool.size(); }

    static thread_local QByteArray t_pool;
    static thread_local qsizetype t_used;
};

thread_local QByteArray NoncePool::t_pool;
thread_local qsizetype NoncePool::t_used = 0;

QByteArray nextNonce()
{
    static NoncePool pool;
    return pool.next();
}

QByteArrayView view(const SecureBytes &key)
{
    return QByteArrayView(reinterpret_cast<const char *>(key.data()), qsizetype(key.size()));
}

} // namespace

// The caller holds `storage` while it awaits this task: the storage outlives it.
QCoro::Task<void> DbCryptoService::init(SecureStorageService &storage)
{
    const std::optional<QString> stored = co_await storage.getDbKey();
    if (stored) {
        const QByteArray bytes = base64UrlDecode(*stored);
        m_key = SecureBytes::fromByteArray(bytes);
        co_return;
    }
    SecureBytes key = randomKey(kKeySize);
    co_await storage.saveDbKey(QString::fromLatin1(key.toByteArray().toBase64(QByteArray::Base64UrlEncoding)));
    m_key = std::move(key);
}

void DbCryptoService::requireKey() const
{
    if (m_key.isEmpty())
        throw StateError(QStringLiteral("Cache key not loaded"));
}

QString DbCryptoService::encryptWith(const SecureBytes &key, const QString &text)
{
    return QString::fromLatin1(sealUtf8With(key, text.toUtf8()));
}

namespace {

// Appends the blob of `utf8` under `nonce` to `out`, the sealer begun afresh. A whole vault is
// megabytes, and fresh memory is slow to touch the first time: the text is sealed and encoded a
// slice at a time through `piece`, whose memory serves every text of a batch, with no whole-size
// ciphertext or joined copy on the way. Nonce and slices are whole 3-byte groups, so their base64
// pieces join to the base64 of the whole.
void sealInto(Aes256GcmSealer &sealer, QByteArrayView nonce, QByteArrayView utf8, QByteArray &out, QByteArray &piece)
{
    constexpr qsizetype kSlice = 3 * 16 * 1024;
    static_assert(kGcmNonceSize % 3 == 0 && kSlice % 3 == 0);
    constexpr auto kEncoding = QByteArray::Base64UrlEncoding;
    sealer.start(nonce);
    out.reserve(out.size() + (kGcmNonceSize + utf8.size() + kGcmTagSize + 2) / 3 * 4);
    out += nonce.toByteArray().toBase64(kEncoding);
    piece.resize(std::min(kSlice, utf8.size()));
    qsizetype done = 0;
    for (; utf8.size() - done > kSlice; done += kSlice) {
        sealer.update(utf8.sliced(done, kSlice), piece.data());
        out += piece.toBase64(kEncoding);
    }
    piece.resize(utf8.size() - done);
    sealer.update(utf8.sliced(done), piece.data());
    piece += sealer.finish();
    out += piece.toBase64(kEncoding);
}

} // namespace

QByteArray DbCryptoService::sealUtf8With(const SecureBytes &key, QByteArrayView utf8, QByteArray buffer)
{
    Aes256GcmSealer sealer(view(key));
    QByteArray out = std::move(buffer);
    out.resize(0);
    QByteArray piece;
    sealInto(sealer, nextNonce(), utf8, out, piece);
    return out;
}

QList<QByteArray> DbCryptoService::sealUtf8BatchWith(const SecureBytes &key, const QList<QByteArrayView> &utf8Texts)
{
    QList<QByteArray> blobs;
    if (utf8Texts.isEmpty())
        return blobs;
    blobs.reserve(utf8Texts.size());
    // Each call of the random generator checks whether the process forked, a system call of its
    // own: the batch's nonces are drawn at once.
    const QByteArray nonces = randomBytes(kGcmNonceSize * utf8Texts.size());
    Aes256GcmSealer sealer(view(key));
    QByteArray piece;
    for (qsizetype i = 0; i < utf8Texts.size(); ++i) {
        QByteArray blob;
        sealInto(sealer, QByteArrayView(nonces).sliced(i * kGcmNonceSize, kGcmNonceSize), utf8Texts.at(i), blob, piece);
        blobs.append(std::move(blob));
    }
    return blobs;
}

QString DbCryptoService::decryptWith(const SecureBytes &key, const QString &blob)
{
    const QByteArray bytes = base64UrlDecode(blob);
    if (bytes.size() < kGcmNonceSize + kGcmTagSize)
        throw DetailedException(QStringLiteral("cache_unreadable"), QStringLiteral("invalid encrypted blob"));
    const QByteArray plain = aes256GcmOpen(view(key), QByteArrayView(bytes).first(kGcmNonceSize),
                                           QByteArrayView(bytes).sliced(kGcmNonceSize));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(plain);
    if (decoder.hasError())
        throw DetailedException(QStringLiteral("cache_unreadable"), QStringLiteral("invalid UTF-8 in encrypted blob"));
    return text;
}

QCoro::Task<QString> DbCryptoService::encrypt(QString text) const
{
    requireKey();
    co_return encryptWith(m_key, text);
}

QCoro::Task<QString> DbCryptoService::decrypt(QString blob) const
{
    requireKey();
    co_return decryptWith(m_key, blob);
}

// The caller holds `storage` while it awaits this task: the storage outlives it.
QCoro::Task<std::shared_ptr<DbCryptoService>> buildDbCryptoService(SecureStorageService &storage)
{
    auto service = std::make_shared<DbCryptoService>();
    co_await service->init(storage);
    co_return service;
}
