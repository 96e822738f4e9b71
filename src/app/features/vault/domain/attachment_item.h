#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Decrypted metadata of one attachment.
struct AttachmentItem
{
    QString id;
    QString fileName;
    qint64 size = 0;                    // bytes; 0 when unknown
    QString sizeName;                   // the server's display text; empty when none
    std::optional<QByteArray> keyBytes; // the 64-byte file key; absent when missing or undecryptable

    bool operator==(const AttachmentItem &) const = default;
};
