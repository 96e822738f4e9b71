#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QString>

enum class TotpAlgorithm { Sha1, Sha256, Sha512 };

// A secret that is not Base32 (RFC 4648 alphabet), or parameters no code can be made with.
class TotpError : public CodedException
{
public:
    using CodedException::CodedException;
};

// RFC 4648 Base32 of the secret in upper case, with or without its "=" padding. Any character
// outside the alphabet (a space, say) throws TotpError.
QByteArray decodeBase32Secret(const QString &secret);

// RFC 6238 time-based code (RFC 4226 dynamic truncation) for the time step
// (msSinceEpoch / 1000) / period, as `digits` decimal digits with leading zeros.
QString generateTotp(const QString &secret, qint64 msSinceEpoch, TotpAlgorithm algorithm, int period, int digits);
