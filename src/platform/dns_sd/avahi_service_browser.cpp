/*
 * Turns the Avahi daemon's D-Bus signals into the browser's events. start() connects the four
 * signals before it asks for a browser object, and each announced instance is reported as Found
 * and gets a resolver object of its own, whose answer becomes Resolved or ResolveFailed. Signals
 * and replies may come in either order, so m_early holds signals whose object path is still
 * unknown while m_pendingCalls counts the calls that could name it. stop() and the destructor give
 * the daemon's objects back. A reply that arrives after stop() is recognised by m_running and the
 * browser path.
 */
#include "platform/dns_sd/avahi_service_browser.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QPointer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Avahi");
const QString kServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const char kBrowserInterface[] = "org.freedesktop.Avahi.ServiceBrowser";
const char kResolverInterface[] = "org.freedesktop.Avahi.ServiceResolver";
constexpr int kUnspecified = -1; // AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC

// What a failed call to the Avahi daemon means for the user; its words go along for the log.
DnsSdError::Kind kindOf(const QDBusError &error)
{
    using Kind = DnsSdError::Kind;
    // Only standard D-Bus errors have a type of their own here. Avahi's errors fall through to the
    // comparison by name, so "org.freedesktop.Avahi.NoNetworkError" passes the switch and ends as
    // NoNetwork.
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::AccessDenied: return Kind::DaemonMissing;
    case QDBusError::NoReply:
    case QDBusError::Timeout: return Kind::TimedOut;
    default: break;
    }
    // Avahi's own error names (avahi-common/dbus.h).
    const QString name = error.name();
    if (name == QLatin1String("org.freedesktop.Avahi.NoDaemonError")
        || name == QLatin1String("org.freedesktop.Avahi.DisconnectedError"))
        return Kind::DaemonMissing;
    if (name == QLatin1String("org.freedesktop.Avahi.NoNetworkError"))
        return Kind::NoNetwork;
    if (name == QLatin1String("org.freedesktop.Avahi.TimeoutError"))
        return Kind::TimedOut;
    return Kind::Failed;
}

[[noreturn]] void throwFor(const QDBusError &error)
{
    throw DnsSdError(kindOf(error), error.name() + QStringLiteral(": ") + error.message());
}

// Splits each record at its first "=": "path=/a=b" gives key "path" and value "/a=b", and "flag"
// gives key "flag" with an empty value. Records that are empty or start with "=" have no key and
// are skipped.
QMap<QString, QString> txtAttributes(const QVariant &value)
{
    QList<QByteArray> records;
    // QtDBus delivers a nested array inside a message still marshalled, so it has to be streamed
    // out; the other branch takes a list that is already converted.
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> records;
    else
        records = value.value<QList<QByteArray>>();
    QMap<QString, QString> attributes;
    for (const QByteArray &record : records) {
        const qsizetype eq = record.indexOf('=');
        if (eq == 0 || record.isEmpty())
            continue;
        const QString key = QString::fromUtf8(eq < 0 ? record : record.left(eq));
        if (!attributes.contains(key)) // the first occurrence of a key counts (RFC 6763, 6.4)
            attributes.insert(key, eq < 0 ? QString() : QString::fromUtf8(record.mid(eq + 1)));
    }
    return attributes;
}

} // namespace

AvahiServiceBrowser::AvahiServiceBrowser(const QString &serviceType, const QDBusConnection &bus, QObject *parent)
    : DnsSdBrowser(parent), m_serviceType(serviceType), m_bus(bus)
{
}

AvahiServiceBrowser::~AvahiServiceBrowser()
{
    // Goes first, so that no signal reaches a half-destroyed browser. The daemon's objects are
    // then freed without waiting, because a destructor cannot co_await.
    disconnectSignals();
    if (m_running) {
        for (auto it = m_resolvers.cbegin(); it != m_resolvers.cend(); ++it)
            freeObject(it.key());
        freeObject(m_browserPath);
    }
}

