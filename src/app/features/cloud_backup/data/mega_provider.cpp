/*
 * Stores database backups in a MEGA account, encrypting and decrypting them on the device. Signing
 * in turns the password into a master key and a session id and puts both in the credentials store;
 * upload, list and download then start by loading that pair again. Commands pass through one JSON
 * call that numbers its requests, while file contents travel separately as raw bytes to addresses
 * MEGA hands out. An upload encrypts, posts the bytes and then creates the node that names them,
 * and a download runs the other way and writes the destination only after its checks have passed.
 * Failures leave as exceptions carrying a code, and key derivation and content encryption run on a
 * worker.
 */
#include "features/cloud_backup/data/mega_provider.h"

#include "core/coded_failures.h"
#include "core/crypto/crypto_primitives.h"
#include "core/network/http_client.h"
#include "core/network/service_http_client.h"
#include "core/storage/secure_file_deleter.h"
#include "features/cloud_backup/data/cloud_credentials_store.h"
#include "features/cloud_backup/data/mega_answer.h"
#include "features/cloud_backup/data/mega_crypto.h"
#include "features/cloud_backup/domain/cloud_backup_naming.h"
#include "foundation/worker/worker_runner.h"
#include "platform/clock/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>

namespace {

// Both the name searched for under the root and the name given to a new folder. Changing it makes
// the search miss the folder that earlier uploads went into, so their backups would no longer be
// listed.
const QString kMegaBackupFolder = QStringLiteral("Olvarin Backups");
// These two limits apply to the shared client and to the separate one each download builds.
constexpr int kMegaConnectTimeoutMs = 15 * 1000;
constexpr int kMegaReceiveTimeoutMs = 60 * 1000;
// A large drive's node list runs to megabytes.
constexpr qint64 kMegaMaxAnswerBytes = qint64(64) << 20;
// Transfers: stalls end them after the receive time-out; this bounds the whole.
constexpr int kMegaTransferTimeoutMs = 30 * 60 * 1000;
// The cap, 2 GiB, for a download whose size MEGA does not state; a stated size replaces it, even a
// larger one.
constexpr qint64 kMegaMaxDownloadBytes = qint64(2) << 30;

// One member's compact JSON text, or an object's with its members in the given order: MEGA's
// commands are written with "a" first, as its own clients send them.
QByteArray megaJsonValue(const QJsonValue &value)
{
    // QJsonDocument takes only an array or an object at its top level, so a lone value is wrapped
    // in an array and the brackets are cut off again: 1 becomes [1] and then 1, and the text us
    // becomes ["us"] and then "us" with its quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// QJsonObject sorts its members by name, which is why the text is joined by hand. Values must
// already be JSON text, since they are inserted as they are; names are quoted and escaped here.
// The pairs a with "f" and c with 1 give {"a":"f","c":1}.
QByteArray megaJsonObject(const QList<QPair<QString, QByteArray>> &members)
{
    QByteArray json = "{";
    for (const auto &[name, value] : members) {
        // A size of 1 means only the opening brace is there, so the first member gets no comma
        // before it.
        if (json.size() > 1)
            json += ',';
        json += megaJsonValue(name) + ':' + value;
    }
    return json + '}';
}

// Returns the whole plaintext file in memory; the caller has to zero it after use. The failure
// carries the file name without its directory.
QByteArray readMegaUploadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DetailedException(QStringLiteral("file_unreadable"), QFileInfo(path).fileName());
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading broke off, so only error() tells a short
    // read from a complete one. The part already read is zeroed before the throw.
    if (file.error() != QFileDevice::NoError) {
        SecureFileDeleter::zeroBytes(bytes);
        throw DetailedException(QStringLiteral("file_unreadable"), QFileInfo(path).fileName());
    }
    return bytes;
}

// QSaveFile writes to a temporary file and replaces the destination in commit(), so a failed write
// leaves an existing file there as it was.
void writeMegaDownload(const QString &destination, const QByteArray &bytes)
{
    QSaveFile file(destination);
    // The order matters: each step runs only if the one before it succeeded, and a short write
    // therefore never reaches commit().
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw DetailedException(QStringLiteral("file_unwritable"), QFileInfo(destination).fileName());
}

} // namespace

