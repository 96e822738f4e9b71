#pragma once

#include "features/emergency_access/data/emergency_access_repository.h"
#include "foundation/state/state.h"

// The grantor's trusted contacts, and the actions on them; every action ends with a reload. A
// lock or sign-out drops the list, and what an answer of that session brings later changes
// nothing.
class EmergencyAccessNotifier : public AsyncNotifier<QList<EmergencyContact>>
{
public:
    // Loading, then the list or the failure; never fails to its caller.
    QCoro::Task<> refresh();
    QCoro::Task<EmergencyInvitationResult> invite(EmergencyAccessType type, QString email, QString name, int waitDays);
    // Wraps the unlocked vault's key for the contact's public key and sends it. The caller has
    // had the key's fingerprint compared with the contact's own device first.
    QCoro::Task<> confirmContact(EmergencyContact contact);
    QCoro::Task<> approve(QString id);
    QCoro::Task<> reject(QString id);
    QCoro::Task<> remove(QString id);

protected:
    QCoro::Task<QList<EmergencyContact>> build() override;

private:
    // Reloads the list after an action, unless the session it was made in has ended meanwhile.
    QCoro::Task<> refreshAfterAction(quint64 session);

    // Grows with every end of the account's session.
    quint64 m_session = 0;
};

// Loaded again each time the page opens (the page invalidates it), so a reopened page never
// shows an old list.
inline const AsyncNotifierProvider<EmergencyAccessNotifier> emergencyAccessProvider;
