#pragma once

// Item types in declaration order; the wire number is the position plus one.
enum class CipherType { Login, SecureNote, Card, Identity, SshKey };

// Any wire number other than 2 to 5 (absent, 0, 1 or unknown) reads as a login.
inline CipherType cipherTypeFromWire(int wire)
{
    switch (wire) {
    case 2: return CipherType::SecureNote;
    case 3: return CipherType::Card;
    case 4: return CipherType::Identity;
    case 5: return CipherType::SshKey;
    default: return CipherType::Login;
    }
}

inline int cipherTypeToWire(CipherType type)
{
    return int(type) + 1;
}
