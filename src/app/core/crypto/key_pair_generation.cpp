/*
 * Makes RSA, P-256 and Ed25519 key pairs with OpenSSL, takes them apart into plain bytes, and
 * signs with a P-256 key given in that form. Each generator configures a context, hands it to
 * generate() and reads the parts back, private ones into SecureBytes and public ones into
 * QByteArray. RSA and P-256 parts pass through bnParam() as numbers; Ed25519 keys are read as raw
 * 32-byte strings. The signer goes the other way and rebuilds an OpenSSL key from the numbers
 * before using it. No state is kept between calls.
 */
#include "core/crypto/key_pair_generation.h"

#include "core/crypto/crypto_primitives.h"
#include "core/crypto/openssl_handles.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/crypto.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

using Pkey = OpenSslPkey;
using PkeyCtx = OpenSslPkeyCtx;
using Bn = OpenSslBn;

// Starting from a null pointer makes OpenSSL allocate the number, which the returned handle then
// owns and clears when freed.
Bn bnParam(const EVP_PKEY *key, const char *name)
{
    BIGNUM *value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1)
        throwCryptoError("Key pair lacks a number");
    return Bn(value);
}

// BN_num_bytes counts significant bytes only, so leading zeros are dropped: 0x00AB gives the
// single byte AB, and zero gives an empty buffer.
SecureBytes secretMagnitude(const BIGNUM *value)
{
    SecureBytes out(std::size_t(BN_num_bytes(value)));
    BN_bn2bin(value, out.data());
    return out;
}

// Same encoding as secretMagnitude(), but into an ordinary byte array, so it must not be given
// private numbers.
QByteArray publicMagnitude(const BIGNUM *value)
{
    QByteArray out(BN_num_bytes(value), Qt::Uninitialized);
    BN_bn2bin(value, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

// Takes over the context and frees it on return. The context must already be initialised for key
// generation; `what` is the message thrown on failure.
Pkey generate(PkeyCtx ctx, const char *what)
{
    EVP_PKEY *key = nullptr;
    if (!ctx || EVP_PKEY_generate(ctx.get(), &key) != 1)
        throwCryptoError(what);
    return Pkey(key);
}

} // namespace

// Configures size and exponent, generates the key, then puts the primes in order before deriving
// iqmp from them.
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
    // Callers are promised that p is the larger prime. With factors 5 and 11 the swap gives p = 11
    // and q = 5, and iqmp becomes 9, because 5 * 9 = 45 leaves 1 modulo 11. Swapping after
    // computing iqmp would leave it belonging to the wrong prime.
    if (BN_cmp(p.get(), q.get()) < 0)
        std::swap(p, q);
    // Computed here rather than read, so that it matches the order of p and q above.
    OpenSslBnCtx bnCtx(BN_CTX_secure_new());
    Bn iqmp(BN_new());
    if (!bnCtx || !iqmp || !BN_mod_inverse(iqmp.get(), q.get(), p.get(), bnCtx.get()))
        throwCryptoError("RSA key generation failed");

    // Each handle returned by bnParam() lives until the end of its statement, long enough for the
    // magnitude to be copied out.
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
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_group_name(ctx.get(), "prime256v1") != 1)
        throwCryptoError("EC key generation could not start");
    const Pkey key = generate(std::move(ctx), "EC key generation failed");
    EcP256KeyNumbers numbers;
    // A coordinate with a zero top byte comes out shorter than 32 bytes, so encoders needing a
    // fixed width must pad it, as ecdsaP256Sha256Sign() does.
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
    // Both lengths go in as the buffer capacity and come back as the bytes written, which is why
    // they are compared with 32 again afterwards.
    std::size_t seedLength = 32, publicLength = 32;
    Ed25519KeyBytes bytes{SecureBytes(seedLength), QByteArray(32, Qt::Uninitialized)};
    if (EVP_PKEY_get_raw_private_key(key.get(), bytes.seed.data(), &seedLength) != 1
        || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(bytes.publicKey.data()),
                                       &publicLength)
               != 1
        || seedLength != 32 || publicLength != 32)
        throwCryptoError("Ed25519 key generation failed");
    return bytes;
}

// Rebuilds the key in three steps: the public point in uncompressed form, a parameter list with
// curve, point and scalar, and a key loaded from that list. The message is then hashed and signed
// in one call.
QByteArray ecdsaP256Sha256Sign(const EcP256KeyNumbers &key, QByteArrayView message)
{
    constexpr int kCoordinate = 32;
    // The copies below rely on this limit: a coordinate longer than 32 bytes would start before
    // its own field and overwrite what precedes it.
    if (key.x.size() > kCoordinate || key.y.size() > kCoordinate || key.d.size() == 0)
        throwCryptoError("Malformed P-256 key");
    // Uncompressed point layout: the marker byte 04, then x and y at 32 bytes each, 65 in all. The
    // zero fill supplies the padding for short coordinates.
    QByteArray point(1 + 2 * kCoordinate, '\0');
    point[0] = 0x04;
    // Right-aligns x in its field: 31 bytes start at index 1 + 32 - 31 = 2, leaving point[1] zero.
    std::copy(key.x.cbegin(), key.x.cend(), point.begin() + 1 + kCoordinate - key.x.size());
    std::copy(key.y.cbegin(), key.y.cend(), point.end() - key.y.size());
    // The builder keeps pointers to the scalar and the point rather than copies, so both must stay
    // alive until OSSL_PARAM_BLD_to_param has run.
    Bn scalar(BN_bin2bn(key.d.data(), int(key.d.size()), nullptr));
    std::unique_ptr<OSSL_PARAM_BLD, void (*)(OSSL_PARAM_BLD *)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    if (!scalar || !builder
        || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1
        || OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(),
                                            size_t(point.size()))
               != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) != 1)
        throwCryptoError("Cannot describe the P-256 key");
    // The private scalar's copy in the parameters is wiped before they are freed.
    std::unique_ptr<OSSL_PARAM, void (*)(OSSL_PARAM *)> params(
        OSSL_PARAM_BLD_to_param(builder.get()), [](OSSL_PARAM *p) {
            if (OSSL_PARAM *secret = OSSL_PARAM_locate(p, OSSL_PKEY_PARAM_PRIV_KEY))
                OPENSSL_cleanse(secret->data, secret->data_size);
            OSSL_PARAM_free(p);
        });
    PkeyCtx fromData(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY *raw = nullptr;
    if (!params || !fromData || EVP_PKEY_fromdata_init(fromData.get()) != 1
        || EVP_PKEY_fromdata(fromData.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) != 1)
        throwCryptoError("Cannot load the P-256 key");
    Pkey pkey(raw);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    // The call with a null output only reports the largest possible signature size.
    if (!digest || EVP_DigestSignInit_ex(digest.get(), nullptr, "SHA256", nullptr, nullptr, pkey.get(), nullptr) != 1
        || EVP_DigestSign(digest.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(message.data()),
                          size_t(message.size()))
               != 1)
        throwCryptoError("ECDSA signing failed");
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(digest.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.data()), size_t(message.size()))
        != 1)
        throwCryptoError("ECDSA signing failed");
    // A DER signature varies in length with its two integers, so the second call may write fewer
    // bytes than were reserved.
    signature.truncate(qsizetype(length));
    return signature;
}