// Request numbers start at a random value from 0 to 2147483646 and rise by one with each command.
MegaProvider::MegaProvider(Dependencies dependencies, QString apiBaseUrl)
    : m_d(dependencies), m_apiBaseUrl(std::move(apiBaseUrl)),
      m_sequence(QRandomGenerator::system()->bounded(2147483647))
{
    // The command path is appended with its own slash, so all slashes at the end of the base are
    // dropped first.
    while (m_apiBaseUrl.endsWith(QLatin1Char('/')))
        m_apiBaseUrl.chop(1);
}

MegaProvider::~MegaProvider() = default;

// Built on first use and then kept, so commands and uploads share one client and its answer cap.
// Downloads do not use it, because their cap depends on the file.
std::shared_ptr<HttpClient> MegaProvider::client()
{
    if (!m_client)
        m_client = createServiceHttpClient({.connectTimeoutMs = kMegaConnectTimeoutMs,
                                            .receiveTimeoutMs = kMegaReceiveTimeoutMs,
                                            .maxBodyBytes = kMegaMaxAnswerBytes,
                                            .totalTimeoutMs = kMegaTransferTimeoutMs});
    return m_client;
}

// Checks a transfer address taken from an answer before anything is sent to it: it must be
// absolute, name a host and have the scheme of the API base. With an https base, an http address
// is refused. The text is returned unchanged.
QString MegaProvider::transferUrl(const QString &url) const
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty()
        || parsed.scheme() != QUrl(m_apiBaseUrl).scheme())
        throw DetailedException(QStringLiteral("cloud_unexpected_answer"), QStringLiteral("MEGA"));
    return url;
}

// Sends one command and returns its result. The command must be complete JSON text, as
// megaJsonObject builds it. An empty session id leaves out "sid", as the first sign-in command
// needs, since no session exists yet.
QCoro::Task<QJsonValue> MegaProvider::apiCall(QByteArray command, QString sessionId)
{
    const qint64 id = m_sequence++;
    HttpRequest request;
    request.method = "POST";
    request.path = m_apiBaseUrl + QStringLiteral("/cs");
    request.query.addQueryItem(QStringLiteral("id"), QString::number(id));
    if (!sessionId.isEmpty())
        request.query.addQueryItem(QStringLiteral("sid"), sessionId);
    // Commands travel as an array, here always of one element, which is why firstResult() takes
    // the answer apart below.
    request.body = '[' + command + ']';
    request.setHeader("Content-Type", "application/json");
    std::shared_ptr<HttpClient> http = client();
    QCoro::Task<HttpResponse> sending = http->send(std::move(request));
    const HttpResponse response = co_await sending;
    co_return MegaAnswer::firstResult(response.body);
}