DnsSdBrowserFactory AvahiServiceBrowser::factory()
{
    // The browser gets the default system bus and no QObject parent, which leaves the unique_ptr
    // as its sole owner.
    return [](const QString &serviceType) { return std::make_unique<AvahiServiceBrowser>(serviceType); };
}

// Asks for the API version merely to see whether the daemon answers. The number is ignored, and an
// error reply, including the one for no answer within 3000 ms, is thrown as a DnsSdError.
QCoro::Task<> AvahiServiceBrowser::ready()
{
    if (!m_bus.isConnected())
        throw DnsSdError(DnsSdError::Kind::Unsupported);
    auto call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kServerInterface,
                                               QStringLiteral("GetAPIVersion"));
    const QDBusMessage reply = co_await m_bus.asyncCall(call, 3000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throwFor(QDBusError(reply));
}

bool AvahiServiceBrowser::connectSignal(const char *interface, const char *name, const char *slot)
{
    // An empty path matches every object: the browser's own path is known only after the reply.
    return m_bus.connect(kService, QString(), QString::fromLatin1(interface), QString::fromLatin1(name), this, slot);
}

void AvahiServiceBrowser::disconnectSignals()
{
    // m_connected makes a repeated call harmless, as when the destructor follows stop(). The
    // arguments below must match those given to connectSignal(), or the connection stays in place.
    if (!m_connected)
        return;
    m_bus.disconnect(kService, QString(), QString::fromLatin1(kBrowserInterface), QStringLiteral("ItemNew"), this,
                     SLOT(onItemNew(QDBusMessage)));
    m_bus.disconnect(kService, QString(), QString::fromLatin1(kBrowserInterface), QStringLiteral("ItemRemove"), this,
                     SLOT(onItemRemove(QDBusMessage)));
    m_bus.disconnect(kService, QString(), QString::fromLatin1(kResolverInterface), QStringLiteral("Found"), this,
                     SLOT(onResolverFound(QDBusMessage)));
    m_bus.disconnect(kService, QString(), QString::fromLatin1(kResolverInterface), QStringLiteral("Failure"), this,
                     SLOT(onResolverFailure(QDBusMessage)));
    m_connected = false;
}

QCoro::Task<> AvahiServiceBrowser::start()
{
    if (m_running)
        co_return;
    if (!m_bus.isConnected())
        throw DnsSdError(DnsSdError::Kind::Unsupported);
    // Connected before the browser is requested, since the daemon may announce instances at once
    // and signals sent before the connection would be lost. The chain ends at the first failure,
    // so some of the four may be connected when the result is false.
    m_connected = connectSignal(kBrowserInterface, "ItemNew", SLOT(onItemNew(QDBusMessage)))
                  && connectSignal(kBrowserInterface, "ItemRemove", SLOT(onItemRemove(QDBusMessage)))
                  && connectSignal(kResolverInterface, "Found", SLOT(onResolverFound(QDBusMessage)))
                  && connectSignal(kResolverInterface, "Failure", SLOT(onResolverFailure(QDBusMessage)));
    if (!m_connected) {
        // disconnectSignals() returns early unless this is set; disconnecting a signal that was
        // never connected just returns false.
        m_connected = true; // undo whatever part did connect
        disconnectSignals();
        throw DnsSdError(DnsSdError::Kind::Unsupported);
    }

    auto call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kServerInterface,
                                               QStringLiteral("ServiceBrowserNew"));
    call << kUnspecified << kUnspecified << m_serviceType << QString() << 0u;
    // While this is above zero, signals for unknown objects are kept in m_early instead of
    // dropped.
    ++m_pendingCalls;
    const QDBusMessage reply = co_await m_bus.asyncCall(call, 5000);
    --m_pendingCalls;
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
        disconnectSignals();
        m_early.clear();
        throwFor(QDBusError(reply));
    }
    // The path must be set before the replay below, because handleBrowserSignal() puts signals
    // back into m_early as long as it is empty.
    m_browserPath = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    m_running = true;
    // Sent before the replay, so listeners hear Started ahead of the first Found.
    Q_EMIT event({DnsSdEvent::Kind::Started, std::nullopt});

    // Taken out of the member first: handling a message starts resolve(), and signals arriving
    // from then on need an m_early of their own.
    const QList<QDBusMessage> early = std::exchange(m_early, {});
    for (const QDBusMessage &message : early) {
        // The match covers every object path, so signals for another browser on the same bus
        // connection can be among these.
        if (message.path() != m_browserPath)
            continue;
        // The queue mixes both kinds of browser signal, so the member name decides between added
        // and removed.
        handleBrowserSignal(message, message.member() == QLatin1String("ItemNew"));
    }
}

