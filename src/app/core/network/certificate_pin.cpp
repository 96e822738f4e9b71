/*
 * Compares certificates with a pinned fingerprint, both sides brought to bare lower-case hex.
 */
#include "core/network/certificate_pin.h"

#include "core/crypto/crypto_primitives.h"

QString certFingerprint(const QByteArray &der)
{
    return QString::fromLatin1(sha256(der).toHex());
}

QString normalizeFingerprint(const QString &typed)
{
    QString out = typed;
    // "AB:CD 01" becomes "abcd01".
    out.remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    return out.toLower();
}

bool matchesPin(const QByteArray &der, const QString &pin)
{
    return certFingerprint(der) == normalizeFingerprint(pin);
}

bool acceptRejectedCertificate(const QByteArray &der, bool hostNameMatches, const QString &pin, bool allowSelfSigned)
{
    // A pin decides alone: a match is accepted despite another host name, a mismatch refused even
    // with allowSelfSigned.
    if (!pin.isEmpty())
        return matchesPin(der, pin);
    return allowSelfSigned && hostNameMatches;
}
