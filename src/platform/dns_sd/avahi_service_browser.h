#pragma once

#include "platform/dns_sd/dns_sd_browser.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QSet>

// DNS-SD browsing through the Avahi daemon on the system D-Bus
// (org.freedesktop.Avahi: ServiceBrowserNew, ServiceResolverNew).
class AvahiServiceBrowser : public DnsSdBrowser
{
    Q_OBJECT
public:
    explicit AvahiServiceBrowser(const QString &serviceType, const QDBusConnection &bus = QDBusConnection::systemBus(),
                                 QObject *parent = nullptr);
    ~AvahiServiceBrowser() override;

    QCoro::Task<> ready() override;
    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;

    static DnsSdBrowserFactory factory();

private Q_SLOTS:
    void onItemNew(const QDBusMessage &message);
    void onItemRemove(const QDBusMessage &message);
    void onResolverFound(const QDBusMessage &message);
    void onResolverFailure(const QDBusMessage &message);

private:
    // Avahi reports an instance once per interface and protocol.
    struct Instance
    {
        int interface = -1;
        int protocol = -1;
        QString name;
        QString type;
        QString domain;
        bool operator==(const Instance &) const = default;
    };
    friend size_t qHash(const Instance &i, size_t seed)
    {
        return qHashMulti(seed, i.interface, i.protocol, i.name, i.type, i.domain);
    }

    static Instance instanceFrom(const QList<QVariant> &args);
    bool connectSignal(const char *interface, const char *name, const char *slot);
    void disconnectSignals();
    void handleBrowserSignal(const QDBusMessage &message, bool added);
    void handleResolverSignal(const QDBusMessage &message);
    QCoro::Task<> resolve(Instance instance);
    void freeObject(const QString &path);

    QString m_serviceType;
    QDBusConnection m_bus;
    bool m_running = false;
    bool m_connected = false;
    QString m_browserPath;
    // Signals can overtake the reply that names their object; they wait here until it arrives.
    QList<QDBusMessage> m_early;
    int m_pendingCalls = 0;
    QHash<QString, Instance> m_resolvers; // resolver object path → instance
    QHash<Instance, DnsSdService> m_known;
};
