#include "core/network/certificate_pin.h"

#include "core/crypto/crypto_primitives.h"

QString certFingerprint(const QByteArray &der)
{
    return QString::fromLatin1(sha256(der).toHex());
}

QString normalizeFingerprint(const QString &typed)
{
    QString out = typed;
    out.remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    return out.toLower();
}

bool acceptRejectedCertificate(const QByteArray &der, const QString &pin, bool allowSelfSigned)
{
    if (!pin.isEmpty())
        return certFingerprint(der) == normalizeFingerprint(pin);
    return allowSelfSigned;
}
