/*
 * Holds the contact list as asynchronous state and runs the grantor's actions against the
 * repository. Each action notes the session number before it waits, and afterwards reloads only if
 * the notifier still exists and the number is unchanged. The end of a vault session raises that
 * number, so late answers are dropped. A failed action throws to its caller, while a failed reload
 * ends up in the state.
 */
#include "features/emergency_access/domain/emergency_access_notifier.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/errors.h"
#include "features/vault/domain/vault_session_end.h"

#include <QPointer>

QCoro::Task<QList<EmergencyContact>> EmergencyAccessNotifier::build()
{
    // Lasts as long as this build: the invalidation below ends it, the next build starts anew.
    onServerVaultSessionEnd(ref(), [this] {
        // The number grows first, so a request still under way already counts as outdated when the
        // list is emptied and the rebuild is requested.
        ++m_session;
        setState(AsyncValue<QList<EmergencyContact>>::data({}));
        ref().invalidateSelf();
    });
    return ref().read(emergencyAccessRepositoryProvider).listContacts();
}

QCoro::Task<> EmergencyAccessNotifier::refresh()
{
    // Taken before the await; comparing it afterwards shows whether the session ended in between.
    const quint64 session = m_session;
    setState(AsyncValue<QList<EmergencyContact>>::loading());
    EmergencyAccessRepository &repository = ref().read(emergencyAccessRepositoryProvider);
    // A page that opens invalidates the list: this notifier may be gone when the answer comes.
    QPointer<EmergencyAccessNotifier> self(this);
    try {
        QList<EmergencyContact> contacts = co_await repository.listContacts();
        // The pointer must be tested first, since m_session is a member and may not be read once
        // the notifier is gone.
        if (self && session == m_session)
            setState(AsyncValue<QList<EmergencyContact>>::data(std::move(contacts)));
    } catch (...) {
        if (self && session == m_session)
            setState(AsyncValue<QList<EmergencyContact>>::error(std::current_exception()));
    }
}

QCoro::Task<> EmergencyAccessNotifier::refreshAfterAction(quint64 session)
{
    if (session == m_session)
        co_await refresh();
}

QCoro::Task<EmergencyInvitationResult> EmergencyAccessNotifier::invite(EmergencyAccessType type, QString email,
                                                                       QString name, int waitDays)
{
    QPointer<EmergencyAccessNotifier> self(this);
    const quint64 session = m_session;
    EmergencyInvitationResult result =
        co_await ref().read(emergencyAccessRepositoryProvider).invite(type, email, name, waitDays);
    // Without the notifier only the reload is skipped. The result is still returned, because it
    // carries the token the caller has to show.
    if (self)
        co_await refreshAfterAction(session);
    co_return result;
}

QCoro::Task<> EmergencyAccessNotifier::confirmContact(EmergencyContact contact)
{
    // The two texts are fixed, not catalogue entries: the page shows them inside its error text.
    if (!contact.hasGranteePublicKey())
        throw CodedException(QStringLiteral("emergency_grantee_key_missing"));
    const VaultCryptoService &crypto = ref().read(vaultCryptoServiceProvider);
    if (!crypto.isUnlocked())
        throw CodedException(QStringLiteral("vault_locked"));
    // Decoding stops at the first invalid character and then yields an empty array, so the check
    // below catches malformed base64 as well as an empty key.
    const QByteArray spki = QByteArray::fromBase64(contact.granteePublicKey->toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors);
    if (spki.isEmpty())
        throw CodedException(QStringLiteral("invalid_public_key"));
    // A key that cannot be read as RSA counts as 0 bits and is refused here along with short ones.
    if (granteeKeyBits(spki).value_or(0) < kMinimumGranteeKeyBits)
        throw CodedException(QStringLiteral("weak_public_key"));
    // No await lies between the unlock check and this wrapping; the first suspension comes only
    // once the envelope exists.
    const QString envelope = crypto.wrapVaultKeyWithPublicKey(spki);
    QPointer<EmergencyAccessNotifier> self(this);
    const quint64 session = m_session;
    co_await ref().read(emergencyAccessRepositoryProvider).confirm(contact.id, envelope);
    if (self)
        co_await refreshAfterAction(session);
}

QCoro::Task<> EmergencyAccessNotifier::approve(QString id)
{
    QPointer<EmergencyAccessNotifier> self(this);
    const quint64 session = m_session;
    co_await ref().read(emergencyAccessRepositoryProvider).approve(id);
    if (self)
        co_await refreshAfterAction(session);
}

QCoro::Task<> EmergencyAccessNotifier::reject(QString id)
{
    QPointer<EmergencyAccessNotifier> self(this);
    const quint64 session = m_session;
    co_await ref().read(emergencyAccessRepositoryProvider).reject(id);
    if (self)
        co_await refreshAfterAction(session);
}

QCoro::Task<> EmergencyAccessNotifier::remove(QString id)
{
    QPointer<EmergencyAccessNotifier> self(this);
    const quint64 session = m_session;
    co_await ref().read(emergencyAccessRepositoryProvider).remove(id);
    if (self)
        co_await refreshAfterAction(session);
}
