#include "features/cloud_backup/data/mega_provider.h"

#include "core/errors.h"
#include "features/cloud_backup/data/cloud_credentials_store.h"

namespace {

[[noreturn]] void refuseMegaTransfer()
{
    throw CodedException(QStringLiteral("Not authenticated with MEGA"));
}

} // namespace

QCoro::Task<bool> MegaProvider::isAuthenticated()
{
    co_return false;
}

QCoro::Task<> MegaProvider::authenticate()
{
    co_return;
}

QCoro::Task<> MegaProvider::signOut()
{
    QCoro::Task<> clearing = m_store.clear(CloudProviderType::mega);
    co_await clearing;
}

QCoro::Task<QString> MegaProvider::uploadBackup(QString)
{
    refuseMegaTransfer();
    co_return QString();
}

QCoro::Task<QList<CloudBackupFile>> MegaProvider::listBackups()
{
    refuseMegaTransfer();
    co_return QList<CloudBackupFile>();
}

QCoro::Task<> MegaProvider::downloadBackup(QString, QString)
{
    refuseMegaTransfer();
    co_return;
}
