/*
 * Keeps the passkey list as async state and ties each answer to the session that asked for it.
 * Loads and actions note m_session before they wait and compare it afterwards; the session-end
 * callback raises the number, so refresh drops a late answer. Registering and deleting both go
 * through refreshAfter, which turns a failure into false and reloads only after a success.
 */
#include "features/webauthn/domain/passkey_list_notifier.h"

#include "features/webauthn/domain/passkey_session_end.h"

#include <QPointer>

QCoro::Task<QList<PasskeyCredential>> PasskeyListNotifier::build()
{
    // Lasts as long as this build: the invalidation below ends it, the next build starts anew.
    ref().read(passkeySessionEndProvider)(ref(), [this] {
        // The number grows first, so that coroutines still waiting find their session stale; then
        // the old list is emptied, and only then is a new build asked for.
        ++m_session;
        publishList(AsyncValue<QList<PasskeyCredential>>::data({}));
        ref().invalidateSelf();
    });
    QPointer<PasskeyListNotifier> self(this);
    const quint64 session = m_session;
    QList<PasskeyCredential> credentials = co_await ref().read(webAuthnServiceProvider).list();
    if (self && session == m_session)
        m_lastLoadedCount = int(credentials.size());
    co_return credentials;
}

void PasskeyListNotifier::publishList(AsyncValue<QList<PasskeyCredential>> state)
{
    // A loading state matches neither branch, so the earlier count stays: after a list of 3,
    // lastLoadedCount() is still 3 during the reload, and 0 if that fails.
    if (state.hasValue())
        m_lastLoadedCount = int(state.value().size());
    else if (state.hasError())
        m_lastLoadedCount = 0;
    setState(std::move(state));
}

QCoro::Task<> PasskeyListNotifier::refresh()
{
    const quint64 session = m_session;
    publishList(AsyncValue<QList<PasskeyCredential>>::loading());
    WebAuthnService &service = ref().read(webAuthnServiceProvider);
    QPointer<PasskeyListNotifier> self(this);
    try {
        QList<PasskeyCredential> credentials = co_await service.list();
        if (self && session == m_session)
            publishList(AsyncValue<QList<PasskeyCredential>>::data(std::move(credentials)));
    } catch (...) {
        // A failure that belongs to an ended session is swallowed, like a late list.
        if (self && session == m_session)
            publishList(AsyncValue<QList<PasskeyCredential>>::error(std::current_exception()));
    }
}

QCoro::Task<bool> PasskeyListNotifier::refreshAfter(QCoro::Task<> action)
{
    QPointer<PasskeyListNotifier> self(this);
    const quint64 session = m_session;
    try {
        co_await action;
    } catch (...) {
        co_return false;
    }
    if (!self)
        co_return false;
    // The action was carried out; the list of a session that has ended is not loaded again.
    if (session == m_session)
        co_await refresh();
    co_return true;
}

QCoro::Task<PasskeyRegistrationResult> PasskeyListNotifier::registerNew(QString name)
{
    // refreshAfter reduces every exception to false, so this shared flag carries out the one cause
    // that the result must tell apart.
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
