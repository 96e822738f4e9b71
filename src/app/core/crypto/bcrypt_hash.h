#pragma once

// bcrypt (Provos and Mazières) through the system's crypt library (libxcrypt).

#include <QByteArrayView>
#include <QString>

// The 60-character hash text of `password` under `setting`, a salt text such as
// "$2y$10$" followed by 22 characters of bcrypt's base-64. Throws CryptoError when the library
// refuses the setting. Passwords are cut at 72 bytes, as bcrypt does.
QString bcryptHash(QByteArrayView password, const QString &setting);

// bcrypt's base-64: the alphabet "./A-Za-z0-9", six bits a character, most significant first,
// no padding (16 bytes give 22 characters).
QString bcryptBase64(QByteArrayView bytes);
