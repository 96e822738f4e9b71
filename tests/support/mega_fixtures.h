#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The static MEGA fixtures of tests/data/mega (made by megajs and pyca/cryptography).
inline QJsonObject megaFixture(const QString &fileName)
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/mega/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing MEGA fixture %s", qPrintable(fileName));
    return QJsonDocument::fromJson(file.readAll()).object();
}