QCoro::Task<> AvahiServiceBrowser::stop()
{
    const bool wasRunning = m_running;
    // State is reset before the co_await below: signals that arrive meanwhile are ignored, and a
    // resolve() still waiting finds the browser stopped and frees its new resolver. m_pendingCalls
    // is left alone, since each waiting call lowers it itself.
    m_running = false;
    disconnectSignals();
    m_early.clear();
    for (auto it = m_resolvers.cbegin(); it != m_resolvers.cend(); ++it)
        freeObject(it.key());
    m_resolvers.clear();
    m_known.clear();
    if (!wasRunning)
        co_return;

    const QString path = std::exchange(m_browserPath, {});
    auto call = QDBusMessage::createMethodCall(kService, path, QString::fromLatin1(kBrowserInterface),
                                               QStringLiteral("Free"));
    const QDBusMessage reply = co_await m_bus.asyncCall(call, 3000);
    // Stopped is sent even when the daemon refuses the call, because this side has already let go
    // of everything; the error is thrown afterwards.
    Q_EMIT event({DnsSdEvent::Kind::Stopped, std::nullopt});
    if (reply.type() == QDBusMessage::ErrorMessage)
        throwFor(QDBusError(reply));
}

void AvahiServiceBrowser::freeObject(const QString &path)
{
    if (path.isEmpty())
        return;
    // Sent without waiting for a reply. The interface is left out, so the same call serves both
    // browser and resolver objects; the path alone selects the target.
    m_bus.call(QDBusMessage::createMethodCall(kService, path, QString(), QStringLiteral("Free")), QDBus::NoBlock);
}

AvahiServiceBrowser::Instance AvahiServiceBrowser::instanceFrom(const QList<QVariant> &args)
{
    return {args.value(0).toInt(), args.value(1).toInt(), args.value(2).toString(), args.value(3).toString(),
            args.value(4).toString()};
}

void AvahiServiceBrowser::onItemNew(const QDBusMessage &message)
{
    handleBrowserSignal(message, true);
}

void AvahiServiceBrowser::onItemRemove(const QDBusMessage &message)
{
    handleBrowserSignal(message, false);
}

void AvahiServiceBrowser::handleBrowserSignal(const QDBusMessage &message, bool added)
{
    // No path yet means that the reply to ServiceBrowserNew has not been handled. With a call
    // pending the signal waits for start() to replay it, otherwise it belongs to nothing here.
    if (m_browserPath.isEmpty()) {
        if (m_pendingCalls > 0)
            m_early.append(message);
        return;
    }
    if (message.path() != m_browserPath || message.arguments().size() < 5)
        return;

    const Instance instance = instanceFrom(message.arguments());
    DnsSdService service{instance.name, instance.type, instance.domain, {}, 0, {}, false};
    if (added) {
        Q_EMIT event({DnsSdEvent::Kind::Found, service});
        // The task is not awaited: it runs up to its co_await and finishes later by itself, so
        // Found goes out before any result of resolving.
        resolve(instance);
        return;
    }

    // Frees the resolver of the vanished instance. The loop must end after the erase, which
    // invalidates its iterator.
    for (auto it = m_resolvers.begin(); it != m_resolvers.end(); ++it) {
        if (it.value() == instance) {
            freeObject(it.key());
            m_resolvers.erase(it);
            break;
        }
    }
    // take() removes the entry before the search below, so the instance cannot count itself as
    // still there.
    const std::optional<DnsSdService> known = m_known.contains(instance) ? std::optional(m_known.take(instance))
                                                                         : std::nullopt;
    // The same instance may still be reachable through another interface or protocol at the same
    // address; only report it with its address when none is left.
    bool stillThere = false;
    for (auto it = m_known.cbegin(); it != m_known.cend() && known; ++it) {
        stillThere = stillThere
                     || (it.key().name == instance.name && it.key().type == instance.type
                         && it.key().domain == instance.domain && it->host == known->host && it->port == known->port);
    }
    // Say one service is known over protocols 0 and 1 with the same host and port 80. Removing the
    // first finds the second and sends Lost without an address; removing the second finds none and
    // sends it with host and port.
    Q_EMIT event({DnsSdEvent::Kind::Lost, known && !stillThere ? *known : service});
}

