/*
 * Checks how CSV exports of this program and of several browsers and password managers become
 * vault items. VaultCsvImporter::parse recognises the format from the header, reads the rows, and
 * returns the items with a count of skipped rows; a header it can't use ends in a CsvFormatError
 * whose code the tests compare. Most tests go through the helpers failureOf and parsed, while one
 * calls BrowserCsvImporter directly with a given format. The last test takes its input from
 * Python's csv module, so that reading is checked against a writer other than this program.
 */
#include "features/import/data/browser_csv_importer.h"
#include "features/import/data/csv_format_error.h"
#include "features/import/data/vault_csv_importer.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// The format error's code, or the empty text when parsing succeeded.
QString failureOf(const QString &text)
{
    // A CsvFormatError is the one failure turned into text here. Another exception type leaves the
    // helper and shows up as an error of the test itself.
    try {
        VaultCsvImporter::parse(text);
    } catch (const CsvFormatError &error) {
        return error.code();
    }
    return QString();
}

VaultCsvImportResult parsed(const QString &text)
{
    return VaultCsvImporter::parse(text);
}

} // namespace

class TestCsvImporters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void detection_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<std::optional<DetectedCsvFormat>>("format");
        using F = DetectedCsvFormat;
        // A QtTest cell must have exactly the type of its column, so the bare enum value is
        // wrapped in the optional first.
        const auto f = [](F value) { return std::optional<F>(value); };
        QTest::newRow("firefox by timePasswordChanged") << "url,username,password,timePasswordChanged" << f(F::Firefox);
        // Both type and name belong to the program's own format, yet the realm column decides. It
        // also shows that letter case in the header doesn't matter.
        QTest::newRow("firefox wins over own columns") << "type,name,HTTPREALM" << f(F::Firefox);
        QTest::newRow("firefox by formactionorigin") << "url,password,formActionOrigin" << f(F::Firefox);
        QTest::newRow("own format") << "type,name,url,password" << f(F::Bitwarden);
        QTest::newRow("lastpass") << "url,username,password,totp,extra,name,grouping,fav" << f(F::LastPass);
        QTest::newRow("safari") << "Title,URL,Username,Password,Notes,OTPAuth" << f(F::Safari);
        // The title column alone would point to Safari; a name column beside it makes the file
        // Chrome's.
        QTest::newRow("title with name is chrome") << "title,url,password,name" << f(F::Chrome);
        // Blanks around column names are ignored: " name " and " url " count as name and url.
        QTest::newRow("chrome") << " name , url ,username,password,note" << f(F::Chrome);
        // Without a url column the header fits no format, and the result is nullopt.
        QTest::newRow("name and password only") << "name,password" << std::optional<F>();
        QTest::newRow("nothing") << "" << std::optional<F>();
    }
    void detection()
    {
        QFETCH(QString, header);
        QFETCH(std::optional<DetectedCsvFormat>, format);
        // Detection rests on the header; the record "row" has no matching cells and must not
        // disturb it.
        QCOMPARE(VaultCsvImporter::detect(header + "\nrow"), format);
        // Where detect() finds nothing, parse() has to refuse the same text with the code for an
        // unknown format.
        if (!format)
            QCOMPARE(failureOf(header + "\nrow"), QStringLiteral("csv_format_unknown"));
    }

    void missingColumns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        // httpRealm settles that this is a Firefox file, so the complaint can name the missing
        // column. Without such a marker the answer is the unknown format, as two rows below.
        QTest::newRow("firefox without url") << "username,password,httpRealm\na,b,c"
                                             << "csv_missing_column_url";
        QTest::newRow("firefox without password") << "url,httpRealm\na,b"
                                                  << "csv_missing_column_password";
        QTest::newRow("own without type (unknown)") << "name,login_uri\na,b"
                                                    << "csv_format_unknown";
        // A pair of quotes is a record with one empty field, unlike a blank text, which holds no
        // record at all.
        QTest::newRow("empty header") << "\"\"\nx"
                                      << "csv_format_unknown";
    }
    void missingColumns()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(failureOf(text), code);
    }

    void browserImporterChecksItsColumns()
    {
        // Passing the format in skips detection, so columns can be missing that detection would
        // otherwise have relied on, such as title for Safari.
        const auto codeOf = [](DetectedCsvFormat format, const QString &text) {
            try {
                BrowserCsvImporter(format).parse(text);
            } catch (const CsvFormatError &error) {
                return error.code();
            }
            return QString();
        };
        QCOMPARE(codeOf(DetectedCsvFormat::Safari, "url,password\nx,y"), QStringLiteral("csv_missing_column_title"));
        QCOMPARE(codeOf(DetectedCsvFormat::LastPass, "url,password\nx,y"), QStringLiteral("csv_missing_column_name"));
        QCOMPARE(codeOf(DetectedCsvFormat::Chrome, "url,name\nx,y"), QStringLiteral("csv_missing_column_password"));
        // The header has no usable name, so url, name and password are all missing; url is the one
        // reported.
        QCOMPARE(codeOf(DetectedCsvFormat::Chrome, ",\nx,y"), QStringLiteral("csv_missing_column_url"));
        QCOMPARE(codeOf(DetectedCsvFormat::Chrome, "\n\n  \n"), QString()); // nothing to read: no items
        // The constructor itself refuses a format that is not a browser's, before there is a text
        // to parse. It is a logic_error, not a CsvFormatError, so the wrong use doesn't look like
        // a bad file.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, BrowserCsvImporter(DetectedCsvFormat::Bitwarden));
    }

    void ownFormatRows()
    {
        // Seven rows follow the header: a login, an SSH key, an unknown type, a card, an identity,
        // a note without a name and a row of blanks. The first five become items 0 to 4 in file
        // order. The byte order mark in front must not become part of the first column name.
        const QString text = QStringLiteral(
            "\uFEFFfolder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp,"
            "card_cardholderName,card_number,identity_firstName,identity_email,sshkey_keyFingerprint\r\n"
            ",1,login,  Café  ,\" two\nlines \",,1,  https://a.example/x  , user , pass ,JBSW,,,,,\r\n"
            ",0,SSH,Key,,,x,,,,,,,,,SHA256:abc\r\n"
            ",0,weird,Other,,,,,,,,,,,,\r\n"
            ",0,card,Visa,,,,,,,,Ann,4111,,,\r\n"
            ",0,identity,Me,   ,,2,,,,,,,Ann,ann@example.com,\r\n"
            ",0,note,,notes without a name,,,,,,,,,,,\r\n"
            ",,,  ,,,,,,,,,,,,\r\n");
        const VaultCsvImportResult result = parsed(text);
        QCOMPARE(result.format, DetectedCsvFormat::Bitwarden);
        QCOMPARE(result.skipped, 1); // the note without a name; the blank row is not counted
        QCOMPARE(result.items.size(), 5);

        const VaultItem &login = result.items.at(0);
        QCOMPARE(login.type, CipherType::Login);
        // Names and URIs lose their outer blanks, whereas notes, user names and passwords keep
        // theirs.
        QCOMPARE(login.name, QStringLiteral("Café"));
        QVERIFY(login.id.isEmpty());
        QVERIFY(login.favorite);
        QCOMPARE(login.reprompt, 1);
        QCOMPARE(login.notes, std::optional<QString>(QStringLiteral(" two\nlines ")));
        QCOMPARE(login.login->uris, QStringList{"https://a.example/x"});
        // Stored as the file has them: spaces around a password can belong to it.
        QCOMPARE(login.login->username, std::optional<QString>(QStringLiteral(" user ")));
        QCOMPARE(login.login->password, std::optional<QString>(QStringLiteral(" pass ")));
        QCOMPARE(login.login->totp, std::optional<QString>(QStringLiteral("JBSW")));
        // This file has no column for a date, so the item carries the epoch, second 0.
        QCOMPARE(login.revisionDate.toSecsSinceEpoch(), 0);
        // An item holds just the part that belongs to its type, even though every row has cells
        // for the other types as well.
        QVERIFY(!login.card && !login.identity && !login.sshKey);

        const VaultItem &key = result.items.at(1);
        // The type cell reads SSH in capitals and is still understood.
        QCOMPARE(key.type, CipherType::SshKey);
        // The reprompt cell holds "x", which is no number and counts as 0.
        QCOMPARE(key.reprompt, 0);
        QCOMPARE(key.sshKey->keyFingerprint, std::optional<QString>(QStringLiteral("SHA256:abc")));
        // The unknown type "weird" is imported as a login and not skipped.
        QCOMPARE(result.items.at(2).type, CipherType::Login);
        QCOMPARE(result.items.at(3).card->number, std::optional<QString>(QStringLiteral("4111")));
        QCOMPARE(result.items.at(3).card->cardholderName, std::optional<QString>(QStringLiteral("Ann")));
        const VaultItem &identity = result.items.at(4);
        QCOMPARE(identity.identity->email, std::optional<QString>(QStringLiteral("ann@example.com")));
        QCOMPARE(identity.identity->firstName, std::optional<QString>(QStringLiteral("Ann")));
        // There is no column for this field in the file; it comes out as nullopt, not as an empty
        // text.
        QCOMPARE(identity.identity->address3, std::nullopt);
        QCOMPARE(identity.notes, std::nullopt); // only white space
        QCOMPARE(identity.reprompt, 2);
    }

    void browserRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<QString>("notes");
        // An empty name is filled from the host of the URL. The path and query are left out of the
        // name, but the URI keeps them.
        QTest::newRow("chrome name from host")
            << "name,url,username,password\n,https://www.example.com/login?x=1,u,p"
            << "www.example.com" << int(CipherType::Login) << QStringList{"https://www.example.com/login?x=1"} << "";
        // Without a scheme there is no host to take out, so the cell itself serves as the name.
        QTest::newRow("chrome bare domain stays")
            << "name,url,username,password\n,example.com,u,p"
            << "example.com" << int(CipherType::Login) << QStringList{"example.com"} << "";
        // An empty URL cell gives an empty list, not a list holding one empty text.
        QTest::newRow("chrome note column") << "name,url,username,password,note\nSite,,u,p,hello"
                                            << "Site" << int(CipherType::Login) << QStringList{} << "hello";
        // The port is dropped from the name: m.example.org:8443 becomes m.example.org, while the
        // stored URI still has it.
        QTest::newRow("firefox host") << "url,username,password,httpRealm\nhttps://m.example.org:8443/a,u,p,"
                                      << "m.example.org" << int(CipherType::Login)
                                      << QStringList{"https://m.example.org:8443/a"} << "";
        // With no URL, the realm without its outer blanks is the next choice for a name.
        QTest::newRow("firefox realm") << "url,username,password,httpRealm\n,u,p,  Realm "
                                       << "Realm" << int(CipherType::Login) << QStringList{} << "";
        QTest::newRow("safari title") << "Title,URL,Username,Password,Notes,OTPAuth\nMine,https://s.example,u,p,n,otp"
                                      << "Mine" << int(CipherType::Login) << QStringList{"https://s.example"} << "n";
        QTest::newRow("lastpass secure note")
            << "url,username,password,totp,extra,name,grouping,fav\n"
               "http://sn,,,,  secret text ,,Notes,1"
            << "Note" << int(CipherType::SecureNote) << QStringList{} << "  secret text ";
        QTest::newRow("lastpass login") << "url,username,password,totp,extra,name,grouping,fav\n"
                                           "https://l.example,u,p,T,,Bank,Finance,0"
                                        << "Bank" << int(CipherType::Login) << QStringList{"https://l.example"} << "";
    }
    void browserRows()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QStringList, uris);
        QFETCH(QString, notes);
        const VaultCsvImportResult result = parsed(text);
        QCOMPARE(result.items.size(), 1);
        const VaultItem &item = result.items.first();
        QCOMPARE(item.name, name);
        QCOMPARE(int(item.type), type);
        // An item without a login part compares as an empty list, which is what the secure note
        // row expects.
        QCOMPARE(item.login ? item.login->uris : QStringList{}, uris);
        QCOMPARE(item.notes.value_or(QString()), notes);
        // The login part must be there exactly when the type says so; code that reads it after
        // checking the type depends on this.
        QCOMPARE(item.type == CipherType::Login, item.login.has_value());
    }

    void browserSpecificValues()
    {
        // The one-time code sits in OTPAuth here and in totp for LastPass below; both end up in
        // the same field, unchanged.
        const VaultCsvImportResult safari = parsed("Title,URL,Username,Password,OTPAuth\nS,u,name, pw ,otpauth://x");
        QCOMPARE(safari.items.first().login->totp, std::optional<QString>(QStringLiteral("otpauth://x")));
        QCOMPARE(safari.items.first().login->password, std::optional<QString>(QStringLiteral(" pw ")));
        const VaultCsvImportResult lastPass = parsed(
            "url,username,password,totp,extra,name,grouping,fav\nhttps://l.example,u,p,T,,Bank,G,1");
        QVERIFY(lastPass.items.first().favorite);
        QCOMPARE(lastPass.items.first().login->totp, std::optional<QString>(QStringLiteral("T")));
        // Empty cells give nullopt, not empty texts. The totp value is absent because this header
        // has no column for it.
        const VaultCsvImportResult chrome = parsed("name,url,username,password\nA,,,");
        QCOMPARE(chrome.items.first().login->username, std::nullopt);
        QCOMPARE(chrome.items.first().login->password, std::nullopt);
        QCOMPARE(chrome.items.first().login->totp, std::nullopt);
    }

    void rowsWithoutNameAreSkipped()
    {
        // The first row has a user but neither URL nor realm, so no name can be found and it
        // counts as skipped. The second holds blanks alone and isn't counted.
        QCOMPARE(parsed("url,username,password,httpRealm\n,only user,,\n , , , \n").skipped, 1);
        // The row with just a password is skipped and counted. "ok" is a name and enough for an
        // item, and the empty line and the row of commas are passed over silently.
        const VaultCsvImportResult chrome = parsed("name,url,username,password\n,,u,\nok,,,\n\n,,,\n");
        QCOMPARE(chrome.skipped, 1);
        QCOMPARE(chrome.items.size(), 1);
        // A header without rows is a valid, empty import, not an error.
        QCOMPARE(parsed("name,url,username,password").items.size(), 0);
    }

    void pythonWrittenFileImports()
    {
        // Written by Python's csv module (RFC 4180 dialect: CR LF, quotes doubled, fields with a
        // comma, quote or line break quoted).
        const QString script = QStringLiteral(
            "import csv, sys\n"
            "w = csv.writer(sys.stdout, lineterminator='\\r\\n')\n"
            "w.writerow(['type', 'name', 'notes', 'login_uri', 'login_username', 'login_password'])\n"
            "w.writerow(['login', 'A, \"quoted\" name', 'line 1\\r\\nline 2', 'https://a.example', 'ann', ' p,\"w\" '])\n"
            "w.writerow(['note', 'Ünïcödé', 'x\\ry', '', '', ''])\n");
        // This test needs python3 on the search path. If it can't be started, waitForFinished
        // returns false and the test fails at that line.
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        const VaultCsvImportResult result = parsed(QString::fromUtf8(python.readAllStandardOutput()));
        QCOMPARE(result.items.size(), 2);
        QCOMPARE(result.items.at(0).name, QStringLiteral("A, \"quoted\" name"));
        // A line break inside quotes keeps its CR and LF as written and doesn't start a new
        // record.
        QCOMPARE(result.items.at(0).notes, std::optional<QString>(QStringLiteral("line 1\r\nline 2")));
        QCOMPARE(result.items.at(0).login->password, std::optional<QString>(QStringLiteral(" p,\"w\" ")));
        QCOMPARE(result.items.at(1).name, QStringLiteral("Ünïcödé"));
        // A lone CR would end a record outside quotes; inside them it is part of the text.
        QCOMPARE(result.items.at(1).notes, std::optional<QString>(QStringLiteral("x\ry")));
    }
};

OLVARIN_TEST_GUILESS(TestCsvImporters)
#include "tst_csv_importers.moc"
