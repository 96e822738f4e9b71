#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What the offline store keeps of a sync answer: one row per item, folder and collection, each
// the object's JSON text as the server sent it, and the answer's other parts in one object.
enum class StoredRowKind { Item = 0, Folder = 1, Collection = 2 };

struct StoredRow
{
    StoredRowKind kind = StoredRowKind::Item;
    QString id;
    QString revision; // the server's revision date, empty when the object has none
    QByteArray json;  // compact JSON text of the object

    bool operator==(const StoredRow &) const = default;
};

struct CachedAnswerRows
{
    QByteArray rest; // the answer's object without its item, folder and collection lists
    QList<StoredRow> rows;

    // Takes the answer apart (either spelling of the keys); objects without an id are dropped.
    static CachedAnswerRows split(const QJsonObject &answer);
    // An answer's JSON text again, the lists under their camel-case keys, rows in their order.
    static QByteArray assemble(const QByteArray &rest, const QList<StoredRow> &rows);
    // One object as a row of `kind`.
    static StoredRow row(StoredRowKind kind, const QJsonObject &object);
};
