#pragma once

// Reading MEGA's command answers and node lists. MEGA's service is outside input: a member of
// another type reads as missing, a node that cannot be read is skipped, and a missing member the
// operation needs fails it with "MEGA: unexpected answer (no "<member>")". Pure functions.

#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace MegaAnswer {

// The first result of an answer body. Fails when the body is not a JSON array with an element.
QJsonValue firstResult(const QByteArray &body);
// The result as an object. MEGA answers a failed command with a bare negative number: that
// fails with "MEGA error: <number>"; anything else that is no object fails as unexpected.
QJsonObject resultObject(const QJsonValue &result);
// The refusal code of a sign-in answer ("e", or a bare number), absent when it carries none.
std::optional<QString> loginErrorCode(const QJsonValue &result);

QString requiredText(const QJsonObject &result, const char *member);
QJsonArray requiredArray(const QJsonObject &result, const char *member);
// An optional whole number of bytes ("s"); absent when missing or not a whole number >= 0.
std::optional<qint64> optionalSize(const QJsonObject &result, const char *member);

struct MegaNode
{
    QString handle;
    QString parent;
    int type = -1; // 0 file, 1 folder, 2 root of the cloud drive
    QString attributes;
    QString key; // owner ":" key
    qint64 ts = 0;
};
enum : int { kMegaFile = 0, kMegaFolder = 1, kMegaRoot = 2 };

// The nodes of a fetch answer ("f"); entries without a text handle are left out.
std::vector<MegaNode> nodes(const QJsonObject &fetchResult);
std::optional<QString> rootHandle(const std::vector<MegaNode> &nodes);

// The bytes of a key text: MEGA's base64 after the last ":".
QByteArray keyBytesOf(const QString &keyText);
// The node's name (attribute "n", empty when absent) read with the node key that the master key
// unwraps from the first 16 bytes of its key text; absent when the key or attributes are
// unreadable.
std::optional<QString> nodeName(const MegaNode &node, QByteArrayView masterKey);

// The first folder directly below `parent` named `name`, in the order of the list.
std::optional<QString> findFolder(const std::vector<MegaNode> &nodes, const QString &parent, const QString &name,
                                  QByteArrayView masterKey);

struct MegaBackupNode
{
    QString handle;
    QString name;
    qint64 ts = 0;
};
// The files directly in `folder` whose names start with `prefix`, in the order of the list.
std::vector<MegaBackupNode> backupNodes(const std::vector<MegaNode> &nodes, const QString &folder,
                                        const QString &prefix, QByteArrayView masterKey);

// A backup's 32-byte node key: the file key wrapped under the master key, then the nonce and
// eight zero bytes wrapped the same way. Reading it back gives both, and the file's condensed
// MAC when those eight bytes are not zero (as other clients write it); a key of fewer than 32
// bytes has a zero nonce and no MAC.
QByteArray wrapFileKey(QByteArrayView fileKey, QByteArrayView nonce, QByteArrayView masterKey);
struct MegaFileKey
{
    SecureBytes key;
    QByteArray nonce;
    QByteArray condensedMac; // empty: none given
};
MegaFileKey unwrapFileKey(QByteArrayView nodeKey, QByteArrayView masterKey);

} // namespace MegaAnswer
