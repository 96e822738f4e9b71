#pragma once

#include "core/network/http_client_provider.h"
#include "core/storage/secure_storage_service.h"
#include "features/devices/data/device_info.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The server's device routes. The account's list and the actions on it carry the stored access
// token (without one they fail with StateError "not_authenticated" before anything is sent);
// this device's own status and its wipe acknowledgement name the device by its identifier alone.
class DevicesRepository
{
public:
    static constexpr const char *kDeviceHeader = "X-Vexa-Device-Id";

    DevicesRepository(std::shared_ptr<HttpClient> client, SecureStorageService &storage);

    QCoro::Task<QList<DeviceInfo>> list();
    QCoro::Task<> revoke(QString id);
    // The device as the server now records it; none when the answer has no body.
    QCoro::Task<std::optional<DeviceInfo>> requestWipe(QString id);
    QCoro::Task<std::optional<DeviceInfo>> cancelWipe(QString id);
    // None when nothing is pending to be known: no body, a server without the route (400, 404,
    // 405) or no server reachable. Other failures reach the caller.
    QCoro::Task<std::optional<DeviceStatus>> getMyStatus();
    // False after any failure, which is logged.
    QCoro::Task<bool> acknowledgeWipe();

private:
    QCoro::Task<HttpRequestOptions> deviceOptions();
    QCoro::Task<std::optional<DeviceInfo>> deviceAnswer(QByteArray method, QString id);

    std::shared_ptr<HttpClient> m_client;
    SecureStorageService &m_storage;
};

inline const Provider<DevicesRepository> devicesRepositoryProvider{[](Ref &ref) {
    return std::make_shared<DevicesRepository>(ref.watch(httpClientProvider).shared_from_this(),
                                               ref.watch(secureStorageProvider));
}};
