/*
 * Ties the idle lock to the session's state: entering Open starts the count, moving to another
 * state stops it, and activity while open starts it over. The container has to be set before an
 * opening for that opening to start a count.
 */
#include "features/vault/domain/vault_session.h"

#include "core/error_reporter.h"
#include "core/storage/secure_storage_service.h"
#include "foundation/state/provider_container.h"
#include "platform/clock/clock.h"

VaultSession::VaultSession() = default;

VaultSession::~VaultSession() = default;

void VaultSession::countIdleTimeIn(ProviderContainer &container)
{
    m_container = &container;
}

void VaultSession::setSessionState(State next)
{
    // Reporting the same state again neither restarts the count nor emits.
    if (next == m_state)
        return;
    m_state = next;
    if (next == State::Open)
        restartIdleCount();
    else
        m_idleLock.stop();
    Q_EMIT sessionChanged();
}

void VaultSession::noteActivity()
{
    if (isOpen())
        restartIdleCount();
}

void VaultSession::restartIdleCount()
{
    if (!m_container)
        return;
    launchReported(m_idleLock.restart(m_container->read(secureStorageProvider), m_container->read(clockProvider)),
                   QStringLiteral("auto-lock timer"));
}
