#pragma once

#include "core/network/http_client_provider.h"
#include "core/storage/secure_storage_service.h"
#include "features/emergency_access/domain/emergency_contact.h"

#include <QCoro/QCoroTask>

#include <memory>

// The grantor's side of the server's emergency-access routes. Every request carries the stored
// access token; without one it fails with "not_authenticated" before anything is sent.
class EmergencyAccessRepository
{
public:
    EmergencyAccessRepository(std::shared_ptr<HttpClient> client, SecureStorageService &storage);

    QCoro::Task<QList<EmergencyContact>> listContacts();
    QCoro::Task<EmergencyInvitationResult> invite(EmergencyAccessType type, QString email, QString name, int waitDays);
    QCoro::Task<EmergencyContact> confirm(QString id, QString keyEnvelope);
    QCoro::Task<EmergencyContact> approve(QString id);
    QCoro::Task<EmergencyContact> reject(QString id);
    QCoro::Task<> remove(QString id);

private:
    QCoro::Task<EmergencyContact> postForContact(QString path, QJsonDocument body);

    std::shared_ptr<HttpClient> m_client;
    SecureStorageService &m_storage;
};

inline const Provider<EmergencyAccessRepository> emergencyAccessRepositoryProvider{[](Ref &ref) {
    return std::make_shared<EmergencyAccessRepository>(ref.watch(httpClientProvider).shared_from_this(),
                                                       ref.watch(secureStorageProvider));
}};
