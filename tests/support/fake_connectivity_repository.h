#pragma once

#include "features/server_config/data/connectivity_repository.h"

#include <QStringList>

// Answers every connectivity test with the result the test set, and records what was probed.
class FakeConnectivityRepository : public ConnectivityRepository
{
public:
    QCoro::Task<ConnectivityResult> testUrls(QString internalUrl, QString externalUrl) override
    {
        probed.append({internalUrl, externalUrl});
        co_return result;
    }

    ConnectivityResult result;
    QList<QStringList> probed;
};
