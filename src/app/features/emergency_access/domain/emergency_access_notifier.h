#pragma once

#include "features/emergency_access/data/emergency_access_repository.h"
#include "foundation/state/state.h"

// The grantor's trusted contacts, and the actions on them; every action ends with a reload.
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
};

// Loaded again each time the page opens (the page invalidates it), so a reopened page never
// shows an old list.
inline const AsyncNotifierProvider<EmergencyAccessNotifier> emergencyAccessProvider;
