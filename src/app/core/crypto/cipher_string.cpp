#include "core/crypto/cipher_string.h"

#include <algorithm>

#include <QList>
#include <QStringDecoder>

#include <array>

std::optional<CipherStringPrefix> splitCipherStringPrefix(QStringView text)
{
    const qsizetype dot = text.indexOf(u'.');
    if (dot != 1 && dot != 2)
        return CipherStringPrefix{0, text};
    const QStringView digits = text.first(dot);
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    // The usual one or two digits without the locale-aware number parser.
    if (std::all_of(digits.begin(), digits.end(), isDigit)) {
        int type = 0;
        for (const QChar c : digits)
            type = type * 10 + (c.unicode() - u'0');
        return CipherStringPrefix{type, text.sliced(dot + 1)};
    }
    bool ok = false;
    const int type = digits.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return CipherStringPrefix{type, text.sliced(dot + 1)};
}

namespace {

// Table lookup instead of QByteArray::fromBase64: decryption decodes three parts of every
// value, and Qt's per-character decoder dominated the cost of bulk decryption.
constexpr std::array<qint8, 128> kBase64Values = [] {
    std::array<qint8, 128> table{};
    table.fill(-1);
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = qint8(i);
        table['a' + i] = qint8(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        table['0' + i] = qint8(52 + i);
    table['+'] = 62;
    table['/'] = 63;
    return table;
}();

} // namespace

bool decodeStrictBase64(QStringView text, QByteArray &out)
{
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return false;
    qsizetype padding = 0;
    if (length > 0 && text[length - 1] == u'=')
        padding = text[length - 2] == u'=' ? 2 : 1;
    out.resize(length / 4 * 3 - padding);
    char *o = out.data();
    const char16_t *in = text.utf16();
    const auto value = [](char16_t c) { return c < 128 ? quint32(kBase64Values[c]) : 0xffffffffu; };
    const qsizetype whole = (length - padding) / 4 * 4;
    for (qsizetype i = 0; i < whole; i += 4) {
        const quint32 a = value(in[i]), b = value(in[i + 1]), c = value(in[i + 2]), d = value(in[i + 3]);
        if ((a | b | c | d) & 0x80000000u)
            return false;
        const quint32 bits = a << 18 | b << 12 | c << 6 | d;
        *o++ = char(bits >> 16);
        *o++ = char(bits >> 8);
        *o++ = char(bits);
    }
    quint32 bits = 0;
    for (qsizetype i = whole; i < length - padding; ++i) {
        const quint32 v = value(in[i]);
        if (v & 0x80000000u)
            return false;
        bits = bits << 6 | v;
    }
    if (padding == 1) {
        *o++ = char(bits >> 10);
        *o++ = char(bits >> 2);
    } else if (padding == 2) {
        *o++ = char(bits >> 4);
    }
    return true;
}

std::optional<QByteArray> decodeStrictBase64(QStringView text)
{
    QByteArray out;
    if (!decodeStrictBase64(text, out))
        return std::nullopt;
    return out;
}

std::optional<CipherString> CipherString::tryParse(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    const auto prefix = splitCipherStringPrefix(text);
    if (!prefix)
        return std::nullopt;

    CipherString cs;
    cs.encType = prefix->encType;
    if (cs.encType == kRsaOaepSha1) {
        auto data = decodeStrictBase64(prefix->body);
        if (!data)
            return std::nullopt;
        cs.data = std::move(*data);
        return cs;
    }

    const auto parts = prefix->body.split(u'|');
    if (parts.size() < 2)
        return std::nullopt;
    auto iv = decodeStrictBase64(parts[0]);
    auto data = decodeStrictBase64(parts[1]);
    if (!iv || !data)
        return std::nullopt;
    cs.iv = std::move(*iv);
    cs.data = std::move(*data);
    if (parts.size() >= 3) {
        auto mac = decodeStrictBase64(parts[2]);
        if (!mac)
            return std::nullopt;
        cs.mac = std::move(*mac);
    }
    return cs;
}

QString CipherString::writeAesCbcHmac(const QByteArray &iv, const QByteArray &data, const QByteArray &mac)
{
    return QStringLiteral("2.") + QLatin1String(iv.toBase64()) + u'|' + QLatin1String(data.toBase64()) + u'|'
           + QLatin1String(mac.toBase64());
}

QString CipherString::toString() const
{
    QString out = QString::number(encType) + u'.';
    if (encType == kRsaOaepSha1)
        return out + QLatin1String(data.toBase64());
    out += QLatin1String(iv.toBase64()) + u'|' + QLatin1String(data.toBase64());
    if (mac)
        out += u'|' + QLatin1String(mac->toBase64());
    return out;
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    // Most plaintexts are ASCII, which needs no validation and converts with Latin-1's fast path.
    if (!bytes.isEmpty() && std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), bytes.size());
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
