#include "features/webauthn/domain/passkey_list_notifier.h"

#include <QPointer>

QCoro::Task<QList<PasskeyCredential>> PasskeyListNotifier::build()
{
    QPointer<PasskeyListNotifier> self(this);
    QList<PasskeyCredential> credentials = co_await ref().read(webAuthnServiceProvider).list();
    if (self)
        m_lastLoadedCount = int(credentials.size());
    co_return credentials;
}

void PasskeyListNotifier::publishList(AsyncValue<QList<PasskeyCredential>> state)
{
    if (state.hasValue())
        m_lastLoadedCount = int(state.value().size());
    else if (state.hasError())
        m_lastLoadedCount = 0;
    setState(std::move(state));
}

QCoro::Task<> PasskeyListNotifier::refresh()
{
    publishList(AsyncValue<QList<PasskeyCredential>>::loading());
    WebAuthnService &service = ref().read(webAuthnServiceProvider);
    QPointer<PasskeyListNotifier> self(this);
    try {
        QList<PasskeyCredential> credentials = co_await service.list();
        if (self)
            publishList(AsyncValue<QList<PasskeyCredential>>::data(std::move(credentials)));
    } catch (...) {
        if (self)
            publishList(AsyncValue<QList<PasskeyCredential>>::error(std::current_exception()));
    }
}

QCoro::Task<bool> PasskeyListNotifier::refreshAfter(QCoro::Task<> action)
{
    QPointer<PasskeyListNotifier> self(this);
    try {
        co_await action;
    } catch (...) {
        co_return false;
    }
    if (!self)
        co_return false;
    co_await refresh();
    co_return true;
}

QCoro::Task<PasskeyRegistrationResult> PasskeyListNotifier::registerNew(QString name)
{
    const auto pinBlocked = std::make_shared<bool>(false);
    // `service` is read only before the first wait (a task starts at once), while the caller's reference
    // holds.
    auto ceremony = [](WebAuthnService &service, QString passkeyName, std::shared_ptr<bool> blocked) -> QCoro::Task<> {
        try {
            co_await service.registerPasskey(passkeyName);
        } catch (const PasskeyPinBlockedException &) {
            *blocked = true;
            throw;
        }
    };
    QCoro::Task<bool> registering = refreshAfter(ceremony(ref().read(webAuthnServiceProvider), name, pinBlocked));
    const bool registered = co_await registering;
    if (registered)
        co_return PasskeyRegistrationResult::Registered;
    co_return *pinBlocked ? PasskeyRegistrationResult::PinBlocked : PasskeyRegistrationResult::Failed;
}

QCoro::Task<bool> PasskeyListNotifier::remove(QString credentialId)
{
    return refreshAfter(ref().read(webAuthnServiceProvider).remove(credentialId));
}
