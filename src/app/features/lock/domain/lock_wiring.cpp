/*
 * Overrides the session lock of the sign-in code with one that passes each call on to the lock
 * notifier, which is looked up in the container at call time.
 */
#include "features/lock/domain/lock_wiring.h"

#include "features/auth/domain/session_lock.h"
#include "features/lock/domain/lock_notifier.h"

#include <QPointer>

namespace {

// Sign-in and sign-out drive the vault lock of the same container.
class LockNotifierSessionLock : public SessionLock
{
public:
    explicit LockNotifierSessionLock(ProviderContainer &container) : m_container(&container) {}

    void unlockAfterLogin() override
    {
        if (m_container)
            m_container->read(lockNotifierProvider.notifier).unlockAfterLogin();
    }
    void lock() override
    {
        if (m_container)
            m_container->read(lockNotifierProvider.notifier).lock();
    }

private:
    // Becomes null when the container is destroyed, so an adapter that is still held by then does
    // nothing when called.
    QPointer<ProviderContainer> m_container;
};

} // namespace

std::vector<Override> lockWiring()
{
    return {
        sessionLockProvider.overrideWith([](Ref &ref) -> std::shared_ptr<SessionLock> {
            return std::make_shared<LockNotifierSessionLock>(ref.container());
        }),
    };
}
