#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

// Decrypts what the fake server received with the independent Python script of
// tests/data/vault_writes (its input and output are described there); empty when python3 with
// pyca/cryptography cannot run.
inline std::optional<QJsonObject> decryptWithPython(const QJsonObject &input)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        return std::nullopt;
    QTemporaryDir dir;
    QFile file(dir.filePath("sent.json"));
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.write(QJsonDocument(input).toJson());
    file.close();
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(OLVARIN_TEST_DATA_DIR "/vault_writes/decrypt_sent_records.py"), file.fileName()});
    python.waitForFinished(120000);
    if (python.exitCode() == 3)
        return std::nullopt;
    if (python.exitCode() != 0)
        qWarning("%s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