// Each step unlocks the next: the password key opens the master key, that opens the private key,
// and that decrypts the session id. Nothing is stored until the last check has passed, so a failed
// sign-in leaves the earlier stored one untouched.
QCoro::Task<> MegaProvider::login(QString email, QString password)
{
    WorkerRunner &worker = *m_d.worker;
    // The 65536 AES rounds run on the worker, as do the 16384 of the hash below, so that the
    // calling thread is not held up.
    QCoro::Task<SecureBytes> deriving = worker.run([password] { return MegaCrypto::prepareKey(password); });
    const SecureBytes passwordKey = co_await deriving;
    QCoro::Task<QString> hashing = worker.run(
        [lowered = email.toLower(), key = passwordKey] { return MegaCrypto::stringHash(lowered, key.view()); });
    const QString userHash = co_await hashing;

    // The address goes out as it was typed; only the hash is computed from its lower-case form.
    const QByteArray command = megaJsonObject({{QStringLiteral("a"), megaJsonValue(QStringLiteral("us"))},
                                               {QStringLiteral("user"), megaJsonValue(email)},
                                               {QStringLiteral("uh"), megaJsonValue(userHash)}});
    QCoro::Task<QJsonValue> calling = apiCall(command);
    const QJsonValue result = co_await calling;
    // A refusal is told apart here, before resultObject(), so that it surfaces with its own code
    // and not as a malformed answer.
    if (const std::optional<QString> code = MegaAnswer::loginErrorCode(result))
        throw DetailedException(QStringLiteral("mega_sign_in_refused"), *code);
    const QJsonObject answer = MegaAnswer::resultObject(result);
    const SecureBytes masterKey = MegaCrypto::decryptMasterKey(MegaAnswer::requiredText(answer, "k"),
                                                               passwordKey.view());
    const SecureBytes privateKey = MegaCrypto::decryptPrivateKey(MegaAnswer::requiredText(answer, "privk"),
                                                                 masterKey.view());
    // Called for its exception alone; the exponent is not needed. It has to come before
    // decryptSessionId(), which is the first use of the private key.
    MegaCrypto::checkedPublicExponent(privateKey.view());
    const QString sessionId = MegaCrypto::decryptSessionId(MegaAnswer::requiredText(answer, "csid"), privateKey.view());
    // The decrypted text is about to become a query parameter and a stored credential, so its form
    // is checked first.
    if (!MegaCrypto::isSessionId(sessionId))
        throw DetailedException(QStringLiteral("cloud_unexpected_answer"), QStringLiteral("MEGA"));
    // The account's own record of its public key: a private key that is not its pair is not
    // the account's, whatever the password unwrapped.
    QCoro::Task<QJsonValue> askingUser = apiCall(
        megaJsonObject({{QStringLiteral("a"), megaJsonValue(QStringLiteral("ug"))}}), sessionId);
    const QJsonValue user = co_await askingUser;
    if (!MegaCrypto::publicKeyMatches(MegaAnswer::requiredText(MegaAnswer::resultObject(user), "pubk"),
                                      privateKey.view()))
        throw DetailedException(QStringLiteral("cloud_unexpected_answer"), QStringLiteral("MEGA"));
    // The master key is stored in MEGA's base64, the form openSession() decodes. The password and
    // the private key are not passed to the store.
    QCoro::Task<> saving = m_d.store->saveMegaSession(email, MegaCrypto::megaBase64Encode(masterKey.view()), sessionId);
    co_await saving;
}

// Rebuilds the session from the store without asking MEGA. A missing record, an undecodable key, a
// key under 16 bytes (AES-128 needs 16) and a malformed session id all end in the same
// cloud_not_connected failure.
QCoro::Task<MegaProvider::Session> MegaProvider::openSession()
{
    QCoro::Task<std::optional<QMap<QString, QString>>> loading = m_d.store->loadMegaSession();
    const std::optional<QMap<QString, QString>> stored = co_await loading;
    Session session;
    if (stored) {
        // Text that is not base64 leaves the master key empty, and the size check below then
        // refuses it, so the exception needs no handling of its own.
        try {
            QByteArray key = MegaCrypto::megaBase64Decode(stored->value(QStringLiteral("master_key")));
            session.masterKey = SecureBytes::fromByteArray(key);
            // The decoded key also sits in this ordinary buffer, which is zeroed once the
            // SecureBytes has been made from it.
            SecureFileDeleter::zeroBytes(key);
        } catch (const FormatError &) {
        }
        session.sessionId = stored->value(QStringLiteral("session_id"));
    }
    // A stored sign-in without a usable key is no sign-in.
    if (session.masterKey.size() < 16 || !MegaCrypto::isSessionId(session.sessionId))
        throw DetailedException(QStringLiteral("cloud_not_connected"), QStringLiteral("MEGA"));
    co_return session;
}

