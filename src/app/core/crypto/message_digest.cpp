/*
 * Computes hashes through OpenSSL, either piece by piece or in one go with of(). The constructor
 * looks up the algorithm and starts a digest, update() feeds it, and finishing returns the result
 * and restarts the same context. An object can therefore hash several inputs in turn, and bytes
 * fed after a finish belong to the next digest.
 */
#include "core/crypto/message_digest.h"

#include "core/crypto/crypto_primitives.h"

#include <openssl/evp.h>

namespace {

// The first call fetches all seven methods, whichever is asked for. They are never freed, so each
// MessageDigest can keep a plain pointer to its own.
const EVP_MD *digestMethodOf(DigestAlgorithm algorithm)
{
    // Fetched once per process; RIPEMD-160 may be missing from a trimmed library (null then).
    static const EVP_MD *md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    static const EVP_MD *sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    static const EVP_MD *ripemd160 = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
    static const EVP_MD *sha224 = EVP_MD_fetch(nullptr, "SHA224", nullptr);
    static const EVP_MD *sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    static const EVP_MD *sha384 = EVP_MD_fetch(nullptr, "SHA384", nullptr);
    static const EVP_MD *sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    switch (algorithm) {
    case DigestAlgorithm::Md5: return md5;
    case DigestAlgorithm::Sha1: return sha1;
    case DigestAlgorithm::Ripemd160: return ripemd160;
    case DigestAlgorithm::Sha224: return sha224;
    case DigestAlgorithm::Sha256: return sha256;
    case DigestAlgorithm::Sha384: return sha384;
    case DigestAlgorithm::Sha512: return sha512;
    }
    // Reached only by a value outside the enumeration; the constructor treats it like a missing
    // algorithm.
    return nullptr;
}

} // namespace

MessageDigest::MessageDigest(DigestAlgorithm algorithm)
{
    const EVP_MD *md = digestMethodOf(algorithm);
    if (!md)
        throwCryptoError("Hash algorithm not available");
    m_md = md;
    m_ctx = EVP_MD_CTX_new();
    if (!m_ctx || EVP_DigestInit_ex(m_ctx, md, nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context has to be freed
        // here.
        EVP_MD_CTX_free(m_ctx);
        m_ctx = nullptr;
        throwCryptoError("Hash init failed");
    }
}

MessageDigest::~MessageDigest()
{
    EVP_MD_CTX_free(m_ctx);
}

int MessageDigest::size() const
{
    return EVP_MD_get_size(static_cast<const EVP_MD *>(m_md));
}

void MessageDigest::update(QByteArrayView data)
{
    // An empty view may carry a null pointer, so it never reaches OpenSSL; the digest stays as it
    // was.
    if (!data.isEmpty() && EVP_DigestUpdate(m_ctx, data.data(), std::size_t(data.size())) != 1)
        throwCryptoError("Hash update failed");
}

SecureBytes MessageDigest::finishSecret()
{
    SecureBytes out{std::size_t(size())};
    unsigned int length = 0;
    // Finalising uses up the context, so it is initialised again at once with the remembered
    // method.
    if (EVP_DigestFinal_ex(m_ctx, out.data(), &length) != 1
        || EVP_DigestInit_ex(m_ctx, static_cast<const EVP_MD *>(m_md), nullptr) != 1 || length != out.size())
        throwCryptoError("Hash final failed");
    return out;
}

QByteArray MessageDigest::finish()
{
    return finishSecret().toByteArray();
}

QByteArray MessageDigest::of(DigestAlgorithm algorithm, QByteArrayView data)
{
    MessageDigest digest(algorithm);
    digest.update(data);
    return digest.finish();
}
