/*
 * Checks how a caught failure becomes the sentence a user reads, and what is kept back for the
 * log. The first test sends one exception per row through the mapping in English and German and
 * compares whole strings. The second walks the mapping's own list of codes in six languages,
 * looking for traces of code in the text. The last two check that technical detail is logged while
 * secrets are not, and that failures can be told apart by code without looking at any translated
 * text. The helpers at the top build the translations, requests and server answers the rows need.
 */
#include "core/coded_failures.h"
#include "core/crypto/crypto_primitives.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/network/http_exception.h"
#include "l10n/app_localizations.h"
#include "platform/platform_error.h"
#include "support/log_capture.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <stdexcept>

namespace {

// The result is a shared pointer. Used as *texts("en") inside a call, the temporary lives until
// the full expression ends, so the reference stays valid for the whole call.
std::shared_ptr<const AppLocalizations> texts(const char *language)
{
    return lookupAppLocalizations(QString::fromLatin1(language));
}

HttpRequest request(const QByteArray &method, const QString &url)
{
    HttpRequest r;
    r.method = method;
    r.path = url;
    return r;
}

// Wraps a server answer as an exception pointer without throwing it. The request is the same for
// all callers, so rows built with it differ only in status and body. The body is raw bytes, which
// lets a row pass JSON or an HTML page alike.
std::exception_ptr badResponse(int status, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return std::make_exception_ptr(HttpException(HttpException::Kind::BadResponse,
                                                 request("POST", QStringLiteral("https://vault.example/api/ciphers")),
                                                 response));
}

} // namespace

