/*
 * Makes a KeePass file a source of vault items. Connecting asks for a file and its password,
 * proves them by opening the database, then keeps the path in the preferences and the password in
 * the keychain. Loading reads both back, opens the file on a worker, caches the database and maps
 * its entries to login items. The cache is looked at before the stored path and password, so
 * connecting and disconnecting both have to clear it.
 */
#include "features/import/data/keepass_provider.h"

#include "core/errors.h"
#include "features/import/data/keepass/keepass_reader_provider.h"
#include "core/storage/owned_storage_registry.h"
#include "features/import/data/third_party_prompts.h"
#include "features/import/domain/third_party_vault_service.h"
#include "foundation/worker/worker_runner.h"
#include "platform/clock/clock.h"
#include "platform/keychain/secret_service_keychain.h"
#include "platform/platform_error.h"
#include "platform/preferences/preferences_store_provider.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Erased with everything else of this device when a remote wipe comes.
const OwnedStorageRegistration ownedByKeePass({.keychainKeys = {kKeePassPasswordKey},
                                               .preferenceKeys = {kKeePassFilePathKey}});

} // namespace

namespace {

// The file's bytes; the file system's words when it cannot be read.
QByteArray readDatabaseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("file_unreadable"), QStringLiteral("%1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll reports no failure through its result: after a read error it returns what it has so
    // far, possibly nothing. Without this check a partly read file would look like a corrupt
    // database.
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(QStringLiteral("file_unreadable"), QStringLiteral("%1: %2").arg(path, file.errorString()));
    return bytes;
}

// Goes depth first, with the entries of sub-groups ahead of the group's own. The list is flat:
// group names do not reach the items. The parser's limit on nesting also bounds this recursion.
void collectEntries(const KeePassGroup &group, const QDateTime &now, QList<VaultItem> &items)
{
    for (const KeePassGroup &child : group.groups)
        collectEntries(child, now, items);
    for (const KeePassEntry &entry : group.entries)
        items.append(keepassEntryToVaultItem(entry, now));
}

} // namespace

VaultItem keepassEntryToVaultItem(const KeePassEntry &entry, const QDateTime &now)
{
    VaultItem item;
    // The 16-byte UUID becomes 24 base64 characters, so an entry keeps its id from one load to the
    // next. An entry without a UUID gets an empty id.
    item.id = QString::fromLatin1(entry.uuid.toBase64());
    item.type = CipherType::Login;
    // The placeholder stands in only for a missing Title; one that is present but empty stays
    // empty.
    item.name = entry.string(QStringLiteral("Title")).value_or(QStringLiteral("(no title)"));
    LoginDetails login;
    login.username = entry.string(QStringLiteral("UserName"));
    login.password = entry.string(QStringLiteral("Password"));
    const std::optional<QString> url = entry.string(QStringLiteral("URL"));
    // An empty URL is left out, so that the login does not get a blank address in its list.
    if (url && !url->isEmpty())
        login.uris = {*url};
    item.login = login;
    const std::optional<QString> notes = entry.string(QStringLiteral("Notes"));
    if (notes && !notes->isEmpty())
        item.notes = notes;
    // An entry whose time is missing or unreadable counts as changed at the time of loading.
    item.revisionDate = entry.lastModified.value_or(now);
    return item;
}

QList<VaultItem> keepassVaultItems(const KeePassDatabase &database, const QDateTime &now)
{
    QList<VaultItem> items;
    collectEntries(database.root, now, items);
    return items;
}

QCoro::Task<bool> KeePassProvider::isConnected()
{
    const std::optional<QString> path = m_d.preferences->value(kKeePassFilePathKey);
    if (!path)
        co_return false;
    QCoro::Task<std::optional<QString>> reading = m_d.keychain->read(kKeePassPasswordKey);
    const std::optional<QString> password = co_await reading;
    // Tells only that a password is stored and the file is still in its place. It does not open
    // the database, so a password changed since then shows up on loading.
    co_return password.has_value() && QFileInfo::exists(*path);
}

