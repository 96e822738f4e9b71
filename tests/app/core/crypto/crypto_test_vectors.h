#pragma once

// Fixtures made by tests/data/crypto/make_vectors.py with pyca/cryptography; LogCapture takes
// the debug lines written while a block runs.

#include "core/crypto/vault_crypto_service.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QByteArray>
#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

inline QJsonObject cryptoVectors()
{
    static const QJsonObject vectors = [] {
        QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/crypto/vectors.json"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read crypto vectors");
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return vectors;
}

inline QByteArray vectorBytes(const QJsonValue &value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

inline QList<OrganizationKeyInput> vectorOrgInputs()
{
    QList<OrganizationKeyInput> orgs;
    for (const QJsonValue &org : cryptoVectors()["orgKeys"].toArray())
        orgs.append({org["encryptedKey"].toString(), org["id"].toString()});
    return orgs;
}

// A service unlocked with the vectors' master and user keys, optionally with their RSA and
// organisation keys installed.
inline std::unique_ptr<VaultCryptoService> unlockedVectorService(bool withOrgKeys, WorkerRunner *runner = nullptr)
{
    auto service = std::make_unique<VaultCryptoService>(runner);
    service->setMasterKey(SecureBytes::fromByteArray(vectorBytes(cryptoVectors()["masterKey"])));
    awaitTask(service->unlockVault(cryptoVectors()["protectedUserKey"].toString()));
    if (withOrgKeys)
        awaitTask(service->setupOrgKeys(cryptoVectors()["encryptedPrivateKey"].toString(), vectorOrgInputs()));
    return service;
}
