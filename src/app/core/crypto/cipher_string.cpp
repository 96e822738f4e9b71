/*
 * Turns the text form of an encrypted value into its type and raw bytes and back, and decodes
 * plaintext bytes as UTF-8. In parsing, the prefix gives the type, the type decides whether the
 * body is one base64 block or parts split at "|", and each part used goes through the strict
 * decoder. The prefix rule and the decoder are templates, so the UTF-16 and byte overloads share
 * one rule. Bad input comes back as an absent value or false.
 */
#include "core/crypto/cipher_string.h"

#include <algorithm>

#include <QList>
#include <QStringDecoder>

#include <array>
#include <type_traits>

namespace {

char16_t codeOf(QChar c)
{
    return c.unicode();
}
// Without the unsigned cast, a byte such as 0xE9 would become 0xFFE9 where char is signed.
char16_t codeOf(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}
int typeNumber(QStringView digits, bool *ok)
{
    return digits.toInt(ok, 10);
}
int typeNumber(QByteArrayView digits, bool *ok)
{
    return QString::fromLatin1(digits).toInt(ok, 10);
}

// A missing dot (index -1) and a leading dot both give type 0 with the whole text as body. "12.x"
// has its dot at 2, so the type is 1 * 10 + 2 = 12 and the body "x".
template<typename View>
std::optional<CipherStringPrefixOf<View>> splitPrefix(View text, qsizetype dot)
{
    if (dot != 1 && dot != 2)
        return CipherStringPrefixOf<View>{0, text};
    const View digits = text.first(dot);
    const auto isDigit = [](auto c) { return codeOf(c) >= u'0' && codeOf(c) <= u'9'; };
    // The usual one or two digits without the locale-aware number parser.
    if (std::all_of(digits.begin(), digits.end(), isDigit)) {
        int type = 0;
        for (const auto c : digits)
            type = type * 10 + (codeOf(c) - u'0');
        return CipherStringPrefixOf<View>{type, text.sliced(dot + 1)};
    }
    bool ok = false;
    // Reached when a character is not an ASCII digit. The parser still takes a sign, so "-1." is
    // type -1, while "a." is refused.
    const int type = typeNumber(digits, &ok);
    if (!ok)
        return std::nullopt;
    return CipherStringPrefixOf<View>{type, text.sliced(dot + 1)};
}

} // namespace

std::optional<CipherStringPrefix> splitCipherStringPrefix(QStringView text)
{
    return splitPrefix(text, text.indexOf(u'.'));
}

std::optional<CipherStringPrefixOf<QByteArrayView>> splitCipherStringPrefix(QByteArrayView text)
{
    return splitPrefix(text, text.indexOf('.'));
}

namespace {

// Table lookup instead of QByteArray::fromBase64: decryption decodes three parts of every
// value, and Qt's per-character decoder dominated the cost of bulk decryption.
constexpr std::array<qint8, 128> kBase64Values = [] {
    std::array<qint8, 128> table{};
    // Widened to quint32, -1 has its top bit set, which is what the decoder tests for.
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

template<typename Char>
bool decodeBase64(const Char *in, qsizetype length, QByteArray &out)
{
    if (length % 4 != 0)
        return false;
    qsizetype padding = 0;
    if (length > 0 && in[length - 1] == '=')
        padding = in[length - 2] == '=' ? 2 : 1;
    // The exact output size: eight characters ending in one "=" give 8 / 4 * 3 - 1 = 5 bytes. A
    // bad character found later leaves out resized and partly written, so its content counts only
    // when the result is true.
    out.resize(length / 4 * 3 - padding);
    char *o = out.data();
    const auto value = [](Char c) {
        const auto code = std::make_unsigned_t<Char>(c);
        return code < 128 ? quint32(kBase64Values[code]) : 0xffffffffu;
    };
    const qsizetype whole = (length - padding) / 4 * 4;
    for (qsizetype i = 0; i < whole; i += 4) {
        const quint32 a = value(in[i]), b = value(in[i + 1]), c = value(in[i + 2]), d = value(in[i + 3]);
        // Valid values stop at 63, so one test of the joined bits finds a bad character among the
        // four. "=" is not in the table either, which keeps padding out of the middle.
        if ((a | b | c | d) & 0x80000000u)
            return false;
        const quint32 bits = a << 18 | b << 12 | c << 6 | d;
        *o++ = char(bits >> 16);
        *o++ = char(bits >> 8);
        *o++ = char(bits);
    }
    // The padded last group, if there is one. "TQ==" leaves T = 19 and Q = 16, so bits is 19 * 64
    // + 16 = 1232, and 1232 >> 4 = 77 is the single byte "M".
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

} // namespace

bool decodeStrictBase64(QStringView text, QByteArray &out)
{
    return decodeBase64(text.utf16(), text.size(), out);
}

bool decodeStrictBase64(QByteArrayView text, QByteArray &out)
{
    return decodeBase64(text.data(), text.size(), out);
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

    // Every type but 4 takes this path, whatever its number. An empty third part decodes to an
    // empty mac, which is not the same as an absent one.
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

// A value parsed without a prefix has type 0 and is written with "0." in front.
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
    // The conversion runs when the result is assigned to a QString, so hasError() means something
    // only after this line. Being stateless, the decoder counts a sequence cut off at the end as
    // an error instead of waiting for more bytes.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
