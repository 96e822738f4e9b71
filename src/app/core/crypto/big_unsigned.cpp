#include "core/crypto/big_unsigned.h"

#include "core/crypto/crypto_primitives.h"
#include "core/crypto/openssl_handles.h"

#include <openssl/bn.h>

namespace {

using BigNum = OpenSslBn;

BigNum bigNumFrom(QByteArrayView bytes)
{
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
    BN_set_flags(e.get(), BN_FLG_CONSTTIME);
    BigNum result = newBigNum();
    auto ctx = newBigNumCtx();
    if (BN_mod_exp(result.get(), b.get(), e.get(), m.get(), ctx.get()) != 1)
        throwCryptoError("Modular exponentiation failed");
    SecureBytes out(std::size_t(BN_num_bytes(result.get())));
    BN_bn2bin(result.get(), out.data());
    return out;
}
