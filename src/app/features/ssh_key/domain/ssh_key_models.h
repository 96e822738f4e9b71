#pragma once

#include <QString>

enum class SshKeyType { Rsa, Ed25519, Ecdsa };

// A new key pair in the texts OpenSSH reads and writes.
struct SshKeyPair
{
    QString publicKey;   // the one-line public key: type, base64 blob, optional comment
    QString privateKey;  // the unencrypted "openssh-key-v1" private key file
    QString fingerprint; // "SHA256:" and the unpadded base64 of the blob's SHA-256
};