// Returns the folder's handle, creating the folder under the root when the search finds none.
// Listing calls this as well, so a first listing can create it too.
QCoro::Task<QString> MegaProvider::ensureBackupFolder(Session session)
{
    const QByteArray fetch = megaJsonObject(
        {{QStringLiteral("a"), megaJsonValue(QStringLiteral("f"))}, {QStringLiteral("c"), megaJsonValue(1)}});
    QCoro::Task<QJsonValue> fetching = apiCall(fetch, session.sessionId);
    const QJsonValue fetched = co_await fetching;
    const std::vector<MegaAnswer::MegaNode> nodes = MegaAnswer::nodes(MegaAnswer::resultObject(fetched));
    const std::optional<QString> root = MegaAnswer::rootHandle(nodes);
    if (!root)
        throw DetailedException(QStringLiteral("cloud_unexpected_answer"), QStringLiteral("MEGA"));
    if (const auto folder = MegaAnswer::findFolder(nodes, *root, kMegaBackupFolder, session.masterKey.view()))
        co_return *folder;

    // The folder gets a key of its own: its name is encrypted under that key, and the key under
    // the master key. The stored master key is thus enough to read the name again in a later
    // search.
    const SecureBytes folderKey = MegaCrypto::generateFileKey();
    const QByteArray attributes = MegaCrypto::encryptAttributes({{QStringLiteral("n"), kMegaBackupFolder}},
                                                                folderKey.view());
    // Here "t" is the kind of node, 1 for a folder and 0 for the file in uploadBackup(); in the
    // command around it, "t" is the handle of the parent.
    const QByteArray node = megaJsonObject(
        {{QStringLiteral("t"), megaJsonValue(1)},
         {QStringLiteral("a"), megaJsonValue(MegaCrypto::megaBase64Encode(attributes))},
         {QStringLiteral("k"), megaJsonValue(MegaCrypto::megaBase64Encode(
                                   MegaCrypto::encryptNodeKey(folderKey.view(), session.masterKey.view())))}});
    const QByteArray put = megaJsonObject({{QStringLiteral("a"), megaJsonValue(QStringLiteral("p"))},
                                           {QStringLiteral("t"), megaJsonValue(*root)},
                                           {QStringLiteral("n"), '[' + node + ']'}});
    QCoro::Task<QJsonValue> creating = apiCall(put, session.sessionId);
    const QJsonValue created = co_await creating;
    const QJsonArray createdNodes = MegaAnswer::requiredArray(MegaAnswer::resultObject(created), "f");
    co_return MegaAnswer::requiredText(createdNodes.first().toObject(), "h");
}

// Tells only that a record is stored. openSession() can still refuse that record, so true does not
// promise that the next operation succeeds.
QCoro::Task<bool> MegaProvider::isAuthenticated()
{
    QCoro::Task<std::optional<QMap<QString, QString>>> loading = m_d.store->loadMegaSession();
    const std::optional<QMap<QString, QString>> stored = co_await loading;
    co_return stored.has_value();
}

// Nothing to do here: signing in needs an e-mail and a password, which login() takes.
QCoro::Task<> MegaProvider::authenticate()
{
    co_return;
}

// Works on the credentials store alone; once the record is gone, openSession() fails with
// cloud_not_connected.
QCoro::Task<> MegaProvider::signOut()
{
    QCoro::Task<> clearing = m_d.store->clear(CloudProviderType::Mega);
    co_await clearing;
}

