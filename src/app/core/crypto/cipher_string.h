#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The text form of an encrypted value: "<type>.<iv>|<data>|<mac>" in standard base64.
// Type 2 (AES-256-CBC + HMAC-SHA256) is the only one written; type 4 (RSA-OAEP-SHA1) is one
// base64 block; a text without a one- or two-character prefix is type 0.
class CipherString
{
public:
    static constexpr int kAesCbcHmac = 2;
    static constexpr int kRsaOaepSha1 = 4;

    int encType = 0;
    QByteArray iv; // empty for type 4
    QByteArray data;
    std::optional<QByteArray> mac; // absent with only two parts and for type 4

    // Absent for the empty text and for any text that does not parse; never throws.
    static std::optional<CipherString> tryParse(QStringView text);
    // "2." + base64(iv) + "|" + base64(data) + "|" + base64(mac).
    static QString writeAesCbcHmac(const QByteArray &iv, const QByteArray &data, const QByteArray &mac);

    QString toString() const;
};

// The type prefix rule shared with the batch decryption: the first "." at index 1 or 2 gives a
// decimal type and the body after it; otherwise type 0 and the whole text. Absent when the
// prefix is not an integer.
template<typename View>
struct CipherStringPrefixOf
{
    int encType = 0;
    View body;
};
using CipherStringPrefix = CipherStringPrefixOf<QStringView>;
std::optional<CipherStringPrefix> splitCipherStringPrefix(QStringView text);
// The same over a text's UTF-8 bytes, one character each. It reads the type as the text's rule
// does: a dot at 1 or 2 after anything beyond ASCII is no type, in bytes as in characters.
std::optional<CipherStringPrefixOf<QByteArrayView>> splitCipherStringPrefix(QByteArrayView text);

// Strict standard base64 (RFC 4648 alphabet, "=" padding to a multiple of four characters);
// absent when it does not decode.
std::optional<QByteArray> decodeStrictBase64(QStringView text);
// The same into a caller's buffer (resized, capacity kept), for decoding many values; from a
// text or its bytes, where any byte beyond ASCII fails as a character beyond it does.
bool decodeStrictBase64(QStringView text, QByteArray &out);
bool decodeStrictBase64(QByteArrayView text, QByteArray &out);

// UTF-8 decoding that refuses malformed input (a byte order mark is kept as a character).
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);
