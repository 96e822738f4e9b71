#pragma once

#include <QString>

// The passphrase of a Proton account's private key: bcrypt (version 2y, cost 10) of the account
// password under the first 22 characters of the key salt in bcrypt's base-64; the whole
// 60-character hash text. The salt arrives as base64 (white space and missing padding allowed).
// Throws FormatError "Invalid key salt" for a salt that is not base64 or shorter than 16 octets.
QString protonDerivePassphrase(const QString &password, const QString &keySalt);
