/*
 * Sends the device requests and turns their answers into DeviceInfo and DeviceStatus. Each method
 * first builds its request options from secure storage, then sends, then reads the body. Requests
 * on the account's devices use the account's options, while the two "/me" requests use the device
 * header alone. An empty body is a valid answer and gives an empty list or no value; malformed
 * JSON fields throw. The wipe acknowledgement is the exception, as it turns every failure into
 * false.
 */
#include "features/devices/data/devices_repository.h"

#include "core/network/account_auth.h"
#include "core/network/api_answer.h"
#include "core/network/json_read.h"
#include "features/devices/domain/devices_logging.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kDevices = QStringLiteral("/api/devices");

// Encoding keeps an id within one path segment: "a/b" becomes "a%2Fb" instead of adding a level to
// the route.
QString devicePath(const QString &id)
{
    return kDevices + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// An answer without a body counts as none; anything else must be a JSON object.
std::optional<QJsonObject> answerObject(const HttpResponse &response)
{
    // Trimmed first, so a body of nothing but a line break also counts as empty.
    if (response.body.trimmed().isEmpty())
        return std::nullopt;
    return response.jsonObject();
}

// What a server without the device routes, or no server at all, answers.
bool meansNoStatus(const HttpException &e)
{
    // Other statuses, such as 401 or 500, do not count as "no status", and the caller gets to see
    // them.
    switch (e.kind()) {
    case HttpException::Kind::BadResponse: return e.status() == 400 || e.status() == 404 || e.status() == 405;
    case HttpException::Kind::ConnectionError:
    case HttpException::Kind::ConnectTimeout:
    case HttpException::Kind::Unknown: return true;
    default: return false;
    }
}

} // namespace

DevicesRepository::DevicesRepository(std::shared_ptr<HttpClient> client, SecureStorageService &storage)
    : m_client(std::move(client)), m_storage(storage)
{
}

// Without a stored identifier the options stay empty and the request still goes out, just without
// the header.
QCoro::Task<HttpRequestOptions> DevicesRepository::deviceOptions()
{
    HttpRequestOptions options;
    const std::optional<QString> identifier = co_await m_storage.getDeviceIdentifier();
    if (identifier && !identifier->isEmpty())
        options.headers.append({kDeviceHeader, identifier->toUtf8()});
    co_return options;
}

QCoro::Task<QList<DeviceInfo>> DevicesRepository::list()
{
    // This copy in the coroutine's frame keeps the client alive while the request is under way,
    // even if the repository is destroyed meanwhile. The other methods that send do the same.
    auto client = m_client;
    HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    const HttpRequestOptions device = co_await deviceOptions();
    // Appended, not assigned, so that the headers of the account's options stay.
    options.headers.append(device.headers);
    const HttpResponse response = co_await client->get(kDevices, options);
    QList<DeviceInfo> devices;
    const std::optional<QJsonObject> answer = answerObject(response);
    if (!answer)
        co_return devices;
    // The envelope is looked up PascalCase first, the reverse of the records inside it. An answer
    // without the key is an empty list, not an error.
    const QJsonValue data = JsonRead::pascalOrCamel(*answer, QStringLiteral("Data"));
    if (data.isUndefined())
        co_return devices;
    if (!data.isArray())
        throw JsonTypeError(QStringLiteral("Data is not a list"));
    // One malformed record fails the whole list, so a caller never gets a list with devices
    // silently left out.
    for (const QJsonValue &record : data.toArray())
        devices.append(DeviceInfo::fromJson(JsonRead::object(record, "device record")));
    co_return devices;
}

// The id is taken by value: the coroutine outlives the call that started it, and a reference could
// dangle after the first suspension.
QCoro::Task<> DevicesRepository::revoke(QString id)
{
    auto client = m_client;
    const HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    const HttpResponse response = co_await client->deleteJson(devicePath(id), {}, options);
    ApiAnswer::required(response, "revoking a device");
}

// Requesting and cancelling a wipe share one route and differ in the verb: POST to "<id>/wipe"
// asks for it, DELETE takes it back. Any method other than "POST" is sent as DELETE.
QCoro::Task<std::optional<DeviceInfo>> DevicesRepository::deviceAnswer(QByteArray method, QString id)
{
    auto client = m_client;
    const HttpRequestOptions options = co_await accountRequestOptions(m_storage);
    const QString path = devicePath(id) + QStringLiteral("/wipe");
    HttpResponse response;
    if (method == "POST")
        response = co_await client->postJson(path, QJsonDocument(), options);
    else
        response = co_await client->deleteJson(path, {}, options);
    const std::optional<QJsonObject> answer = answerObject(ApiAnswer::required(response, "a device's wipe"));
    if (!answer)
        co_return std::nullopt;
    co_return DeviceInfo::fromJson(*answer);
}

// No coroutine itself; it hands on the task of deviceAnswer, which owns the id from here.
QCoro::Task<std::optional<DeviceInfo>> DevicesRepository::requestWipe(QString id)
{
    return deviceAnswer("POST", std::move(id));
}

QCoro::Task<std::optional<DeviceInfo>> DevicesRepository::cancelWipe(QString id)
{
    return deviceAnswer("DELETE", std::move(id));
}

QCoro::Task<std::optional<DeviceStatus>> DevicesRepository::getMyStatus()
{
    auto client = m_client;
    const HttpRequestOptions options = co_await deviceOptions();
    HttpResponse response;
    // The try covers the request alone. A failure to read the identifier or a malformed status is
    // not mistaken for "no status" and reaches the caller.
    try {
        response = co_await client->get(kDevices + QStringLiteral("/me/status"), options);
    } catch (const HttpException &e) {
        if (meansNoStatus(e))
            co_return std::nullopt;
        throw;
    }
    const std::optional<QJsonObject> answer = answerObject(response);
    if (!answer)
        co_return std::nullopt;
    co_return DeviceStatus::fromJson(*answer);
}

QCoro::Task<bool> DevicesRepository::acknowledgeWipe()
{
    auto client = m_client;
    // Reading the identifier is inside the try as well, so a storage failure also ends in false.
    try {
        const HttpRequestOptions options = co_await deviceOptions();
        const HttpResponse response = co_await client->postJson(kDevices + QStringLiteral("/me/wipe-ack"),
                                                                QJsonDocument(), options);
        ApiAnswer::required(response, "a wipe's acknowledgement");
        co_return true;
    } catch (...) {
        qCWarning(lcDevicesRepository).noquote() << "wipe-ack failed:" << displayTextOf(std::current_exception());
    }
    co_return false;
}