// Takes the instance by value, because the coroutine outlives the caller's variable.
QCoro::Task<> AvahiServiceBrowser::resolve(Instance instance)
{
    auto call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kServerInterface,
                                               QStringLiteral("ServiceResolverNew"));
    call << instance.interface << instance.protocol << instance.name << instance.type << instance.domain << kUnspecified
         << 0u;
    ++m_pendingCalls;
    const QString browserPath = m_browserPath;
    // The browser may be destroyed while the call is under way, so no member may be touched after
    // the co_await until this has been checked.
    QPointer<AvahiServiceBrowser> self(this);
    const QDBusMessage reply = co_await m_bus.asyncCall(call, 5000);
    if (!self)
        co_return;
    --m_pendingCalls;
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) {
        if (m_running && m_browserPath == browserPath) {
            Q_EMIT event({DnsSdEvent::Kind::ResolveFailed,
                          DnsSdService{instance.name, instance.type, instance.domain, {}, 0, {}, false}});
        }
        co_return;
    }
    const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    // m_running alone would miss a stop() followed by a new start(); comparing the path taken
    // before the call tells the two runs apart.
    if (!m_running || m_browserPath != browserPath) {
        freeObject(path); // stopped while the resolver was being made
        co_return;
    }
    // Must precede the replay, since handleResolverSignal() looks up the instance by this path.
    m_resolvers.insert(path, instance);

    QList<QDBusMessage> early;
    m_early.swap(early);
    for (const QDBusMessage &message : std::as_const(early)) {
        if (message.path() == path)
            handleResolverSignal(message);
        else if (m_pendingCalls > 0)
            m_early.append(message);
    }
}

void AvahiServiceBrowser::onResolverFound(const QDBusMessage &message)
{
    handleResolverSignal(message);
}

void AvahiServiceBrowser::onResolverFailure(const QDBusMessage &message)
{
    handleResolverSignal(message);
}

void AvahiServiceBrowser::handleResolverSignal(const QDBusMessage &message)
{
    if (!m_running)
        return;
    // An unknown path may belong to a resolver whose reply is still on its way; resolve() replays
    // the signal once it has stored the path.
    const auto resolver = m_resolvers.constFind(message.path());
    if (resolver == m_resolvers.cend()) {
        if (m_pendingCalls > 0)
            m_early.append(message);
        return;
    }
    // A copy, because a slot connected to event may call stop(), which clears m_resolvers.
    const Instance instance = *resolver;
    const QList<QVariant> args = message.arguments();
    // A message too short for the indexes up to 9 read below is treated like a failure.
    if (message.member() == QLatin1String("Failure") || args.size() < 10) {
        Q_EMIT event({DnsSdEvent::Kind::ResolveFailed,
                      DnsSdService{instance.name, instance.type, instance.domain, {}, 0, {}, false}});
        return;
    }
    // Found: interface, protocol, name, type, domain, host, aprotocol, address, port, txt, flags
    DnsSdService service{args.at(2).toString(),
                         args.at(3).toString(),
                         args.at(4).toString(),
                         args.at(5).toString(),
                         int(args.at(8).toUInt()),
                         txtAttributes(args.at(9)),
                         true};
    // Remembered so that a later removal can report host and port; a repeated Found replaces the
    // earlier entry.
    m_known.insert(instance, service);
    Q_EMIT event({DnsSdEvent::Kind::Resolved, service});
}
