/*
 * Makes one-time codes: generateTotp() decodes the Base32 secret to a key, takes the HMAC of the
 * time step's number with it and cuts decimal digits out of the result. Parameters out of range
 * and characters outside the alphabet end in a TotpError.
 */
#include "features/totp/domain/totp_generator.h"

#include "core/crypto/crypto_primitives.h"

namespace {

// Knows upper case only, so the caller converts first.
int base32Value(QChar c)
{
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        return c.unicode() - 'A';
    if (c >= QLatin1Char('2') && c <= QLatin1Char('7'))
        return c.unicode() - '2' + 26;
    return -1;
}

} // namespace

QByteArray decodeBase32Secret(const QString &secret)
{
    // Sites show secrets in groups of four ("JBSW Y3DP ..."), and users paste them that way:
    // spaces carry no data. Padding only ever ends the text; bits left over after the last
    // whole byte are dropped.
    QString text = secret.toUpper();
    text.remove(QLatin1Char(' '));
    while (text.endsWith(QLatin1Char('=')))
        text.chop(1);
    const qsizetype dataEnd = text.size();
    QByteArray out;
    out.reserve(dataEnd * 5 / 8);
    quint32 buffer = 0;
    int bits = 0;
    for (qsizetype i = 0; i < dataEnd; ++i) {
        const int value = base32Value(text.at(i));
        if (value < 0)
            throw TotpError(QStringLiteral("totp_invalid_secret"));
        // Each character adds five bits, and a byte goes out once eight are there: "ME" is 12 and
        // 4, so the buffer holds 388 in ten bits, 388 >> 2 gives 97, and two bits stay. At most 12
        // bits are pending, so older ones may fall off the top.
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xff));
        }
    }
    return out;
}

QString generateTotp(const QString &secret, qint64 msSinceEpoch, TotpAlgorithm algorithm, int period, int digits)
{
    if (period < 1 || digits < 1 || digits > 10)
        throw TotpError(QStringLiteral("totp_invalid_parameters"));
    const QByteArray key = decodeBase32Secret(secret);
    const quint64 step = quint64(msSinceEpoch / 1000) / quint64(period);
    QByteArray counter(8, '\0');
    // Big-endian: the lowest byte of the step goes last.
    for (int i = 0; i < 8; ++i)
        counter[7 - i] = char((step >> (8 * i)) & 0xff);
    QByteArray mac;
    switch (algorithm) {
    case TotpAlgorithm::Sha1: mac = hmacSha1(key, counter); break;
    case TotpAlgorithm::Sha256: mac = hmacSha256(key, counter); break;
    case TotpAlgorithm::Sha512: mac = hmacSha512(key, counter); break;
    }
    // The offset is at most 15, so the four bytes read end at index 18 or before, inside even a
    // 20-byte SHA-1 result.
    const int offset = quint8(mac.at(mac.size() - 1)) & 0x0f;
    const quint64 binary = (quint64(quint8(mac.at(offset)) & 0x7f) << 24) | (quint64(quint8(mac.at(offset + 1))) << 16)
                           | (quint64(quint8(mac.at(offset + 2))) << 8) | quint64(quint8(mac.at(offset + 3)));
    // Ten digits need a modulus of 10000000000, beyond 32 bits. With six digits, 1234000042 leaves
    // 42, shown as "000042".
    quint64 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    return QString::number(binary % modulus).rightJustified(digits, QLatin1Char('0'));
}
