/*
 * Turns a caught failure into a sentence in the user's language, or into the short code that
 * callers compare. failureText rethrows the pointer to find its type: HTTP failures are worded
 * from their kind and status, while coded, platform and recognised state failures go through one
 * table from code to message function. The technical part is logged on the way, before the
 * sentence is returned. failureCode classifies without logging or needing a catalogue, and
 * hasFailureCode and isFailure build on it. The table holds no finished text, since the catalogue
 * is an argument of each call.
 */
#include "core/failure_text.h"

#include "core/coded_failures.h"
#include "core/core_logging.h"
#include "core/crypto/crypto_primitives.h"
#include "core/l10n/locale_format.h"
#include "core/network/http_exception.h"
#include "core/network/http_response.h"
#include "l10n/app_localizations.h"
#include "platform/platform_error.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <map>

namespace {

using Message = std::function<QString(const AppLocalizations &, const QString &detail)>;

// Wraps a catalogue function without parameters so that it fits the same table slot as one that
// takes a detail, which is ignored here. Only the member pointer is captured, so the text comes
// from whichever catalogue is passed at the time of the call.
Message plain(QString (AppLocalizations::*message)() const)
{
    return [message](const AppLocalizations &l, const QString &) { return (l.*message)(); };
}

// Messages that name a file or a service take it from the failure's detail.
Message withDetail(QString (AppLocalizations::*message)(const QString &) const)
{
    // An empty detail is passed on as it is. For failureText to name the file or service, a code
    // registered this way has to arrive as a DetailedException; its other branches pass no detail.
    return [message](const AppLocalizations &l, const QString &detail) { return (l.*message)(detail); };
}

// The table is built on the first call and kept for the life of the process; C++ makes that
// initialisation thread-safe. The map is ordered by code, and a code entered twice would keep only
// its first message.
const std::map<QString, Message> &messages()
{
    static const std::map<QString, Message> table = {
        // Sign-in
        {QStringLiteral("not_authenticated"), plain(&AppLocalizations::failureNotSignedIn)},
        // A request that ended after its account signed out.
        {QStringLiteral("session_ended"), plain(&AppLocalizations::failureNotSignedIn)},
        {QStringLiteral("no_server_configured"), plain(&AppLocalizations::loginErrorNoServer)},
        {QStringLiteral("server_endpoint_not_found"), plain(&AppLocalizations::loginErrorEndpointNotFound)},
        {QStringLiteral("invalid_credentials"), plain(&AppLocalizations::loginErrorInvalidCredentials)},
        {QStringLiteral("two_factor_required"), plain(&AppLocalizations::failureTwoFactorRequired)},
        {QStringLiteral("device_wiped"), plain(&AppLocalizations::failureDeviceWiped)},
        {QStringLiteral("kdf_out_of_range"), plain(&AppLocalizations::failureKdfOutOfRange)},
        {QStringLiteral("kdf_unsupported"), plain(&AppLocalizations::failureKdfUnsupported)},
        {QStringLiteral("sign_in_interrupted"), plain(&AppLocalizations::failureSignInInterrupted)},
        // Sync and the server vault
        {QStringLiteral("vault_not_loaded"), plain(&AppLocalizations::failureVaultNotLoaded)},
        {QStringLiteral("vault_locked"), plain(&AppLocalizations::failureVaultLocked)},
        {QStringLiteral("sync_no_profile_key"), plain(&AppLocalizations::failureAccountKeyUnavailable)},
        {QStringLiteral("invalid_profile_key"), plain(&AppLocalizations::failureAccountKeyUnavailable)},
        {QStringLiteral("org_key_missing"), plain(&AppLocalizations::failureOrgKeyMissing)},
        {QStringLiteral("item_key_missing"), plain(&AppLocalizations::failureDecryptFailed)},
        {QStringLiteral("cipher_decrypt_failed"), plain(&AppLocalizations::failureDecryptFailed)},
        {QStringLiteral("mac_mismatch"), plain(&AppLocalizations::failureDecryptFailed)},
        {QStringLiteral("attachment_key_missing"), plain(&AppLocalizations::vaultAttachmentKeyMissing)},
        {QStringLiteral("attachment_empty"), plain(&AppLocalizations::failureAttachmentEmpty)},
        {QStringLiteral("invalid_file_name"), plain(&AppLocalizations::failureInvalidFileName)},
        {QStringLiteral("no_cache"), plain(&AppLocalizations::failureNoOfflineCopy)},
        {QStringLiteral("cache_unreadable"), plain(&AppLocalizations::failureCacheUnreadable)},
        {QStringLiteral("totp_invalid_secret"), plain(&AppLocalizations::failureTotpInvalid)},
        {QStringLiteral("totp_invalid_parameters"), plain(&AppLocalizations::failureTotpInvalid)},
        {QStringLiteral("ssh_key_comment_not_ascii"), plain(&AppLocalizations::failureSshKeyComment)},
        // Local vault
        {QStringLiteral("local_vault_not_found"), plain(&AppLocalizations::failureLocalVaultNotFound)},
        {QStringLiteral("local_vault_storage"), plain(&AppLocalizations::failureLocalVaultStorage)},
        {QStringLiteral("storage_full"), plain(&AppLocalizations::failureStorageFull)},
        {QStringLiteral("storage_read_only"), plain(&AppLocalizations::failureStorageReadOnly)},
        {QStringLiteral("storage_busy"), plain(&AppLocalizations::failureStorageBusy)},
        {QStringLiteral("storage_corrupt"), plain(&AppLocalizations::failureStorageCorrupt)},
        {QStringLiteral("backup_cancelled"), plain(&AppLocalizations::failureCancelled)},
        {QStringLiteral("restore_cancelled"), plain(&AppLocalizations::failureCancelled)},
        {QStringLiteral("backup_target_is_vault"), plain(&AppLocalizations::failureBackupTargetIsVault)},
        {QStringLiteral("restore_invalid_file"), plain(&AppLocalizations::failureBackupInvalid)},
        {QStringLiteral("restore_storage_full"), plain(&AppLocalizations::failureRestoreStorageFull)},
        {QStringLiteral("restore_storage_read_only"), plain(&AppLocalizations::failureRestoreStorageReadOnly)},
        {QStringLiteral("backup_keep_failed"), plain(&AppLocalizations::failureBackupKeepFailed)},
        {QStringLiteral("file_unreadable"), withDetail(&AppLocalizations::failureFileUnreadable)},
        {QStringLiteral("file_unwritable"), withDetail(&AppLocalizations::failureFileUnwritable)},
        // Export
        {QStringLiteral("export_cancelled"), plain(&AppLocalizations::failureCancelled)},
        {QStringLiteral("export_write_failed"), plain(&AppLocalizations::failureExportWrite)},
        // Import
        {QStringLiteral("keepass_not_a_database"), plain(&AppLocalizations::failureKeePassNotDatabase)},
        {QStringLiteral("keepass_wrong_password"), plain(&AppLocalizations::failureKeePassWrongPassword)},
        {QStringLiteral("keepass_unsupported"), plain(&AppLocalizations::failureKeePassUnsupported)},
        {QStringLiteral("keepass_kdf_out_of_range"), plain(&AppLocalizations::failureKeePassUnsupported)},
        {QStringLiteral("keepass_corrupt"), plain(&AppLocalizations::failureKeePassCorrupt)},
        {QStringLiteral("onepassword_no_session"), plain(&AppLocalizations::failureOnePasswordNoSession)},
        {QStringLiteral("proton_sign_in_unverified"), plain(&AppLocalizations::failureProtonSignIn)},
        {QStringLiteral("proton_vault_key_unavailable"), plain(&AppLocalizations::failureProtonVaultKey)},
        {QStringLiteral("import_not_connected"), plain(&AppLocalizations::failureImportNotConnected)},
        // Cloud backup
        {QStringLiteral("cloud_not_connected"), withDetail(&AppLocalizations::failureCloudNotConnected)},
        {QStringLiteral("cloud_no_access"), withDetail(&AppLocalizations::failureCloudNoAccess)},
        {QStringLiteral("cloud_unexpected_answer"), withDetail(&AppLocalizations::failureCloudUnexpected)},
        {QStringLiteral("cloud_download_damaged"), withDetail(&AppLocalizations::failureCloudDownloadDamaged)},
        {QStringLiteral("icloud_unavailable"), plain(&AppLocalizations::failureICloudUnavailable)},
        {QStringLiteral("oauth_sign_in_failed"), plain(&AppLocalizations::failureSignInBrowser)},
        {QStringLiteral("mega_sign_in_refused"), plain(&AppLocalizations::failureMegaSignIn)},
        {QStringLiteral("download_incomplete"), plain(&AppLocalizations::failureDownloadIncomplete)},
        // Passkeys
        {QStringLiteral("passkey_cancelled"), plain(&AppLocalizations::failurePasskeyCancelled)},
        {QStringLiteral("passkey_not_supported"), plain(&AppLocalizations::passkeyUnsupportedPlatform)},
        {QStringLiteral("no_credentials"), plain(&AppLocalizations::failurePasskeyNoCredentials)},
        {QStringLiteral("invalid_public_key"), plain(&AppLocalizations::failureInvalidPublicKey)},
        // Account services
        {QStringLiteral("email_alias_not_configured"), plain(&AppLocalizations::emailAliasNotConfigured)},
        {QStringLiteral("simplelogin_empty_response"), plain(&AppLocalizations::failureAliasEmpty)},
        {QStringLiteral("addy_empty_response"), plain(&AppLocalizations::failureAliasEmpty)},
        {QStringLiteral("machine_account_token_missing"), plain(&AppLocalizations::secretsTokenMissing)},
        {QStringLiteral("emergency_grantee_key_missing"), plain(&AppLocalizations::failureEmergencyGranteeKey)},
        {QStringLiteral("wipe_incomplete"), plain(&AppLocalizations::failureWipeIncomplete)},
        // The machine's own services
        {QStringLiteral("keychain_error"), plain(&AppLocalizations::failureKeyring)},
        {QStringLiteral("keychain_unavailable"), plain(&AppLocalizations::appStartNoKeyring)},
        {QStringLiteral("process_start_failed"), plain(&AppLocalizations::failureProgram)},
        {QStringLiteral("process_timeout"), plain(&AppLocalizations::failureProgram)},
        {QStringLiteral("process_crashed"), plain(&AppLocalizations::failureProgram)},
        {QStringLiteral("temp_dir_unavailable"), plain(&AppLocalizations::failureLocalStorage)},
        {QStringLiteral("temp_file_unavailable"), plain(&AppLocalizations::failureLocalStorage)},
        {QStringLiteral("preferences_unavailable"), plain(&AppLocalizations::failureLocalStorage)},
        {QStringLiteral("preferences_unreadable"), plain(&AppLocalizations::failureLocalStorage)},
        {QStringLiteral("preferences_write_failed"), plain(&AppLocalizations::failureLocalStorage)},
        {QStringLiteral("favicon_cache"), plain(&AppLocalizations::failureLocalStorage)},
        // The search for servers on the local network
        {QStringLiteral("lan_unsupported"), plain(&AppLocalizations::lanDiscoveryUnsupported)},
        {QStringLiteral("lan_daemon_missing"), plain(&AppLocalizations::lanDiscoveryDaemonMissing)},
        {QStringLiteral("lan_no_network"), plain(&AppLocalizations::lanDiscoveryNoNetwork)},
        {QStringLiteral("lan_timed_out"), plain(&AppLocalizations::lanDiscoveryTimedOut)},
        {QStringLiteral("lan_failed"), plain(&AppLocalizations::lanDiscoveryFailed)},
        {QStringLiteral("cache_storage"), plain(&AppLocalizations::failureLocalStorage)},
        // The sync's fetch of the whole vault and its offline copy
        {QStringLiteral("sync_timed_out"),
         [](const AppLocalizations &l, const QString &seconds) { return l.failureSyncTimedOut(seconds.toInt()); }},
        {QStringLiteral("sync_too_large"),
         [](const AppLocalizations &l, const QString &bytes) {
             // The detail of this entry is a byte count written as text: "5242880" reads "5.0 MB"
             // in English, as 5242880 / 1024 / 1024 is 5. Text that is not a number converts to 0
             // instead of failing.
             return l.failureSyncTooLarge(LocaleFormat::dataSize(l, bytes.toLongLong()));
         }},
        {QStringLiteral("sync_answer_unrecognised"), plain(&AppLocalizations::failureSyncAnswerUnrecognised)},
        {QStringLiteral("sync_cache_writes_lost"), plain(&AppLocalizations::failureSyncCacheWritesLost)},
        {QStringLiteral("sync_cache_damaged"), plain(&AppLocalizations::failureSyncCacheDamaged)},
        {QStringLiteral("outbox_change_lost"), withDetail(&AppLocalizations::failureOutboxChangeLost)},
        {QStringLiteral("outbox_changes_lost"), plain(&AppLocalizations::failureOutboxChangesLost)},
        // A change answered by something that is not the server
        {QStringLiteral("write_answer_unrecognised_kept"),
         plain(&AppLocalizations::failureWriteAnswerUnrecognisedKept)},
        {QStringLiteral("write_answer_unrecognised"), plain(&AppLocalizations::failureWriteAnswerUnrecognised)},
        // A change sent whose answer never came, and one made behind it, wait for the next sync
        {QStringLiteral("write_unconfirmed"), plain(&AppLocalizations::failureWriteUnconfirmed)},
        {QStringLiteral("write_waits_for_earlier"), plain(&AppLocalizations::failureWriteWaitsForEarlier)},
    };
    return table;
}

// State errors carry a sentence meant for the log; the ones a person can meet have a code here.
QString codeOfState(const QString &message)
{
    // The match is on the whole message, case included, so rewording a listed StateError where it
    // is thrown turns its sentence into the generic one. Several messages lead to one code: "Vault
    // locked" and "Master key not set" both give "vault_locked", which codedText then looks up in
    // messages().
    static const std::map<QString, QString> codes = {
        {QStringLiteral("Vault not unlocked"), QStringLiteral("vault_locked")},
        {QStringLiteral("Vault locked"), QStringLiteral("vault_locked")},
        {QStringLiteral("Keys not derived"), QStringLiteral("vault_locked")},
        {QStringLiteral("not_authenticated"), QStringLiteral("not_authenticated")},
        {QStringLiteral("Session ended during sign-in"), QStringLiteral("sign_in_interrupted")},
        {QStringLiteral("KeePass not connected"), QStringLiteral("import_not_connected")},
        {QStringLiteral("1Password not connected"), QStringLiteral("import_not_connected")},
        {QStringLiteral("Proton Pass not connected"), QStringLiteral("import_not_connected")},
        {QStringLiteral("Master key not set"), QStringLiteral("vault_locked")},
        {QStringLiteral("Cache key not loaded"), QStringLiteral("vault_locked")},
        {QStringLiteral("Organization key not available"), QStringLiteral("org_key_missing")},
    };
    const auto found = codes.find(message);
    return found == codes.end() ? QString() : found->second;
}

// The words a server put in an error answer: "message", "Message", an error model's message or
// an OAuth "error_description".
QString serverWords(const QByteArray &body)
{
    // A body that is not JSON, or whose top level is an array, yields an empty object here, so the
    // lookups below find nothing and the result is empty.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    // JSON keys are case-sensitive, hence both spellings. The first text that is not blank wins:
    // {"message": " ", "Message": "Too long"} gives "Too long". A value that is not a string
    // counts as empty, because toString returns an empty text for it.
    for (const auto *key : {"message", "Message", "error_description"}) {
        const QString text = answer.value(QLatin1String(key)).toString().trimmed();
        if (!text.isEmpty())
            return text;
    }
    for (const auto *key : {"errorModel", "ErrorModel"}) {
        // Only the outer key is tried in two spellings. A missing model, or one that is not an
        // object, becomes an empty object, so the chained calls need no check.
        const QString text = answer.value(QLatin1String(key)).toObject().value(QStringLiteral("message")).toString();
        if (!text.trimmed().isEmpty())
            return text.trimmed();
    }
    return {};
}

// The sentence for a status the server answered with. The body went to the log; only the
// words a server put in a refusal of the request itself (a 4xx other than a missing route or
// sign-in) are meant for the person, and they follow the sentence on a line of their own.
QString statusText(const AppLocalizations &l, const HttpException &e)
{
    const int status = e.status();
    QString sentence;
    bool wordsForPeople = false;
    // The order of the tests matters: the named statuses come first, and the last branch takes
    // what remains below 500. So 422 gives the network sentence plus the server's words, 304 gives
    // the sentence alone because it is below 400, and 503 is taken by the branch before.
    if (status == 404 || status == 405) {
        sentence = l.failureServerNotFound();
    } else if (status == 401 || status == 403) {
        sentence = l.failureServerDenied(status);
        wordsForPeople = status == 403;
    } else if (status >= 500) {
        sentence = l.failureServerError(status);
    } else {
        sentence = l.failureNetworkStatus(status);
        wordsForPeople = status >= 400;
    }
    // The body is parsed only when its words may be shown. Without any words no line break is
    // added, so a 403 with an empty body shows just the sentence.
    const QString words = wordsForPeople ? serverWords(e.body()) : QString();
    return words.isEmpty() ? sentence : sentence + QLatin1Char('\n') + words;
}

QString httpText(const AppLocalizations &l, const HttpException &e)
{
    using Kind = HttpException::Kind;
    // Neither the query nor the user part of the address: either can carry a token.
    qCWarning(lcFailure).noquote() << "http" << HttpException::kindName(e.kind())
                                   << QString::fromLatin1(e.request().method)
                                   << e.request().url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) << "status"
                                   << e.status();
    // The cut at 2000 counts bytes and comes before decoding, so a multi-byte UTF-8 character
    // split by it shows up as a replacement character in the log. The sentence is not affected, as
    // statusText works on the full body.
    if (e.kind() == Kind::BadResponse && !e.body().isEmpty())
        qCInfo(lcFailure).noquote() << "answer:" << QString::fromUtf8(e.body().left(2000));
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later. Unknown leaves the switch and ends at the generic network sentence.
    switch (e.kind()) {
    case Kind::ConnectionError: return l.failureNetworkUnreachable();
    case Kind::ConnectTimeout:
    case Kind::SendTimeout:
    case Kind::ReceiveTimeout: return l.failureNetworkTimeout();
    case Kind::BadCertificate: return l.loginErrorCertificate();
    case Kind::Cancel: return l.failureCancelled();
    case Kind::ResponseTooLarge: return l.failureNetworkTooLarge();
    case Kind::BadResponse: return statusText(l, e);
    case Kind::Unknown: break;
    }
    return l.failureNetworkFailed();
}

