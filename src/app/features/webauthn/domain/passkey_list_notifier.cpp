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

QCoro::Task<bool> PasskeyListNotifier::registerNew(QString name)
{
    QPointer<PasskeyListNotifier> self(this);
    try {
        co_await ref().read(webAuthnServiceProvider).registerPasskey(name);
    } catch (...) {
        co_return false;
    }
    if (!self)
        co_return false;
    co_await refresh();
    co_return true;
}

QCoro::Task<bool> PasskeyListNotifier::remove(QString credentialId)
{
    QPointer<PasskeyListNotifier> self(this);
    try {
        co_await ref().read(webAuthnServiceProvider).remove(credentialId);
    } catch (...) {
        co_return false;
    }
    if (!self)
        co_return false;
    co_await refresh();
    co_return true;
}
