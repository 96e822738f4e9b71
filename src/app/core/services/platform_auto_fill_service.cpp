#include "core/services/platform_auto_fill_service.h"

#include "platform/channel/method_channel.h"

const QString HostAutoFillService::channelName = QStringLiteral("com.olvarin/autofill");

AutoFillResult autoFillResultForCode(const QString &code)
{
    if (code == QLatin1String("NO_TARGET"))
        return AutoFillResult::noTarget;
    if (code == QLatin1String("NO_PERMISSION"))
        return AutoFillResult::noPermission;
    if (code == QLatin1String("NO_FIELDS"))
        return AutoFillResult::noFields;
    return AutoFillResult::failed;
}

namespace {

// A null entry for an absent value: the key is always sent.
QVariant textOrNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

QCoro::Task<AutoFillResult> HostAutoFillService::fill(std::optional<QString> username, std::optional<QString> password)
{
    MethodChannel channel = MethodChannel::borrowing(m_registry, channelName);
    QVariantMap arguments;
    arguments.insert(QStringLiteral("username"), textOrNull(username));
    arguments.insert(QStringLiteral("password"), textOrNull(password));
    try {
        auto asking = channel.invokeMethod(QStringLiteral("fillCredentials"), arguments);
        co_await asking;
        co_return AutoFillResult::success;
    } catch (const MethodChannelError &e) {
        co_return autoFillResultForCode(e.code());
    } catch (const std::exception &) {
        // No handler, a method the host does not know, anything else: a general failure.
        co_return AutoFillResult::failed;
    }
}

QCoro::Task<> HostAutoFillService::requestPermission()
{
    MethodChannel channel = MethodChannel::borrowing(m_registry, channelName);
    try {
        auto asking = channel.invokeMethod(QStringLiteral("requestPermission"));
        co_await asking;
    } catch (const std::exception &) {
        // The prompt is a courtesy: a host that cannot show it has nothing to report.
    }
}

const Provider<IPlatformAutoFillService> platformAutoFillServiceProvider{
    [](Ref &ref) -> std::shared_ptr<IPlatformAutoFillService> {
        return std::make_shared<HostAutoFillService>(ref.read(methodChannelRegistryProvider));
    }};
