#include "platform/passkey/attestation_object.h"

#include "platform/passkey/passkey_ceremony_types.h"

#include <QCborMap>
#include <QCborValue>

QByteArray passkeyAttestationObject(const QString &format, const QByteArray &statement, const QByteArray &authData)
{
    QCborValue statementValue = QCborMap();
    if (!statement.isEmpty()) {
        QCborParserError error;
        statementValue = QCborValue::fromCbor(statement, &error);
        if (error.error != QCborError::NoError)
            throw PasskeyAuthenticatorError(PasskeyAuthenticatorError::Kind::Other,
                                            QStringLiteral("unreadable attestation statement"));
    }
    // A map is written in the order its keys went in (Qt does not sort them): this is the
    // canonical one.
    const QCborMap object{{QStringLiteral("fmt"), format},
                          {QStringLiteral("attStmt"), statementValue},
                          {QStringLiteral("authData"), authData}};
    return QCborValue(object).toCbor();
}
