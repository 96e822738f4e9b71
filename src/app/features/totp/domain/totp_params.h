#pragma once

#include "features/totp/domain/totp_generator.h"

#include <QString>

#include <optional>

// How a stored TOTP text is turned into codes: a bare Base32 secret, or an "otpauth://" URI
// whose "secret", "period", "digits" and "algorithm" parameters are read (the label, the
// issuer and every other parameter are ignored).
struct TotpParams
{
    std::optional<QString> secret;
    int period = 30;
    int digits = 6;
    TotpAlgorithm algorithm = TotpAlgorithm::Sha1;

    static TotpParams parse(const QString &totp);
    static TotpAlgorithm algorithmFromString(const QString &name);

    bool operator==(const TotpParams &) const = default;
};
