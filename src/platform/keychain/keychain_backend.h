#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What keeps a keychain from answering, as far as it can tell: it is locked and asks for its
// password, it has no keyring yet and asks for the password of a new one, or it does not answer.
enum class KeychainWait { NotAnswering, Locked, NeedsNewKeyring };

// The system keychain: texts stored under keys. Reading a missing key gives no value,
// deleting one does nothing; any other failure is thrown as a PlatformError.
class KeychainBackend
{
public:
    virtual ~KeychainBackend() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
    // Asked while a call has gone unanswered for a while, so the person can be told why and what
    // to do. A keychain that cannot tell says it does not answer.
    virtual QCoro::Task<KeychainWait> whyWaiting() { co_return KeychainWait::NotAnswering; }
};