// Nothing is logged here, so a caller that wants the code on record calls logFailure first, as
// failureText does.
QString codedText(const AppLocalizations &l, const QString &code, const QString &detail)
{
    const auto found = messages().find(code);
    if (found != messages().end())
        return found->second(l, detail);
    // Codes with this prefix share one sentence and have no rows in messages(), so
    // knownFailureCodes does not list them. The table is asked first, so a row added for one of
    // them would take precedence over the prefix.
    if (code.startsWith(u"csv_"))
        return l.failureDataUnreadable();
    // A new code shows this generic text until it gets a row in messages().
    return l.failureUnknown();
}

void logFailure(const QString &code, const QString &detail)
{
    // Gives "file_unreadable: notes.txt", or the code alone when the detail is empty. noquote
    // keeps the text free of added quotes and escapes.
    qCWarning(lcFailure).noquote() << code + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
}

} // namespace

// Unlike failureText, this writes nothing to the log; an unknown code still returns the generic
// sentence.
QString failureTextOfCode(const AppLocalizations &l, const QString &code, const QString &detail)
{
    return codedText(l, code, detail);
}

QStringList knownFailureCodes()
{
    QStringList codes;
    // The codes come out sorted and without duplicates, as map keys. "http", which failureCode can
    // return, is not among them because httpText words those failures.
    for (const auto &[code, message] : messages())
        codes.append(code);
    return codes;
}