// The order is fixed: the size must be known to ask for an address, the bytes posted to get an
// upload handle, and the handle given to create the node. A failure before the last command
// therefore leaves no new file in the folder. Returns the handle of the new node.
QCoro::Task<QString> MegaProvider::uploadBackup(QString localFile)
{
    QCoro::Task<Session> signingIn = openSession();
    const Session session = co_await signingIn;
    QCoro::Task<QString> finding = ensureBackupFolder(session);
    const QString folder = co_await finding;

    // Both are new for each upload. Counter mode would produce the same key stream for two files
    // under the same key and nonce, and their ciphertexts would then reveal how the contents
    // differ.
    const SecureBytes fileKey = MegaCrypto::generateFileKey();
    const QByteArray nonce = MegaCrypto::generateNonce();
    // The file is read, encrypted and zeroed inside the worker job, so only ciphertext comes back
    // to the coroutine.
    QCoro::Task<QByteArray> encrypting = m_d.worker->run([localFile, key = fileKey, nonce] {
        QByteArray content = readMegaUploadFile(localFile);
        QByteArray encrypted = MegaCrypto::aesCtrEncrypt(key.view(), nonce, content);
        SecureFileDeleter::zeroBytes(content);
        return encrypted;
    });
    QByteArray encrypted = co_await encrypting;

    // Counter mode adds no padding, so this is also the size of the plaintext. It has to be read
    // here, before the buffer is moved into the request.
    const QByteArray ask = megaJsonObject({{QStringLiteral("a"), megaJsonValue(QStringLiteral("u"))},
                                           {QStringLiteral("s"), megaJsonValue(double(encrypted.size()))}});
    QCoro::Task<QJsonValue> asking = apiCall(ask, session.sessionId);
    const QJsonValue addressAnswer = co_await asking;
    const QString uploadUrl = transferUrl(MegaAnswer::requiredText(MegaAnswer::resultObject(addressAnswer), "p"));

    HttpRequest upload;
    upload.method = "POST";
    upload.path = uploadUrl;
    upload.body = std::move(encrypted);
    upload.setHeader("Content-Type", "application/octet-stream");
    std::shared_ptr<HttpClient> http = client();
    QCoro::Task<HttpResponse> uploading = http->send(std::move(upload));
    const HttpResponse uploaded = co_await uploading;
    // The answer to the posted bytes is plain text and not JSON, so it bypasses MegaAnswer; the
    // text is the handle that the node refers to below.
    const QString uploadHandle = QString::fromUtf8(uploaded.body).trimmed();
    if (uploadHandle.isEmpty())
        throw DetailedException(QStringLiteral("cloud_unexpected_answer"), QStringLiteral("MEGA"));

    const QByteArray nodeKey = MegaAnswer::wrapFileKey(fileKey.view(), nonce, session.masterKey.view());
    // The name is encrypted under the file's own key, which the node carries wrapped under the
    // master key.
    const QByteArray attributes = MegaCrypto::encryptAttributes(
        {{QStringLiteral("n"), cloudBackupName(m_d.clock->now())}}, fileKey.view());
    // "h" ties the node to the bytes just posted; the folder's node has none, as it has no
    // contents.
    const QByteArray node = megaJsonObject(
        {{QStringLiteral("h"), megaJsonValue(uploadHandle)},
         {QStringLiteral("t"), megaJsonValue(0)},
         {QStringLiteral("a"), megaJsonValue(MegaCrypto::megaBase64Encode(attributes))},
         {QStringLiteral("k"), megaJsonValue(MegaCrypto::megaBase64Encode(nodeKey))}});
    const QByteArray put = megaJsonObject({{QStringLiteral("a"), megaJsonValue(QStringLiteral("p"))},
                                           {QStringLiteral("t"), megaJsonValue(folder)},
                                           {QStringLiteral("n"), '[' + node + ']'}});
    QCoro::Task<QJsonValue> putting = apiCall(put, session.sessionId);
    const QJsonValue created = co_await putting;
    const QJsonArray createdNodes = MegaAnswer::requiredArray(MegaAnswer::resultObject(created), "f");
    co_return MegaAnswer::requiredText(createdNodes.first().toObject(), "h");
}

// The nodes are fetched again after ensureBackupFolder(), which returns only a handle, so one
// listing fetches the node list twice.
QCoro::Task<QList<CloudBackupFile>> MegaProvider::listBackups()
{
    QCoro::Task<Session> signingIn = openSession();
    const Session session = co_await signingIn;
    QCoro::Task<QString> finding = ensureBackupFolder(session);
    const QString folder = co_await finding;
    const QByteArray fetch = megaJsonObject(
        {{QStringLiteral("a"), megaJsonValue(QStringLiteral("f"))}, {QStringLiteral("c"), megaJsonValue(1)}});
    QCoro::Task<QJsonValue> fetching = apiCall(fetch, session.sessionId);
    const QJsonValue fetched = co_await fetching;
    const std::vector<MegaAnswer::MegaNode> nodes = MegaAnswer::nodes(MegaAnswer::resultObject(fetched));
    QList<CloudBackupFile> files;
    // The names are encrypted, so the master key is needed even to pick nodes by prefix. The time
    // is in whole seconds since 1970: 86400 is one day after the epoch.
    for (const MegaAnswer::MegaBackupNode &node :
         MegaAnswer::backupNodes(nodes, folder, kCloudBackupPrefix, session.masterKey.view()))
        files.append({node.handle, node.name, QDateTime::fromSecsSinceEpoch(node.ts)});
    sortCloudBackupsNewestFirst(files);
    co_return files;
}

