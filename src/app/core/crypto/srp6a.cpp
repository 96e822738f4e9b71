/*
 * Runs the client side of an SRP-6a login in one pass and offers checks for the group it uses.
 * srp6aClient() takes the server's values together with the user's name, password and secret, and
 * derives the client's public value, the session key and both proofs. It rejects only plainly
 * unusable groups; whether the modulus is a safe prime is tested separately by srpIsSafeGroup(),
 * which srp6aClient() does not call. Values enter the hashes in a fixed order and with fixed
 * padding, and a change to either gives proofs the server will not accept.
 */
#include "core/crypto/srp6a.h"

#include "core/crypto/crypto_primitives.h"
#include "core/crypto/openssl_handles.h"

#include <openssl/err.h>

namespace {

// Reads a big-endian number; an empty input becomes zero.
OpenSslBn srpNumber(QByteArrayView bytes)
{
    OpenSslBn value(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()), nullptr));
    if (!value)
        throwCryptoError("srp_number_failed");
    return value;
}

OpenSslBn srpNewNumber()
{
    OpenSslBn value(BN_new());
    if (!value)
        throwCryptoError("srp_number_failed");
    return value;
}

// The number as exactly `length` big-endian bytes, zeros on the left.
SecureBytes srpPadded(const BIGNUM *value, int length)
{
    SecureBytes out{std::size_t(length)};
    if (BN_bn2binpad(value, out.data(), length) != length)
        throwCryptoError("srp_number_failed");
    return out;
}

// Drops leading zeros, so the length varies with the value and zero gives an empty buffer.
// srpPadded() is the one to use where a hash needs a fixed width.
SecureBytes srpMinimal(const BIGNUM *value)
{
    SecureBytes out{std::size_t(BN_num_bytes(value))};
    BN_bn2bin(value, out.data());
    return out;
}

void srpCheck(int ok)
{
    if (ok != 1)
        throwCryptoError("srp_number_failed");
}

} // namespace

SrpClientResult srp6aClient(const SrpClientInput &input)
{
    const OpenSslBnCtx ctx(BN_CTX_new());
    const OpenSslBn N = srpNumber(input.modulus);
    const OpenSslBn g = srpNewNumber();
    srpCheck(BN_set_word(g.get(), input.generator));
    // Requires N > 2 and 0 < g < N, so the reductions below have a usable modulus.
    if (!ctx || BN_cmp(N.get(), BN_value_one()) <= 0 || BN_is_word(N.get(), 2) || BN_cmp(g.get(), N.get()) >= 0
        || BN_is_zero(g.get()))
        throwCryptoError("srp_invalid_group");
    const int padLength = BN_num_bytes(N.get());
    // Hashes the parts back to back with no separators or lengths, so their order and padding
    // alone decide the result.
    const auto hash = [&input](std::initializer_list<QByteArrayView> parts) {
        MessageDigest digest(input.hash);
        for (QByteArrayView part : parts)
            digest.update(part);
        return digest.finishSecret();
    };
    const SecureBytes paddedG = srpPadded(g.get(), padLength);

    const OpenSslBn B = srpNumber(input.serverEphemeral);
    const OpenSslBn bModN = srpNewNumber();
    // Reducing first catches every multiple of N, not just zero itself. SRP-6a has the client
    // abort on such a value.
    srpCheck(BN_mod(bModN.get(), B.get(), N.get(), ctx.get()));
    if (BN_is_zero(bModN.get()))
        throwCryptoError("srp_invalid_server_ephemeral");

    const OpenSslBn a = srpNumber(input.clientSecret.view());
    // Asks BN_mod_exp for its constant-time path, so that the secret exponent does not show in the
    // timing. The same is done for x and the final exponent.
    BN_set_flags(a.get(), BN_FLG_CONSTTIME);
    const OpenSslBn A = srpNewNumber();
    srpCheck(BN_mod_exp(A.get(), g.get(), a.get(), N.get(), ctx.get()));
    SrpClientResult result;
    const SecureBytes paddedA = srpPadded(A.get(), padLength);
    result.clientEphemeral = paddedA.toByteArray();

    // The server's value is hashed exactly as received, while A is padded to the modulus length;
    // leading zeros in the former therefore change u.
    const SecureBytes uBytes = hash({paddedA.view(), input.serverEphemeral});
    const OpenSslBn u = srpNumber(uBytes.view());
    // With u at zero the exponent a + u * x would shrink to a, and the password would no longer
    // matter.
    if (BN_is_zero(u.get()))
        throwCryptoError("srp_invalid_scramble");
    result.u = srpMinimal(u.get()).toByteArray();

    // x = H(salt | H(username ":" password)), with the inner hash passed on as raw bytes.
    const SecureBytes inner = hash({input.username, ":", input.password.view()});
    const SecureBytes xBytes = hash({input.salt, inner.view()});
    const OpenSslBn x = srpNumber(xBytes.view());
    BN_set_flags(x.get(), BN_FLG_CONSTTIME);
    result.x = srpMinimal(x.get());

    const SecureBytes kBytes = hash({input.modulus, paddedG.view()});
    const OpenSslBn k = srpNumber(kBytes.view());
    result.k = srpMinimal(k.get()).toByteArray();

    // S = (B - k * g^x mod N) ^ ((a + u * x) mod (N - 1)) mod N, the base taken in 0 .. N-1.
    const OpenSslBn gx = srpNewNumber();
    const OpenSslBn kgx = srpNewNumber();
    const OpenSslBn base = srpNewNumber();
    srpCheck(BN_mod_exp(gx.get(), g.get(), x.get(), N.get(), ctx.get()));
    srpCheck(BN_mod_mul(kgx.get(), k.get(), gx.get(), N.get(), ctx.get()));
    // BN_mod_sub keeps the result from going negative: with N = 23, B = 3 and k * g^x = 5 the base
    // is 21, not -2.
    srpCheck(BN_mod_sub(base.get(), bModN.get(), kgx.get(), N.get(), ctx.get()));
    const OpenSslBn nMinusOne(BN_dup(N.get()));
    if (!nMinusOne)
        throwCryptoError("srp_number_failed");
    srpCheck(BN_sub_word(nMinusOne.get(), 1));
    const OpenSslBn ux = srpNewNumber();
    const OpenSslBn exponent = srpNewNumber();
    srpCheck(BN_mul(ux.get(), u.get(), x.get(), ctx.get()));
    // Powers modulo a prime N repeat every N - 1, so the exponent can be reduced without changing
    // S. For N = 23, a = 20 and u * x = 30 it becomes 50 mod 22 = 6.
    srpCheck(BN_mod_add(exponent.get(), a.get(), ux.get(), nMinusOne.get(), ctx.get()));
    BN_set_flags(exponent.get(), BN_FLG_CONSTTIME);
    const OpenSslBn S = srpNewNumber();
    srpCheck(BN_mod_exp(S.get(), base.get(), exponent.get(), N.get(), ctx.get()));
    result.premasterSecret = srpMinimal(S.get());
    // The session key hashes S padded to the modulus length, whereas premasterSecret holds it
    // without leading zeros.
    result.sessionKey = hash({srpPadded(S.get(), padLength).view()});

    const QByteArray hN = hash({input.modulus}).toByteArray();
    const QByteArray hG = hash({paddedG.view()}).toByteArray();
    QByteArray xored(hN.size(), Qt::Uninitialized);
    // Both hashes come from the same algorithm, so hG is as long as hN.
    for (qsizetype i = 0; i < hN.size(); ++i)
        xored[i] = char(hN[i] ^ hG[i]);
    const QByteArray hI = hash({input.username}).toByteArray();
    // Client proof: H(H(N) xor H(g) | H(username) | salt | A | B | K), where g was padded before
    // hashing.
    const SecureBytes m1 = hash(
        {xored, hI, input.salt, paddedA.view(), input.serverEphemeral, result.sessionKey.view()});
    result.clientProof = m1.toByteArray();
    // Covers the client proof as well, so it has to be computed after m1. Nothing here compares it
    // with the server's answer; that is left to the caller.
    result.expectedServerProof = hash({paddedA.view(), m1.view(), result.sessionKey.view()}).toByteArray();
    ERR_clear_error();
    return result;
}

