/*
 * Does unsigned big-number arithmetic on big-endian byte strings through OpenSSL: a product, a
 * modular power, and the recovery of an RSA public exponent from private key parts. Results are as
 * short as possible, with no leading zero bytes, so a caller that needs a fixed width must pad on
 * the left. Failed arithmetic throws, while key parts that do not fit together give an absent
 * exponent.
 */
#include "core/crypto/big_unsigned.h"

#include "core/crypto/crypto_primitives.h"
#include "core/crypto/openssl_handles.h"

#include <openssl/bn.h>
#include <openssl/err.h>

namespace {

using BigNum = OpenSslBn;

BigNum bigNumFrom(QByteArrayView bytes)
{
    // Empty input becomes zero.
    BigNum n(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()), nullptr));
    if (!n)
        throwCryptoError("Big number setup failed");
    return n;
}

BigNum newBigNum()
{
    BigNum n(BN_new());
    if (!n)
        throwCryptoError("Big number setup failed");
    return n;
}

OpenSslBnCtx newBigNumCtx()
{
    // Temporaries come from OpenSSL's secure heap when one has been set up, since the operands may
    // be private key parts.
    OpenSslBnCtx ctx(BN_CTX_secure_new());
    if (!ctx)
        throwCryptoError("Big number setup failed");
    return ctx;
}

} // namespace

QByteArray bigUnsignedProduct(QByteArrayView a, QByteArrayView b)
{
    const BigNum x = bigNumFrom(a);
    const BigNum y = bigNumFrom(b);
    BigNum product = newBigNum();
    auto ctx = newBigNumCtx();
    if (BN_mul(product.get(), x.get(), y.get(), ctx.get()) != 1)
        throwCryptoError("Big number product failed");
    // A zero product has no bytes and comes back empty; 0x10 times 0x10 gives the two bytes 01 00.
    QByteArray out(BN_num_bytes(product.get()), Qt::Uninitialized);
    BN_bn2bin(product.get(), reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

SecureBytes bigUnsignedModPow(QByteArrayView base, QByteArrayView exponent, QByteArrayView modulus)
{
    const BigNum b = bigNumFrom(base);
    const BigNum e = bigNumFrom(exponent);
    const BigNum m = bigNumFrom(modulus);
    if (BN_is_zero(m.get()))
        throwCryptoError("Modulus is zero");
    // Marks the exponent as secret, so OpenSSL takes its constant-time path; the flag must be set
    // before the exponentiation.
    BN_set_flags(e.get(), BN_FLG_CONSTTIME);
    BigNum result = newBigNum();
    auto ctx = newBigNumCtx();
    if (BN_mod_exp(result.get(), b.get(), e.get(), m.get(), ctx.get()) != 1)
        throwCryptoError("Modular exponentiation failed");
    SecureBytes out(std::size_t(BN_num_bytes(result.get())));
    BN_bn2bin(result.get(), out.data());
    return out;
}

std::optional<std::uint32_t> rsaPublicExponentOf(QByteArrayView p, QByteArrayView q, QByteArrayView d, QByteArrayView u)
{
    const BigNum P = bigNumFrom(p);
    const BigNum Q = bigNumFrom(q);
    const BigNum D = bigNumFrom(d);
    const BigNum U = bigNumFrom(u);
    BN_set_flags(D.get(), BN_FLG_CONSTTIME);
    auto ctx = newBigNumCtx();
    // Keeps a failed calculation, which throws, apart from numbers that are not a valid key, which
    // return nothing.
    const auto check = [](int ok) {
        if (ok != 1)
            throwCryptoError("Big number arithmetic failed");
    };
    // Rules out zero and one first, because the primes serve as moduli below and p-1 and q-1 must
    // not be zero.
    if (BN_cmp(P.get(), BN_value_one()) <= 0 || BN_cmp(Q.get(), BN_value_one()) <= 0 || BN_is_zero(D.get()))
        return std::nullopt;

    BigNum product = newBigNum();
    const auto isInverse = [&](const BIGNUM *a, const BIGNUM *modulus) {
        check(BN_mod_mul(product.get(), U.get(), a, modulus, ctx.get()));
        return BN_is_one(product.get());
    };
    // Accepts u as the inverse of either prime modulo the other, since formats differ in the
    // order. For p=5 and q=11, u=9 passes because 45 mod 11 is 1.
    if (!isInverse(P.get(), Q.get()) && !isInverse(Q.get(), P.get()))
        return std::nullopt;

    BigNum pMinusOne = newBigNum();
    BigNum qMinusOne = newBigNum();
    BigNum divisor = newBigNum();
    BigNum lambda = newBigNum();
    BigNum remainder = newBigNum();
    check(BN_sub(pMinusOne.get(), P.get(), BN_value_one()));
    check(BN_sub(qMinusOne.get(), Q.get(), BN_value_one()));
    check(BN_gcd(divisor.get(), pMinusOne.get(), qMinusOne.get(), ctx.get()));
    check(BN_mul(product.get(), pMinusOne.get(), qMinusOne.get(), ctx.get()));
    // This is the least common multiple of p-1 and q-1; the division is exact, so the remainder is
    // not looked at. For 5 and 11: 4 times 10 is 40, divided by the gcd 2 gives 20.
    check(BN_div(lambda.get(), remainder.get(), product.get(), divisor.get(), ctx.get()));

    // With lambda 20, d=7 gives e=3, as 21 mod 20 is 1. A d computed modulo (p-1)(q-1), here 27,
    // leads to the same 3.
    BigNum e(BN_mod_inverse(nullptr, D.get(), lambda.get(), ctx.get()));
    ERR_clear_error(); // no inverse is an answer here, not a failure
    // The 32-bit limit is what makes the narrowing cast below lossless.
    if (!e || BN_num_bits(e.get()) > 32 || !BN_is_odd(e.get()) || BN_is_one(e.get()))
        return std::nullopt;
    return std::uint32_t(BN_get_word(e.get()));
}
