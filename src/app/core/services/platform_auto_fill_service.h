#pragma once

#include "platform/state/provider.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class MethodChannelRegistry;

// The outcome of one fill request through the host.
enum class AutoFillResult { success, noTarget, noPermission, noFields, failed };

// The result of the host's error code; codes are compared exactly, unknown ones are failures.
AutoFillResult autoFillResultForCode(const QString &code);

// The library's side of one-click filling.
class IPlatformAutoFillService
{
public:
    virtual ~IPlatformAutoFillService() = default;

    // Never fails: every failure arrives as a result.
    virtual QCoro::Task<AutoFillResult> fill(std::optional<QString> username, std::optional<QString> password) = 0;
    // Asks the host to show the desktop's accessibility prompt; never fails.
    virtual QCoro::Task<> requestPermission() = 0;
};

// Over the channel "com.olvarin/autofill" to the host's auto-fill plug-in.
class HostAutoFillService : public IPlatformAutoFillService
{
public:
    static const QString channelName;

    explicit HostAutoFillService(MethodChannelRegistry &registry) : m_registry(registry) {}

    QCoro::Task<AutoFillResult> fill(std::optional<QString> username, std::optional<QString> password) override;
    QCoro::Task<> requestPermission() override;

private:
    MethodChannelRegistry &m_registry; // the process's, or a test's in the same container
};

extern const Provider<IPlatformAutoFillService> platformAutoFillServiceProvider;
