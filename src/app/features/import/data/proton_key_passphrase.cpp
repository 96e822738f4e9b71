/*
 * Derives a key passphrase by cleaning and decoding the base64 salt and running bcrypt over the
 * UTF-8 password with it.
 */
#include "features/import/data/proton_key_passphrase.h"

#include "core/crypto/bcrypt_hash.h"
#include "core/errors.h"
#include "platform/memory/secure_bytes.h"

#include <QByteArray>

QString protonDerivePassphrase(const QString &password, const QString &keySalt)
{
    QByteArray base64;
    for (QChar c : keySalt)
        if (!c.isSpace())
            base64.append(c.toLatin1());
    while (base64.size() % 4 != 0)
        base64.append('=');
    const auto salt = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || salt.decoded.size() < 16)
        throw FormatError(QStringLiteral("Invalid key salt"));
    // Sixteen octets are 128 bits, which at 6 bits a character need 22 characters, hence the
    // minimum salt size above.
    const QString setting = QStringLiteral("$2y$10$") + bcryptBase64(*salt).left(22);
    const SecureBytes secret = SecureBytes::fromByteArray(password.toUtf8());
    return bcryptHash(secret.view(), setting);
}
