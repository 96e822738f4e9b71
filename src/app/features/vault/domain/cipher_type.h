#pragma once

// Item types in declaration order; the wire number is the position plus one.
enum class CipherType { login, secureNote, card, identity, sshKey };

// Any wire number other than 2 to 5 (absent, 0, 1 or unknown) reads as a login.
inline CipherType cipherTypeFromWire(int wire)
{
    switch (wire) {
    case 2: return CipherType::secureNote;
    case 3: return CipherType::card;
    case 4: return CipherType::identity;
    case 5: return CipherType::sshKey;
    default: return CipherType::login;
    }
}

inline int cipherTypeToWire(CipherType type)
{
    return int(type) + 1;
}
