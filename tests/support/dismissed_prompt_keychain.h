#pragma once

#include "platform/platform_error.h"
#include "support/in_memory_keychain.h"

// A desktop keyring whose password window the person cancelled, left in the state it was made
// with: no keyring created (NeedsNewKeyring), where reading finds nothing, since a keyring without
// items asks for no password, and writing fails; or still locked (Locked), where every call fails.
// Each failure is the keychain's one error, as QtKeychain reports it; asked why, the keyring tells
// its state. Made with NotAnswering, it stands for a keyring that fails while open and says nothing
// more.
class DismissedPromptKeychain : public InMemoryKeychain
{
public:
    explicit DismissedPromptKeychain(KeychainWait left) : m_left(left) {}

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (m_left != KeychainWait::NeedsNewKeyring)
            fail();
        co_return co_await InMemoryKeychain::read(key);
    }
    QCoro::Task<> write(QString, QString) override
    {
        fail();
        co_return;
    }
    QCoro::Task<> remove(QString) override
    {
        fail();
        co_return;
    }
    QCoro::Task<KeychainWait> whyWaiting() override { co_return m_left; }

private:
    [[noreturn]] static void fail()
    {
        throw PlatformError(QStringLiteral("keychain_error"), QStringLiteral("the prompt was dismissed"));
    }

    KeychainWait m_left;
};
