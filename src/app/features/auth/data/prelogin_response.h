#pragma once

#include <QJsonObject>

#include <optional>

// An account's key-derivation parameters as the server's prelogin answers them.
struct PreloginResponse
{
    static constexpr int kKdfPbkdf2Sha256 = 0;
    static constexpr int kKdfArgon2id = 1;
    static constexpr int kDefaultArgon2MemoryMiB = 64;
    static constexpr int kDefaultArgon2Parallelism = 4;

    int kdf = kKdfPbkdf2Sha256;
    int kdfIterations = 0;
    std::optional<int> kdfMemory;      // MiB; absent means 64
    std::optional<int> kdfParallelism; // absent means 4

    bool operator==(const PreloginResponse &) const = default;

    // camelCase keys; JSON null counts as absent. JsonTypeError for a missing or non-numeric
    // kdf or kdfIterations, or a non-numeric memory or parallelism; KdfOutOfRangeException for
    // a number that is not an integer in range.
    static PreloginResponse fromJson(const QJsonObject &json);
    // The costs lie within KdfBounds (an unknown kdf is left to the derivation to refuse).
    bool isWithinBounds() const;
    // {"kdf", "kdfIterations", "kdfMemory", "kdfParallelism"} in this order, absent ones null.
    QByteArray toJsonText() const;
    QJsonObject toJson() const;
};