// Path and password are taken by value because a coroutine can outlive its caller's arguments. The
// lambda in turn captures its own copies and the reader, so the work on the other thread does not
// reach into this object.
QCoro::Task<KeePassDatabase> KeePassProvider::openFile(QString path, QString password)
{
    // Reading and, above all, the key derivation take long: never on the UI thread.
    auto open = [reader = m_d.reader, path, password] { return reader->open(readDatabaseFile(path), password); };
    QCoro::Task<KeePassDatabase> opening = m_d.worker->run(std::move(open));
    co_return co_await opening;
}

QCoro::Task<> KeePassProvider::connect(QPointer<QObject> context)
{
    ThirdPartyPrompts *prompts = m_d.prompts;
    QCoro::Task<std::optional<QString>> picking = prompts->pickKeePassFile(context);
    const std::optional<QString> path = co_await picking;
    // The context can be destroyed while the picker is open, which turns the QPointer null.
    // Cancelling ends the task normally and leaves an existing connection as it was.
    if (!path || path->isEmpty() || !context)
        co_return;
    QCoro::Task<std::optional<QString>> asking = prompts->askKeePassPassword(context, *path);
    const std::optional<QString> password = co_await asking;
    // Only a missing answer counts as cancelling. An empty password is a valid one to try.
    if (!password)
        co_return;
    // Proves the password before anything is stored; the opened database is not kept.
    QCoro::Task<KeePassDatabase> opening = openFile(*path, *password);
    // When the file does not open, the exception leaves here and the stored path and password
    // remain untouched.
    co_await opening;
    m_d.preferences->setValue(kKeePassFilePathKey, *path);
    QCoro::Task<> storing = m_d.keychain->write(kKeePassPasswordKey, *password);
    co_await storing;
    // The cache may still hold the database of the file connected before.
    m_cached.reset();
}

QCoro::Task<> KeePassProvider::disconnect()
{
    m_d.preferences->remove(kKeePassFilePathKey);
    QCoro::Task<> removing = m_d.keychain->remove(kKeePassPasswordKey);
    co_await removing;
    // Without this, loadFile would go on serving the old database, since it asks the cache first.
    m_cached.reset();
}

QCoro::Task<KeePassDatabase> KeePassProvider::loadFile()
{
    // A copy: QCoro's return_value moves from any lvalue it is given, the cache included.
    if (m_cached)
        co_return KeePassDatabase(*m_cached);
    const std::optional<QString> path = m_d.preferences->value(kKeePassFilePathKey);
    QCoro::Task<std::optional<QString>> reading = m_d.keychain->read(kKeePassPasswordKey);
    const std::optional<QString> password = co_await reading;
    // Both halves are needed: either one alone counts as not connected.
    if (!path || !password)
        throw CodedException(QStringLiteral("import_not_connected"));
    QCoro::Task<KeePassDatabase> opening = openFile(*path, *password);
    KeePassDatabase database = co_await opening;
    // Stored only after a successful opening, so a failure is not cached and the next call tries
    // again. Copying is cheap because Qt's strings and lists share their data. Later changes to
    // the file on disk are not seen until the cache is reset.
    m_cached = database;
    co_return database;
}

QCoro::Task<QList<VaultItem>> KeePassProvider::loadItems()
{
    QCoro::Task<KeePassDatabase> loading = loadFile();
    const KeePassDatabase database = co_await loading;
    // The clock is read once, after loading, so all entries without a time of their own get the
    // same one.
    co_return keepassVaultItems(database, m_d.clock->now());
}

namespace {

// The provider's build keeps its Ref until this task ends: `ref` outlives it.
QCoro::Task<std::shared_ptr<ThirdPartyVaultProvider>> makeKeePassProvider(Ref &ref)
{
    // The dependencies are taken as addresses of what the Ref hands out, so those objects have to
    // outlive the provider built here.
    KeePassProvider::Dependencies d;
    d.preferences = &ref.read(preferencesStoreProvider);
    d.keychain = &ref.read(keychainProvider);
    d.reader = &ref.read(keePassDatabaseReaderProvider);
    d.worker = &ref.read(workerRunnerProvider);
    d.prompts = &ref.read(thirdPartyPromptsProvider);
    d.clock = &ref.read(clockProvider);
    co_return std::make_shared<KeePassProvider>(d);
}

} // namespace

const FutureProvider<std::shared_ptr<ThirdPartyVaultProvider>> keepassProviderInstanceProvider{makeKeePassProvider};
