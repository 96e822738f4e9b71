#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One entry of a KeePass database: its UUID (16 bytes), its strings by key (protected values
// already in plain text) and its last modification time.
struct KeePassEntry
{
    QByteArray uuid;
    QHash<QString, QString> strings;
    std::optional<QDateTime> lastModified;

    std::optional<QString> string(const QString &key) const
    {
        const auto it = strings.constFind(key);
        return it == strings.cend() ? std::nullopt : std::optional<QString>(*it);
    }
};

// A group with its sub-groups and entries in the order the file keeps them.
struct KeePassGroup
{
    QString name;
    QList<KeePassGroup> groups;
    QList<KeePassEntry> entries;
};

// An opened database: its root group. Entries' history is not kept.
struct KeePassDatabase
{
    KeePassGroup root;
};

// The reader of KeePass database files (KDBX 3.1 and 4) opened with a master password alone.
// The work is synchronous and, because of the key derivation, slow by design: call it on a
// worker. Failures are thrown as PlatformError with a code beginning "keepass_".
class KeePassDatabaseReader
{
public:
    virtual ~KeePassDatabaseReader() = default;
    virtual KeePassDatabase open(QByteArrayView file, const QString &password) const = 0;
};
