#pragma once

#include "platform/state/provider.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class MethodChannelRegistry;

// The outcome of one fill request through the host.
enum class AutoFillResult { success, noTarget, noPermission, noFields, axFailed };

// The result of the host's error code; codes are compared exactly, unknown ones are failures.
AutoFillResult autoFillResultForCode(const QString &code);

// The library's side of one-click filling, and the platform's store of logins for filling
// outside the application (none on this desktop: those two operations do nothing).
class IPlatformAutoFillService
{
public:
    virtual ~IPlatformAutoFillService() = default;

    // Never fails: every failure arrives as a result.
    virtual QCoro::Task<AutoFillResult> fill(std::optional<QString> username, std::optional<QString> password) = 0;
    // Asks the host to show the desktop's accessibility prompt; never fails.
    virtual QCoro::Task<> requestPermission() = 0;
    // Login maps {"id", "name", "username", "password", "uris"} after each decryption.
    virtual QCoro::Task<> updateCredentialCache(QList<QVariantMap> logins) = 0;
    virtual QCoro::Task<> clearCredentialCache() = 0;
};

// Over the channel "com.olvarin/autofill" to the host's auto-fill plug-in.
class HostAutoFillService : public IPlatformAutoFillService
{
public:
    static const QString channelName;

    explicit HostAutoFillService(MethodChannelRegistry &registry) : m_registry(registry) {}

    QCoro::Task<AutoFillResult> fill(std::optional<QString> username, std::optional<QString> password) override;
    QCoro::Task<> requestPermission() override;
    QCoro::Task<> updateCredentialCache(QList<QVariantMap> logins) override;
    QCoro::Task<> clearCredentialCache() override;

private:
    MethodChannelRegistry &m_registry; // the process's, or a test's in the same container
};

extern const Provider<IPlatformAutoFillService> platformAutoFillServiceProvider;
