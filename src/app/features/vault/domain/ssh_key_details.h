#pragma once

#include <QString>

#include <optional>

struct SshKeyDetails
{
    std::optional<QString> privateKey;
    std::optional<QString> publicKey;
    std::optional<QString> keyFingerprint;

    bool operator==(const SshKeyDetails &) const = default;
};