// Holds the whole file in memory and writes it only after the size and MAC checks, so a refused
// download leaves the destination untouched. The id is a node handle, as uploadBackup() and
// listBackups() return it.
QCoro::Task<> MegaProvider::downloadBackup(QString id, QString destination)
{
    QCoro::Task<Session> signingIn = openSession();
    const Session session = co_await signingIn;
    const QByteArray ask = megaJsonObject({{QStringLiteral("a"), megaJsonValue(QStringLiteral("g"))},
                                           {QStringLiteral("g"), megaJsonValue(1)},
                                           {QStringLiteral("n"), megaJsonValue(id)}});
    QCoro::Task<QJsonValue> asking = apiCall(ask, session.sessionId);
    const QJsonValue addressValue = co_await asking;
    const QJsonObject address = MegaAnswer::resultObject(addressValue);
    const QString downloadUrl = transferUrl(MegaAnswer::requiredText(address, "g"));
    const QByteArray nodeKey = MegaAnswer::keyBytesOf(MegaAnswer::requiredText(address, "k"));
    // One unwrapping under the master key yields all that decryption needs: the file key, the
    // nonce and the condensed MAC.
    MegaAnswer::MegaFileKey fileKey = MegaAnswer::unwrapFileKey(nodeKey, session.masterKey.view());
    // When a size is stated it serves twice, as the cap on the transfer and as the exact length
    // expected. A stated 0 still gives a cap of 1, so the cap is never zero. Without a size, the
    // general cap applies and the length is not compared.
    const std::optional<qint64> expectedSize = MegaAnswer::optionalSize(address, "s");

    // A client of its own: the cap on the answer is the size MEGA states for the node.
    std::shared_ptr<HttpClient> transfer = createServiceHttpClient(
        {.connectTimeoutMs = kMegaConnectTimeoutMs,
         .receiveTimeoutMs = kMegaReceiveTimeoutMs,
         .maxBodyBytes = expectedSize ? std::max<qint64>(*expectedSize, 1) : kMegaMaxDownloadBytes,
         .totalTimeoutMs = kMegaTransferTimeoutMs});
    QCoro::Task<QByteArray> downloading = transfer->download(downloadUrl);
    const QByteArray encrypted = co_await downloading;
    // A cut-off or padded transfer decrypts to a damaged database without any error: refuse it
    // before it is written.
    if (expectedSize && encrypted.size() != *expectedSize)
        throw DetailedException(QStringLiteral("download_incomplete"),
                                QStringLiteral("%1 of %2 bytes").arg(encrypted.size()).arg(*expectedSize));

    QCoro::Task<QByteArray> decrypting = m_d.worker->run(
        [key = fileKey.key, nonce = fileKey.nonce, mac = fileKey.condensedMac, encrypted] {
            // The MAC is computed over the plaintext, so decryption has to come first.
            QByteArray content = MegaCrypto::aesCtrEncrypt(key.view(), nonce, encrypted);
            // A file changed on the server (or by another upload under the same key) would
            // decrypt to other bytes without any error: its MAC tells.
            if (!mac.isEmpty() && !constantTimeEquals(MegaCrypto::condensedMac(key.view(), nonce, content), mac)) {
                // The exception discards the buffer without returning it, so this is the last
                // point at which the plaintext can be zeroed.
                SecureFileDeleter::zeroBytes(content);
                throw DetailedException(QStringLiteral("cloud_download_damaged"), QStringLiteral("MEGA"));
            }
            return content;
        });
    QByteArray content = co_await decrypting;
    // A failed write must not leave the plaintext or the key behind in memory, so both are cleared
    // before the failure goes on to the caller; the lines after the block do the same on success.
    try {
        writeMegaDownload(destination, content);
    } catch (...) {
        SecureFileDeleter::zeroBytes(content);
        fileKey.key.clear();
        throw;
    }
    SecureFileDeleter::zeroBytes(content);
    fileKey.key.clear();
}
