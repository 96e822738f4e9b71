/*
 * Decrypts RSA PKCS#1 v1.5 messages and computes X25519 shared secrets from keys supplied as raw
 * numbers or bytes. Both functions build temporary OpenSSL keys, run one operation and return an
 * empty optional if a step fails, without telling the caller which one. They clear OpenSSL's error
 * queue once they have used the library, so that an expected failure such as a wrong key is not
 * mistaken for the error of a later call.
 */
#include "core/crypto/public_key_decrypt.h"

#include "core/crypto/openssl_handles.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace {

// Reads big-endian bytes; an empty input gives the number zero, which rsaPrivateKeyFrom() rejects.
OpenSslBn rsaNumber(const std::uint8_t *data, std::size_t size)
{
    return OpenSslBn(BN_bin2bn(data, int(size), nullptr));
}

// Returns a null handle when the numbers are unusable. Only n, e and d are passed on, so a key
// whose p, q and iqmp are empty still loads.
OpenSslPkey rsaPrivateKeyFrom(const RsaKeyNumbers &numbers)
{
    const OpenSslBn n = rsaNumber(reinterpret_cast<const std::uint8_t *>(numbers.n.constData()),
                                  std::size_t(numbers.n.size()));
    const OpenSslBn e = rsaNumber(reinterpret_cast<const std::uint8_t *>(numbers.e.constData()),
                                  std::size_t(numbers.e.size()));
    const OpenSslBn d = rsaNumber(numbers.d.data(), numbers.d.size());
    if (!n || !e || !d || BN_is_zero(n.get()) || BN_is_zero(e.get()) || BN_is_zero(d.get()))
        return nullptr;
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (!builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_D, d.get()) != 1)
        return nullptr;
    // The builder refers to n, e and d until this conversion copies them, so the three handles
    // must outlive it.
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()),
                                                                   OSSL_PARAM_free);
    OpenSslPkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1)
        return nullptr;
    return OpenSslPkey(key);
}

} // namespace

std::optional<SecureBytes> rsaPkcs1v15Decrypt(const RsaKeyNumbers &key, QByteArrayView ciphertext)
{
    std::optional<SecureBytes> result;
    const OpenSslPkey pkey = rsaPrivateKeyFrom(key);
    // The key size is the modulus length in bytes: a 2048-bit key takes exactly 256. A ciphertext
    // whose leading zero byte was stripped has 255 and is refused, so callers must pad it first.
    if (pkey && ciphertext.size() == EVP_PKEY_get_size(pkey.get())) {
        OpenSslPkeyCtx ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
        const auto *in = reinterpret_cast<const unsigned char *>(ciphertext.data());
        std::size_t length = 0;
        if (ctx && EVP_PKEY_decrypt_init(ctx.get()) == 1
            && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1
            && EVP_PKEY_decrypt(ctx.get(), nullptr, &length, in, std::size_t(ciphertext.size())) == 1) {
            SecureBytes out(length);
            // The first call gave an upper limit for the buffer; this one sets length to the real
            // plaintext size, and only that part is returned.
            if (EVP_PKEY_decrypt(ctx.get(), out.data(), &length, in, std::size_t(ciphertext.size())) == 1)
                result = out.mid(0, length);
        }
    }
    ERR_clear_error();
    return result;
}

std::optional<SecureBytes> x25519SharedSecret(const SecureBytes &privateKey, QByteArrayView publicKey)
{
    // Returns before OpenSSL is touched, so there is no error queue to clear on this path.
    if (privateKey.size() != 32 || publicKey.size() != 32)
        return std::nullopt;
    std::optional<SecureBytes> result;
    const OpenSslPkey own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size()));
    const OpenSslPkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr,
                                                       reinterpret_cast<const unsigned char *>(publicKey.data()),
                                                       std::size_t(publicKey.size())));
    // A private key that failed to load leaves the context null, and the condition below then
    // stops before deriving.
    OpenSslPkeyCtx ctx(own ? EVP_PKEY_CTX_new(own.get(), nullptr) : nullptr);
    std::size_t length = 32;
    SecureBytes shared(32);
    // OpenSSL refuses a result of all zeros (a public value of small order).
    if (peer && ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) == 1
        && EVP_PKEY_derive(ctx.get(), shared.data(), &length) == 1 && length == 32)
        result = std::move(shared);
    ERR_clear_error();
    return result;
}
