#pragma once

#include "features/webauthn/domain/web_authn_service.h"
#include "foundation/state/state.h"

// How a registration ended: a blocked security-key PIN is told apart, since only resetting the
// key helps.
enum class PasskeyRegistrationResult { Registered, Failed, PinBlocked };

// The account's passkeys. Loaded when first watched and kept until the account's session ends (a
// lock or sign-out drops the list and every answer still on its way; the next look loads it
// anew); loaded again by refresh (after a registration or a deletion, and on the user's retry).
class PasskeyListNotifier : public AsyncNotifier<QList<PasskeyCredential>>
{
public:
    // Loading, then the list or the failure; never fails to its caller.
    QCoro::Task<> refresh();
    // A ceremony through the platform's authenticator, then a reload. Not registered when either
    // fails (a cancelled prompt included); the state is then left as the failure found it.
    QCoro::Task<PasskeyRegistrationResult> registerNew(QString name);
    QCoro::Task<bool> remove(QString credentialId);

    // The length of the list last loaded, kept while a reload runs; 0 after a failed load.
    int lastLoadedCount() const { return m_lastLoadedCount; }

protected:
    QCoro::Task<QList<PasskeyCredential>> build() override;

private:
    // Runs the action, then reloads the list; false when the action fails.
    QCoro::Task<bool> refreshAfter(QCoro::Task<> action);
    void publishList(AsyncValue<QList<PasskeyCredential>> state);

    int m_lastLoadedCount = 0;
    // Grows with every end of the account's session.
    quint64 m_session = 0;
};

inline const AsyncNotifierProvider<PasskeyListNotifier> passkeyListProvider;