QString failureText(const AppLocalizations &l, std::exception_ptr failure)
{
    try {
        // failure must not be null, since rethrowing a null exception_ptr is undefined behaviour.
        // The catch clauses are tried from top to bottom, so a base class has to stay below its
        // derived classes. CodedException, StateError and FormatError all derive from
        // std::exception: with that clause moved up, a "vault_locked" failure would end in the
        // generic sentence.
        std::rethrow_exception(failure);
    } catch (const HttpException &e) {
        return httpText(l, e);
    } catch (const CryptoError &e) {
        logFailure(QStringLiteral("crypto"), e.code());
        return l.failureCrypto();
    } catch (const ServiceAnswerException &e) {
        logFailure(e.code(), QString());
        // The answer's own message goes into the sentence, while the log line above gets only the
        // code. An empty service name selects the wording for the server.
        return e.service().isEmpty() ? l.failureServerAnswered(e.message())
                                     : l.failureServiceAnswered(e.service(), e.message());
    } catch (const DetailedException &e) {
        logFailure(e.code(), e.detail());
        return codedText(l, e.code(), e.detail());
    } catch (const CodedException &e) {
        logFailure(e.code(), QString());
        return codedText(l, e.code(), QString());
    } catch (const PlatformError &e) {
        logFailure(e.code(), e.detail());
        // The detail stays in the log; the message function gets an empty one, unlike in the
        // DetailedException branch.
        return codedText(l, e.code(), QString());
    } catch (const StateError &e) {
        // The original message is logged before it is mapped, because the code loses its wording:
        // "Cache key not loaded" is shown as the sentence for "vault_locked". A message that
        // codeOfState does not list gets the generic sentence.
        logFailure(QStringLiteral("state"), e.message());
        const QString code = codeOfState(e.message());
        return code.isEmpty() ? l.failureUnknown() : codedText(l, code, QString());
    } catch (const FormatError &e) {
        logFailure(QStringLiteral("format"), e.message());
        return l.failureDataUnreadable();
    } catch (const JsonTypeError &e) {
        logFailure(QStringLiteral("format"), QString::fromUtf8(e.what()));
        return l.failureDataUnreadable();
    } catch (const std::exception &e) {
        // Neither this clause nor the next returns, so both go on to the final return.
        logFailure(QStringLiteral("unknown"), QString::fromUtf8(e.what()));
    } catch (...) {
        logFailure(QStringLiteral("unknown"), QString());
    }
    return l.failureUnknown();
}

// Logs nothing, so a failure can be compared with several codes without filling the log. Here too,
// failure must not be null.
QString failureCode(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpException &) {
        return QStringLiteral("http");
    } catch (const CodedException &e) {
        return e.code();
    } catch (const PlatformError &e) {
        return e.code();
    } catch (const StateError &e) {
        // Returning the code instead of the message makes a StateError "Vault locked" compare
        // equal to a CodedException "vault_locked". An unlisted message gives an empty text.
        return codeOfState(e.message());
    } catch (...) {
    }
    return {};
}

bool hasFailureCode(std::exception_ptr failure, QStringView code)
{
    // The null test comes first because failureCode would rethrow the pointer. An empty code
    // argument matches a failure that has no code, as both texts are empty.
    return failure && failureCode(failure) == code;
}

bool isFailure(std::exception_ptr failure)
{
    // Just this one code is excepted. "write_waits_for_earlier", a cancelled action and even a
    // null pointer, for which hasFailureCode gives false, still count as failures.
    return !hasFailureCode(failure, u"write_unconfirmed");
}
