#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The fixtures that GnuPG, the bcrypt library and protoc made for the Proton Pass import
// (tests/data/proton/make_fixtures.py): keys, messages, passphrases and item contents.
namespace ProtonFixtures {

inline QString path(const QString &name)
{
    return QStringLiteral(OLVARIN_TEST_DATA_DIR "/proton/") + name;
}

inline QByteArray bytes(const QString &name)
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

inline QString text(const QString &name)
{
    return QString::fromUtf8(bytes(name));
}

inline const QJsonObject &manifest()
{
    static const QJsonObject object = QJsonDocument::fromJson(bytes(QStringLiteral("manifest.json"))).object();
    return object;
}

inline QByteArray vaultKey()
{
    return QByteArray::fromHex(manifest().value(QStringLiteral("vaultKey")).toString().toLatin1());
}

inline QString passphrase()
{
    return manifest().value(QStringLiteral("passphrase")).toString();
}

inline QJsonObject key(const QString &name)
{
    return manifest().value(QStringLiteral("keys")).toObject().value(name).toObject();
}

} // namespace ProtonFixtures