// Accepts a group when N and q = (N - 1) / 2 are both prime and 1 < g < N - 1. N = 23 with g = 5
// passes, as q = 11; N = 13 fails, as q = 6.
bool srpIsSafeGroup(QByteArrayView modulus, unsigned generator)
{
    const OpenSslBnCtx ctx(BN_CTX_new());
    const OpenSslBn N = srpNumber(modulus);
    const OpenSslBn q = srpNewNumber();
    const OpenSslBn g = srpNewNumber();
    const OpenSslBn nMinusOne = srpNewNumber();
    if (!ctx)
        throwCryptoError("srp_number_failed");
    srpCheck(BN_set_word(g.get(), generator));
    // The cheap tests come before the slow prime tests. An odd N also makes the halving below
    // exact.
    if (!BN_is_odd(N.get()) || BN_cmp(N.get(), g.get()) <= 0)
        return false;
    srpCheck(BN_sub(nMinusOne.get(), N.get(), BN_value_one()));
    srpCheck(BN_rshift1(q.get(), nMinusOne.get()));
    // In a group of order 2q the only elements of order 1 or 2 are 1 and N - 1.
    if (BN_cmp(g.get(), BN_value_one()) <= 0 || BN_cmp(g.get(), nMinusOne.get()) >= 0)
        return false;
    const int nPrime = BN_check_prime(N.get(), ctx.get(), nullptr);
    // q is tested only once N has proved prime. A negative answer means the test itself failed,
    // which is thrown rather than reported as an unsuitable group.
    const int qPrime = nPrime == 1 ? BN_check_prime(q.get(), ctx.get(), nullptr) : 0;
    if (nPrime < 0 || qPrime < 0)
        throwCryptoError("srp_number_failed");
    ERR_clear_error();
    return nPrime == 1 && qPrime == 1;
}

// Counts significant bits, ignoring leading zero bytes; an empty or all-zero modulus gives 0.
int srpModulusBits(QByteArrayView modulus)
{
    qsizetype first = 0;
    while (first < modulus.size() && modulus[first] == '\0')
        ++first;
    if (first == modulus.size())
        return 0;
    // Whole bytes after the first nonzero one count 8 each, and the loop adds the bits of that top
    // byte. For 00 01 FF this is 8 + 1 = 9.
    int bits = int(modulus.size() - first - 1) * 8;
    for (std::uint8_t top = std::uint8_t(modulus[first]); top != 0; top >>= 1)
        ++bits;
    return bits;
}
