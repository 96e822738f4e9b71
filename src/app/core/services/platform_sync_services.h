#pragma once

#include "platform/state/provider.h"

#include <QList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

// Copies of the vault's logins for a paired watch. This desktop has none: every operation
// completes at once and does nothing.
class IWatchSyncService
{
public:
    virtual ~IWatchSyncService() = default;
    virtual QCoro::Task<> syncItems(QList<QVariantMap> logins) = 0;
    virtual QCoro::Task<> clear() = 0;
};

// Copies of the first logins for a home-screen widget. This desktop has none either.
class IWidgetSyncService
{
public:
    virtual ~IWidgetSyncService() = default;
    virtual QCoro::Task<> syncItems(QList<QVariantMap> logins) = 0;
    virtual QCoro::Task<> clear() = 0;
};

class UnsupportedWatchSyncService : public IWatchSyncService
{
public:
    QCoro::Task<> syncItems(QList<QVariantMap>) override { co_return; }
    QCoro::Task<> clear() override { co_return; }
};

class UnsupportedWidgetSyncService : public IWidgetSyncService
{
public:
    QCoro::Task<> syncItems(QList<QVariantMap>) override { co_return; }
    QCoro::Task<> clear() override { co_return; }
};

inline const Provider<IWatchSyncService> watchSyncServiceProvider{[](Ref &) -> std::shared_ptr<IWatchSyncService> {
    return std::make_shared<UnsupportedWatchSyncService>();
}};
inline const Provider<IWidgetSyncService> widgetSyncServiceProvider{[](Ref &) -> std::shared_ptr<IWidgetSyncService> {
    return std::make_shared<UnsupportedWidgetSyncService>();
}};