class TestFailureText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One row per kind of failure the app raises, through the one mapping, in English and German.
    void failuresReadAsSentences_data()
    {
        // An exception pointer shares ownership of its exception, so the failure built for a row
        // stays alive in the table until the test fetches it.
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        const auto coded = [](const char *code) {
            return std::make_exception_ptr(CodedException(QString::fromLatin1(code)));
        };

        QTest::newRow("sign-in: not signed in")
            << coded("not_authenticated") << "You are not signed in. Sign in and try again."
            << "Sie sind nicht angemeldet. Melden Sie sich an und versuchen Sie es erneut.";
        QTest::newRow("sync: vault not loaded")
            << coded("vault_not_loaded") << "The vault is not loaded yet. Sync and try again."
            << "Der Tresor ist noch nicht geladen. Synchronisieren Sie und versuchen Sie es erneut.";
        // This failure carries a phrase, not a code with underscores, and must still read as the
        // locked-vault sentence in both languages.
        QTest::newRow("sync: state error of a locked vault")
            << std::make_exception_ptr(StateError(QStringLiteral("Vault not unlocked")))
            << "The vault is locked. Unlock it and try again."
            << "Der Tresor ist gesperrt. Entsperren Sie ihn und versuchen Sie es erneut.";
        QTest::newRow("sync: offline with the offline copy damaged")
            << coded("sync_cache_damaged")
            << "The server could not be reached, and the offline copy of the vault on this device was damaged. It "
               "will be rebuilt at the next sync with the server."
            << "Der Server ist nicht erreichbar, und die Offline-Kopie des Tresors auf diesem Gerät war beschädigt. "
               "Sie wird bei der nächsten Synchronisierung mit dem Server neu aufgebaut.";
        // No response is given here: the kind of the failure alone selects the sentence, and the
        // address does not show in it.
        QTest::newRow("network: unreachable")
            << std::make_exception_ptr(HttpException(HttpException::Kind::ConnectionError,
                                                     request("GET", QStringLiteral("https://vault.example/api/sync"))))
            << "The server could not be reached. Check your connection and try again."
            << "Der Server ist nicht erreichbar. Prüfen Sie Ihre Verbindung und versuchen Sie es erneut.";
        // A status reads as the sentence for its kind; a refusal's own words may follow on a
        // second line, never alone, and never a missing route's or a failing server's. "HTTP" and
        // its number stay on one line (a no-break space).
        QTest::newRow("network: a refusal's own words follow")
            << badResponse(400, R"({"message":"Folder not found."})")
            << "The server refused the request (HTTP\u00a0400).\nFolder not found."
            << "Der Server hat die Anfrage abgelehnt (HTTP\u00a0400).\nFolder not found.";
        // The message sits one level deeper than in the row above, under ErrorModel, and must be
        // found there too.
        QTest::newRow("network: an error model's words follow")
            << badResponse(400, R"({"ErrorModel":{"message":"Resource not found."}})")
            << "The server refused the request (HTTP\u00a0400).\nResource not found."
            << "Der Server hat die Anfrage abgelehnt (HTTP\u00a0400).\nResource not found.";
        // The body has the same shape as in the first 400 row, so it is the status that keeps
        // these words off the screen, not a failure to read them.
        QTest::newRow("network: a missing route's words stay in the log")
            << badResponse(404, R"({"message":"404 Not Found: The requested URL was not found on the server."})")
            << "The server could not find what was asked for (HTTP\u00a0404)."
            << "Der Server hat das Angeforderte nicht gefunden (HTTP\u00a0404).";
        QTest::newRow("network: a failing server's words stay in the log")
            << badResponse(500, R"({"message":"injected failure"})")
            << "The server ran into an error (HTTP\u00a0500). Please try again later."
            << "Auf dem Server ist ein Fehler aufgetreten (HTTP\u00a0500). Bitte versuchen Sie es später erneut.";
        // A 403 has a sentence of its own but, unlike a 404, still lets the server's reason follow
        // on the second line.
        QTest::newRow("network: forbidden, with the reason")
            << badResponse(403, R"({"message":"Premium required."})")
            << "The server did not allow this request (HTTP\u00a0403).\nPremium required."
            << "Der Server hat diese Anfrage nicht erlaubt (HTTP\u00a0403).\nPremium required.";
        // A 502 shares its sentence with the 500 above; only the number differs.
        QTest::newRow("network: status without words")
            << badResponse(502, "<html>Bad gateway</html>")
            << "The server ran into an error (HTTP\u00a0502). Please try again later."
            << "Auf dem Server ist ein Fehler aufgetreten (HTTP\u00a0502). Bitte versuchen Sie es später erneut.";
        // A 409 reads like a 400, but this body holds no message to quote, so the text ends after
        // the first line, without a trailing line break.
        QTest::newRow("network: a refusal with a page, not words")
            << badResponse(409, "<html>Conflict</html>") << "The server refused the request (HTTP\u00a0409)."
            << "Der Server hat die Anfrage abgelehnt (HTTP\u00a0409).";
        // Here the detail is part of the sentence: "chosen.db" is placed where each language's
        // word order wants it.
        QTest::newRow("local vault: file named in the detail") << std::make_exception_ptr(
            DetailedException(QStringLiteral("file_unreadable"), QStringLiteral("chosen.db")))
                                                               << "The file chosen.db could not be read."
                                                               << "Die Datei chosen.db konnte nicht gelesen werden.";
        QTest::newRow("local vault: not found")
            << coded("local_vault_not_found") << "The local vault database was not found."
            << "Die Datenbank des lokalen Tresors wurde nicht gefunden.";
        // The service's name and answer are passed through as they came. Only the words around
        // them are translated, so the German text still holds the English answer.
        QTest::newRow("import: a service's own words") << std::make_exception_ptr(
            ServiceAnswerException(QStringLiteral("onepassword_refused"), QStringLiteral("1Password CLI"),
                                   QStringLiteral("[ERROR] account not found")))
                                                       << "1Password CLI answered: [ERROR] account not found"
                                                       << "Antwort von 1Password CLI: [ERROR] account not found";
        // The second argument is technical detail, and the expected sentences leave "HMAC" out.
        QTest::newRow("import: KeePass password")
            << std::make_exception_ptr(PlatformError(QStringLiteral("keepass_wrong_password"), QStringLiteral("HMAC")))
            << "The KeePass master password is wrong."
            << "Das KeePass-Master-Passwort ist falsch.";
        QTest::newRow("cloud: service named in the detail")
            << std::make_exception_ptr(
                   DetailedException(QStringLiteral("cloud_not_connected"), QStringLiteral("Dropbox")))
            << "Not connected to Dropbox. Connect again."
            << "Keine Verbindung zu Dropbox. Verbinden Sie sich erneut.";
        QTest::newRow("cloud: iCloud Drive")
            << coded("icloud_unavailable")
            << "iCloud is not available. Check that iCloud Drive is turned on in the system preferences."
            << "iCloud ist nicht verfügbar. Prüfen Sie, ob iCloud Drive in den Systemeinstellungen aktiviert ist.";
        QTest::newRow("crypto primitive")
            << std::make_exception_ptr(CryptoError(QStringLiteral("AES-CBC decryption failed")))
            << "The data could not be encrypted or decrypted."
            << "Die Daten konnten nicht ver- oder entschlüsselt werden.";
        QTest::newRow("passkeys: cancelled") << coded("passkey_cancelled") << "The passkey request was cancelled."
                                             << "Die Passkey-Anfrage wurde abgebrochen.";
        QTest::newRow("account services: emergency contact's key")
            << coded("emergency_grantee_key_missing") << "The trusted contact's public key is not available yet."
            << "Der öffentliche Schlüssel der Vertrauensperson ist noch nicht verfügbar.";
        QTest::newRow("data in an unexpected form")
            << std::make_exception_ptr(FormatError(QStringLiteral("vault profiles: not a JSON object")))
            << "The data could not be read. It may be damaged or in an unexpected format."
            << "Die Daten konnten nicht gelesen werden. Sie sind möglicherweise beschädigt oder haben ein unerwartetes Format.";
        // A code without a mapping falls back to the general sentence; the code itself must not
        // show.
        QTest::newRow("unknown code") << coded("no_such_code") << "Something went wrong. Please try again."
                                      << "Etwas ist schiefgelaufen. Bitte versuchen Sie es erneut.";
        // An exception of a type the app does not define gets the same general sentence, and its
        // "boom" is not shown.
        QTest::newRow("foreign exception")
            << std::make_exception_ptr(std::runtime_error("boom")) << "Something went wrong. Please try again."
            << "Etwas ist schiefgelaufen. Bitte versuchen Sie es erneut.";
    }
    void failuresReadAsSentences()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, english);
        QFETCH(QString, german);
        // Whole strings are compared, so the line break and the no-break space count. A mismatch
        // in English ends the row before German is tried.
        QCOMPARE(failureText(*texts("en"), failure), english);
        QCOMPARE(failureText(*texts("de"), failure), german);
    }

    // Every code with a message of its own, in every language: a sentence, never the code or a
    // programming language's prefix.
    void noMappedTextIsProgrammingResidue()
    {
        // The codes come from the mapping itself, so a newly mapped code is checked here without a
        // change to this test.
        const QStringList codes = knownFailureCodes();
        // With an empty list the loops below would pass without checking anything; this demands at
        // least 51 codes.
        QVERIFY(codes.size() > 50);
        for (const char *language : {"de", "en", "es", "fr", "it", "pt"}) {
            const auto l = texts(language);
            for (const QString &code : codes) {
                // Each code gets the same detail, so sentences with a slot for one are filled.
                // "x.db" has no underscore and so cannot trip the underscore check below.
                const QString text = failureTextOfCode(*l, code, QStringLiteral("x.db"));
                // Passing the three values in one arg() call replaces the markers in a single
                // pass, so a percent sign in the text is not taken for another marker.
                const QString where = QStringLiteral("%1/%2: %3").arg(QLatin1String(language), code, text);
                QVERIFY2(!text.isEmpty() && text != code, qPrintable(where));
                for (const char *prefix : {"Exception", "Bad state", "FormatException", "Error:"})
                    QVERIFY2(!text.startsWith(QLatin1String(prefix)), qPrintable(where));
                // Codes such as vault_not_loaded are joined with underscores, so one anywhere in
                // the text points to a code that slipped into the sentence, which the equality
                // check above would miss.
                QVERIFY2(!text.contains(u'_'), qPrintable(where));
            }
        }
    }

    // The code and the technical detail go to the log; a token in the query never does.
    void codeAndDetailGoToTheLogNotTheScreen()
    {
        // The capture has to exist before the failures are turned into text, because that is when
        // the log lines are written.
        LogCapture log;
        const QString coded = failureText(
            *texts("en"),
            std::make_exception_ptr(DetailedException(QStringLiteral("mega_sign_in_refused"), QStringLiteral("-9"))));
        HttpResponse response;
        response.status = 401;
        response.body = R"({"message":"Session expired at node 7"})";
        HttpRequest sync = request("GET", QStringLiteral("https://vault.example/api/sync"));
        // The token goes into the query, apart from the path, and before the exception is built.
        // The log is then expected to hold the method and path but not this value.
        sync.query.addQueryItem(QStringLiteral("access_token"), QStringLiteral("secret-token"));
        const QString http = failureText(
            *texts("en"), std::make_exception_ptr(HttpException(HttpException::Kind::BadResponse, sync, response)));
        // Read once after both calls, so the checks below cover the lines of both failures.
        const QString lines = log.text();
        QVERIFY2(lines.contains(QStringLiteral("mega_sign_in_refused: -9")), qPrintable(lines));
        QVERIFY2(lines.contains(QStringLiteral("GET https://vault.example/api/sync")), qPrintable(lines));
        QVERIFY2(lines.contains(QStringLiteral("401")), qPrintable(lines));
        QVERIFY2(!lines.contains(QStringLiteral("secret-token")), qPrintable(lines));
        QVERIFY2(lines.contains(QStringLiteral("Session expired at node 7")), qPrintable(lines));
        // Unlike the file and service names in the table, this detail has no place in the
        // sentence: "-9" belongs to the log only.
        QVERIFY(!coded.contains(QStringLiteral("-9")));
        QVERIFY(!http.contains(QStringLiteral("vault.example")));
        // The words of a 401 stay off the screen, although those of a 400 or 403 are shown; the
        // log check above makes sure they are not lost.
        QVERIFY(!http.contains(QStringLiteral("Session expired")));
    }

    // Screens compare codes, not texts: a cancelled dialog is recognised whatever the language.
    void codesAreComparedNotTexts()
    {
        const auto cancelled = std::make_exception_ptr(CodedException(QStringLiteral("backup_cancelled")));
        QVERIFY(hasFailureCode(cancelled, u"backup_cancelled"));
        QVERIFY(!hasFailureCode(cancelled, u"restore_cancelled"));
        // A null pointer stands for no failure and matches no code, so the call must return false
        // and not rethrow it, which would be undefined behaviour.
        QVERIFY(!hasFailureCode(nullptr, u"backup_cancelled"));
        // The code is read from a PlatformError as well, here one made without detail, so a
        // comparison by code is not tied to CodedException.
        QCOMPARE(failureCode(std::make_exception_ptr(PlatformError(QStringLiteral("keychain_error")))),
                 QStringLiteral("keychain_error"));
    }
};

OLVARIN_TEST_GUILESS(TestFailureText)
#include "tst_failure_text.moc"
