/*
 * Reports iCloud Drive as not connected and fails sign-in and transfers with one coded exception,
 * while signing out succeeds and does nothing.
 */
#include "features/cloud_backup/data/icloud_provider.h"

#include "core/errors.h"

namespace {

[[noreturn]] void failICloudUnavailable()
{
    throw CodedException(kICloudUnavailableMessage);
}

} // namespace

QCoro::Task<bool> ICloudProvider::isAuthenticated()
{
    co_return false;
}

QCoro::Task<> ICloudProvider::authenticate()
{
    failICloudUnavailable();
    // Never reached, but it makes this a coroutine: the exception is kept in the task and thrown
    // at co_await.
    co_return;
}

QCoro::Task<> ICloudProvider::signOut()
{
    co_return;
}

QCoro::Task<QString> ICloudProvider::uploadBackup(QString)
{
    failICloudUnavailable();
    co_return QString();
}

QCoro::Task<QList<CloudBackupFile>> ICloudProvider::listBackups()
{
    failICloudUnavailable();
    co_return QList<CloudBackupFile>();
}

QCoro::Task<> ICloudProvider::downloadBackup(QString, QString)
{
    failICloudUnavailable();
    co_return;
}
