#include "core/crypto/cipher_string.h"

#include <QList>
#include <QStringDecoder>

std::optional<CipherStringPrefix> splitCipherStringPrefix(QStringView text)
{
    const qsizetype dot = text.indexOf(u'.');
    if (dot != 1 && dot != 2)
        return CipherStringPrefix{0, text};
    bool ok = false;
    const int type = text.first(dot).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return CipherStringPrefix{type, text.sliced(dot + 1)};
}

std::optional<QByteArray> decodeStrictBase64(QStringView text)
{
    QByteArray latin1;
    latin1.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        latin1.append(char(c.unicode()));
    }
    auto result = QByteArray::fromBase64Encoding(latin1, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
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

QString CipherString::writeAesCbcHmac(const QByteArray &iv, const QByteArray &data,
                                      const QByteArray &mac)
{
    return QStringLiteral("2.") + QLatin1String(iv.toBase64()) + u'|'
        + QLatin1String(data.toBase64()) + u'|' + QLatin1String(mac.toBase64());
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
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
