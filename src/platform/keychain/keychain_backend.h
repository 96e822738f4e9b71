#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The system keychain: texts stored under keys. Reading a missing key gives no value,
// deleting one does nothing; any other failure is thrown as a PlatformError.
class KeychainBackend
{
public:
    virtual ~KeychainBackend() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};
