#include "platform/keychain/secret_service_wait.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <qcoro/qcorodbuspendingcall.h>

namespace {

const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The questions are small; a service busy with its prompt still answers them at once.
constexpr int kQuestionTimeoutMs = 3000;
// The object path of "no such collection" in the Secret Service API.
const QString kNoObject = QStringLiteral("/");

} // namespace

QCoro::Task<KeychainWait> secretServiceWait(QDBusConnection bus, QString serviceName)
{
    if (!bus.isConnected())
        co_return KeychainWait::NotAnswering;
    QDBusMessage readAlias = QDBusMessage::createMethodCall(serviceName, kServicePath, kServiceInterface,
                                                            QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    const QDBusMessage alias = co_await bus.asyncCall(readAlias, kQuestionTimeoutMs);
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty())
        co_return KeychainWait::NotAnswering;
    const QString collection = qdbus_cast<QDBusObjectPath>(alias.arguments().constFirst()).path();
    if (collection.isEmpty() || collection == kNoObject)
        co_return KeychainWait::NeedsNewKeyring;

    QDBusMessage readLocked = QDBusMessage::createMethodCall(serviceName, collection, kPropertiesInterface,
                                                             QStringLiteral("Get"));
    readLocked << kCollectionInterface << QStringLiteral("Locked");
    const QDBusMessage locked = co_await bus.asyncCall(readLocked, kQuestionTimeoutMs);
    if (locked.type() != QDBusMessage::ReplyMessage || locked.arguments().isEmpty())
        co_return KeychainWait::NotAnswering;
    if (qdbus_cast<QDBusVariant>(locked.arguments().constFirst()).variant().toBool())
        co_return KeychainWait::Locked;
    // Open and unlocked, yet the call waits: the service itself does not answer it.
    co_return KeychainWait::NotAnswering;
}
