#pragma once

#include <QString>

#include <optional>

// An SSH key's values: as the user reads them, or as the server's record holds them (cipher strings).
template<typename TextType>
struct SshKeyRecord
{
    using Text = TextType;
    std::optional<Text> privateKey;
    std::optional<Text> publicKey;
    std::optional<Text> keyFingerprint;

    bool operator==(const SshKeyRecord &) const = default;
};

using SshKeyDetails = SshKeyRecord<QString>;
