#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The login part of a Proton Pass item's content.
struct ProtonLoginContent
{
    QString email;
    QString username;
    QString password;
    QStringList urls;            // in the order read
    std::optional<QString> totp; // absent when missing or empty
};

// A Proton Pass item's content as far as the import reads it.
struct ProtonItemContent
{
    QString name;
    QString note;
    std::optional<ProtonLoginContent> login; // present: the item is a login
};

// Decodes the item's protobuf content: the item message's field 1 (metadata: 1 name, 2 note) and
// field 2 (login: 1 e-mail, 2 password, 3 URL repeated, 4 TOTP, 6 username), each only as a
// length-delimited field; other fields are skipped by their wire type. A later occurrence of a
// single field replaces an earlier one; text is UTF-8 with malformed sequences replaced. Throws
// FormatError "Unknown wire type: <n>" for wire types 3, 4, 6, 7 and "Data ends early" for data
// cut short.
ProtonItemContent decodeProtonItem(QByteArrayView bytes);
