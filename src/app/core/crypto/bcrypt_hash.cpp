#include "core/crypto/bcrypt_hash.h"

#include "core/crypto/crypto_primitives.h"

#include <openssl/crypto.h>

#include <crypt.h>

#include <cstring>
#include <memory>

namespace {

// The library's work area holds the password and the key schedule: cleared before it is freed.
struct CryptDataCleanse
{
    void operator()(crypt_data *data) const
    {
        OPENSSL_cleanse(data, sizeof(crypt_data));
        delete data;
    }
};

} // namespace

QString bcryptHash(QByteArrayView password, const QString &setting)
{
    const QByteArray settingBytes = setting.toLatin1();
    if (!setting.startsWith(QLatin1String("$2")) || password.contains('\0'))
        throwCryptoError("bcrypt setting refused");
    std::unique_ptr<crypt_data, CryptDataCleanse> work(new crypt_data);
    std::memset(work.get(), 0, sizeof(crypt_data));
    // The password must end with a NUL for the library: copied into its own work area.
    const std::size_t length = std::min<std::size_t>(std::size_t(password.size()), sizeof(work->input) - 1);
    if (length > 0) // an empty view may have no data pointer at all
        std::memcpy(work->input, password.data(), length);
    work->input[length] = '\0';
    const char *hash = crypt_rn(work->input, settingBytes.constData(), work.get(), int(sizeof(crypt_data)));
    if (!hash || hash[0] == '*')
        throwCryptoError("bcrypt setting refused");
    const QString result = QString::fromLatin1(hash);
    if (result.size() != 60)
        throwCryptoError("bcrypt result of a wrong length");
    return result;
}

QString bcryptBase64(QByteArrayView bytes)
{
    static const char alphabet[] = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype left = std::min<qsizetype>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (left > 1)
            group |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        if (left > 2)
            group |= std::uint32_t(std::uint8_t(bytes[i + 2]));
        for (qsizetype c = 0; c <= left; ++c)
            out.append(QLatin1Char(alphabet[(group >> (18 - 6 * c)) & 0x3F]));
    }
    return out;
}
