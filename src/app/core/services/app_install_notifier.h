#pragma once

#include "core/services/app_detection_service.h"
#include "foundation/state/state.h"

#include <QList>

// Detection results in the settings' order: "anydesk", "teamviewer", "supremo", "rdp".
using AppInstallStatuses = QList<AppInstallStatus>;

// The entry of one scheme; none for a scheme that is not detected.
inline const AppInstallStatus *statusFor(const AppInstallStatuses &statuses, const QString &scheme)
{
    for (const AppInstallStatus &status : statuses) {
        if (status.scheme == scheme)
            return &status;
    }
    return nullptr;
}

// The installed remote-control applications, detected when first read and again on request.
class AppInstallNotifier : public AsyncNotifier<AppInstallStatuses>
{
public:
    static const QStringList kSchemes;

    // Loading, then the new results. Overlapping refreshes are not merged: the last to end wins.
    QCoro::Task<> refresh();
    // Stores (or, blank, removes) the path and publishes the new results without a loading state.
    QCoro::Task<> setCustomPath(QString scheme, std::optional<QString> path);

protected:
    QCoro::Task<AppInstallStatuses> build() override;

private:
    QCoro::Task<AppInstallStatuses> detectAll();
};

inline const AsyncNotifierProvider<AppInstallNotifier> appInstallStatusProvider;
