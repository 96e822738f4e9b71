#include "core/crypto/key_pair_generation.h"

#include "core/crypto/crypto_primitives.h"
#include "core/crypto/openssl_handles.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

using Pkey = OpenSslPkey;
using PkeyCtx = OpenSslPkeyCtx;
using Bn = OpenSslBn;

Bn bnParam(const EVP_PKEY *key, const char *name)
{
    BIGNUM *value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1)
        throwCryptoError("Key pair lacks a number");
    return Bn(value);
}

SecureBytes secretMagnitude(const BIGNUM *value)
{
    SecureBytes out(std::size_t(BN_num_bytes(value)));
    BN_bn2bin(value, out.data());
    return out;
}

QByteArray publicMagnitude(const BIGNUM *value)
{
    QByteArray out(BN_num_bytes(value), Qt::Uninitialized);
    BN_bn2bin(value, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

Pkey generate(PkeyCtx ctx, const char *what)
{
    EVP_PKEY *key = nullptr;
    if (!ctx || EVP_PKEY_generate(ctx.get(), &key) != 1)
        throwCryptoError(what);
    return Pkey(key);
}

} // namespace

RsaKeyNumbers generateRsaKeyPair(int modulusBits, std::uint32_t publicExponent)
{
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    Bn e(BN_new());
    if (!ctx || !e || EVP_PKEY_keygen_init(ctx.get()) != 1 || BN_set_word(e.get(), publicExponent) != 1
        || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), modulusBits) != 1
        || EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1)
        throwCryptoError("RSA key generation could not start");
    const Pkey key = generate(std::move(ctx), "RSA key generation failed");

    Bn p = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1);
    Bn q = bnParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
    if (BN_cmp(p.get(), q.get()) < 0)
        std::swap(p, q);
    // Computed here rather than read, so that it matches the order of p and q above.
    OpenSslBnCtx bnCtx(BN_CTX_secure_new());
    Bn iqmp(BN_new());
    if (!bnCtx || !iqmp || !BN_mod_inverse(iqmp.get(), q.get(), p.get(), bnCtx.get()))
        throwCryptoError("RSA key generation failed");

    RsaKeyNumbers numbers;
    numbers.n = publicMagnitude(bnParam(key.get(), OSSL_PKEY_PARAM_RSA_N).get());
    numbers.e = publicMagnitude(bnParam(key.get(), OSSL_PKEY_PARAM_RSA_E).get());
    numbers.d = secretMagnitude(bnParam(key.get(), OSSL_PKEY_PARAM_RSA_D).get());
    numbers.p = secretMagnitude(p.get());
    numbers.q = secretMagnitude(q.get());
    numbers.iqmp = secretMagnitude(iqmp.get());
    return numbers;
}

EcP256KeyNumbers generateEcP256KeyPair()
{
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_group_name(ctx.get(), "prime256v1") != 1)
        throwCryptoError("EC key generation could not start");
    const Pkey key = generate(std::move(ctx), "EC key generation failed");
    EcP256KeyNumbers numbers;
    numbers.x = publicMagnitude(bnParam(key.get(), OSSL_PKEY_PARAM_EC_PUB_X).get());
    numbers.y = publicMagnitude(bnParam(key.get(), OSSL_PKEY_PARAM_EC_PUB_Y).get());
    numbers.d = secretMagnitude(bnParam(key.get(), OSSL_PKEY_PARAM_PRIV_KEY).get());
    return numbers;
}

Ed25519KeyBytes generateEd25519KeyPair()
{
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "ED25519", nullptr));
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1)
        throwCryptoError("Ed25519 key generation could not start");
    const Pkey key = generate(std::move(ctx), "Ed25519 key generation failed");
    std::size_t seedLength = 32, publicLength = 32;
    Ed25519KeyBytes bytes{SecureBytes(seedLength), QByteArray(32, Qt::Uninitialized)};
    if (EVP_PKEY_get_raw_private_key(key.get(), bytes.seed.data(), &seedLength) != 1
        || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(bytes.publicKey.data()),
                                       &publicLength) != 1
        || seedLength != 32 || publicLength != 32)
        throwCryptoError("Ed25519 key generation failed");
    return bytes;
}
