/*
 * Tests how a list of vault items becomes a JSON or CSV file on disk. A test scripts the path that
 * the save dialog hands back, runs an export through PlainFileVaultExportService and inspects the
 * file as raw bytes, parsed JSON, Python csv rows or the importer's items. The sample list is
 * shared by several tests, so its values and order are tied to the positions and literals they
 * check. Overwriting, file permissions, a cancelled dialog and a missing target directory are
 * covered as well.
 */
#include "core/errors.h"
#include "features/export/data/export_save_dialog.h"
#include "features/export/data/vault_export_service.h"
#include "features/import/data/vault_csv_importer.h"
#include "foundation/worker/worker_runner.h"
#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands in for the user: the test sets the answer before it starts an export, and an unset answer
// plays a cancelled dialog. The proposed names pile up in call order, so a test can check what the
// service suggested.
class ScriptedSaveDialog : public ExportSaveDialog
{
public:
    std::optional<QString> answer;
    QStringList proposed;
    QCoro::Task<std::optional<QString>> chooseTarget(QString proposedFileName) override
    {
        proposed << proposedFileName;
        co_return answer;
    }
};

VaultItem baseItem(CipherType type, const QString &name)
{
    VaultItem item;
    // The id follows from the name, so "Visa" gets "id-Visa"; names must stay distinct for ids to
    // be distinct.
    item.id = QStringLiteral("id-") + name;
    item.type = type;
    item.name = name;
    item.revisionDate = QDateTime::fromSecsSinceEpoch(1000);
    return item;
}

// One item of every type, with the values that need quoting.
QList<VaultItem> sampleItems()
{
    VaultItem login = baseItem(CipherType::Login, QStringLiteral("Shop, Inc."));
    login.favorite = true;
    login.reprompt = 1;
    // Mixes a double quote, a bare LF, a CRLF and a bare CR, so a writer or reader that normalises
    // line endings or forgets to double quotes changes this value.
    login.notes = QStringLiteral("say \"hi\"\nnext line\r\nand a CR\ralone");
    login.folderId = QStringLiteral("f1");
    login.login = LoginDetails{
        QStringLiteral("ann"),
        QStringLiteral("  spaced password  "),
        QStringLiteral("JBSWY3DP"),
        {QStringLiteral("https://a.example"), QStringLiteral("https://b.example"), QStringLiteral("https://c.example")},
        std::nullopt};
    VaultItem note = baseItem(CipherType::SecureNote, QStringLiteral("Ünïcödé note"));
    note.notes = QStringLiteral("  keeps its spaces  ");
    VaultItem card = baseItem(CipherType::Card, QStringLiteral("Visa"));
    card.card = CardDetails{QStringLiteral("Ann Doe"), QStringLiteral("Visa"), QStringLiteral("4111111111111111"),
                            QStringLiteral("07"),      QStringLiteral("2030"), QStringLiteral("123")};
    VaultItem identity = baseItem(CipherType::Identity, QStringLiteral("Me"));
    identity.identity = IdentityDetails{};
    identity.identity->firstName = QStringLiteral("Ann");
    identity.identity->email = QStringLiteral("ann@example.com");
    identity.identity->phone = QStringLiteral("+1 555");
    identity.identity->licenseNumber = QStringLiteral("L-1");
    // Carries the type but no key details, which is why the JSON test expects no sshKey object and
    // the round trip has to adjust this item.
    VaultItem key = baseItem(CipherType::SshKey, QStringLiteral("Key"));
    VaultItem noUri = baseItem(CipherType::Login, QStringLiteral("No URI"));
    // Login details are present but hold no URIs, so the exporter meets an empty list here rather
    // than a missing login.
    noUri.login = LoginDetails{};
    return {login, note, card, identity, key, noUri};
}

// Needs both owner bits set and the group and other bits all clear: mode 0600 passes, 0640 fails
// on the group bit, and 0400 fails because the owner cannot write.
bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions mode = QFile::permissions(path);
    return !(mode & others) && mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

class TestVaultExportService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Members are destroyed in reverse order, so the service declared last goes before the worker
    // and the dialog it was built on. Keep it last.
    std::shared_ptr<ScriptedSaveDialog> m_dialog;
    CountingWorkerRunner m_worker;
    std::unique_ptr<PlainFileVaultExportService> m_service;

    // Opens without the Text flag, so CR and LF bytes reach the checks just as they are on disk.
    QByteArray read(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private Q_SLOTS:
    // Runs before each test, giving it an empty list of proposed names and no answer. The
    // temporary directory is not renewed, so tests use different file names to keep out of each
    // other's way.
    void init()
    {
        m_dialog = std::make_shared<ScriptedSaveDialog>();
        m_service = std::make_unique<PlainFileVaultExportService>(*m_dialog, m_worker);
    }

    void emptyVault()
    {
        m_dialog->answer = m_dir.filePath("empty.json");
        QCOMPARE(awaitTask(m_service->exportJson({})), m_dir.filePath("empty.json"));
        QCOMPARE(read(m_dir.filePath("empty.json")), QByteArray("{\"encrypted\":false,\"items\":[]}"));
        m_dialog->answer = m_dir.filePath("empty.csv");
        awaitTask(m_service->exportCsv({}));
        const QByteArray csv = read(m_dir.filePath("empty.csv"));
        QVERIFY(csv.startsWith("folder,favorite,type,name,notes,fields,reprompt,login_uri,"));
        QVERIFY(csv.endsWith("identity_passportNumber,identity_licenseNumber\n"));
        // A single line feed means the header is the only row, and that it is terminated even when
        // no items follow.
        QCOMPARE(csv.count('\n'), 1);
        // One entry for each export above, in call order; a second prompt for the same export
        // would make the list longer.
        QCOMPARE(m_dialog->proposed, (QStringList{"olvarin_export.json", "olvarin_export.csv"}));
    }

    void json()
    {
        m_dialog->answer = m_dir.filePath("export.json");
        awaitTask(m_service->exportJson(sampleItems()));
        const QByteArray bytes = read(m_dir.filePath("export.json"));
        QVERIFY(!bytes.contains('\n')); // compact: the only line feeds are escaped ones
        // Key order is checked on the raw bytes because QJsonObject keeps its keys sorted and
        // would lose the order in the file.
        QVERIFY(bytes.startsWith("{\"encrypted\":false,\"items\":[{\"id\":\"id-Shop, Inc.\",\"type\":1,\"name\":"));
        QVERIFY(bytes.contains("\"login\":{\"uris\":[{\"uri\":\"https://a.example\",\"match\":null},"));
        QVERIFY(
            bytes.contains("\"identity\":{\"title\":null,\"firstName\":\"Ann\",\"middleName\":null,\"lastName\":null,"
                           "\"company\":null,\"email\":\"ann@example.com\",\"phone\":\"+1 555\",\"address1\":null,"));
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(root.value("encrypted"), QJsonValue(false));
        const QJsonArray items = root.value("items").toArray();
        QCOMPARE(items.size(), 6);
        QList<int> types;
        for (const QJsonValue &item : items)
            types << item.toObject().value("type").toInt();
        // Follows the order of sampleItems: login 1, note 2, card 3, identity 4, SSH key 5, then
        // the second login as 1 again.
        QCOMPARE(types, (QList<int>{1, 2, 3, 4, 5, 1}));
        const QJsonObject login = items.at(0).toObject();
        QCOMPARE(login.value("favorite"), QJsonValue(true));
        QCOMPARE(login.value("reprompt"), QJsonValue(1));
        QCOMPARE(login.value("folderId"), QJsonValue("f1"));
        QCOMPARE(login.value("login").toObject().value("uris").toArray().size(), 3);
        QCOMPARE(login.value("login").toObject().value("password"), QJsonValue("  spaced password  "));
        // A missing key would read as Undefined, which differs from Null, so this also proves that
        // folderId is written for an item without a folder.
        QCOMPARE(items.at(1).toObject().value("folderId"), QJsonValue(QJsonValue::Null));
        QVERIFY(!items.at(1).toObject().contains("login"));
        QCOMPARE(items.at(2).toObject().value("card").toObject().value("expMonth"), QJsonValue("07"));
        // Only four identity fields are set in the sample, yet 17 keys are expected: unset fields
        // are written as null, not left out.
        QCOMPARE(items.at(3).toObject().value("identity").toObject().size(), 17);
        QVERIFY(!items.at(4).toObject().contains("sshKey"));
    }

    void csvQuotingAndColumns()
    {
        m_dialog->answer = m_dir.filePath("export.csv");
        awaitTask(m_service->exportCsv(sampleItems()));
        const QString text = QString::fromUtf8(read(m_dir.filePath("export.csv")));
        // The leading line feed ends the header, and the comma after it shows an empty folder
        // column although the item has folder "f1". The name is quoted for its comma and the notes
        // for their quotes and line breaks, with each inner quote doubled. The password stays
        // unquoted, since spaces alone do not call for quoting. Of the three URIs the first is
        // written.
        QVERIFY(text.contains(QStringLiteral(
            "\n,1,login,\"Shop, Inc.\",\"say \"\"hi\"\"\nnext line\r\nand a CR\ralone\",,1,https://a.example,ann,"
            "  spaced password  ,JBSWY3DP,")));
        QVERIFY(!text.contains(QStringLiteral("b.example")));
        QVERIFY(text.contains(QStringLiteral("\n,0,note,Ünïcödé note,  keeps its spaces  ,,0,,")));
        QVERIFY(text.contains(QStringLiteral("\n,0,sshKey,Key,")));
        // After the name come empty notes and fields, reprompt 0 and then empty login columns, so
        // a login without a URI keeps its columns aligned.
        QVERIFY(text.contains(QStringLiteral("\n,0,login,No URI,,,0,,,,,")));
        QVERIFY(text.endsWith(u'\n'));
    }

    // Python's csv module, the reference reader, sees the columns and values we meant.
    void pythonReadsTheCsv()
    {
        m_dialog->answer = m_dir.filePath("py.csv");
        awaitTask(m_service->exportCsv(sampleItems()));
        // The empty newline argument stops Python from translating line endings, which would turn
        // the CRLF and the lone CR inside the notes into LF before the csv reader saw them.
        const QString script = QStringLiteral("import csv, json, sys\n"
                                              "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                              "    rows = list(csv.DictReader(f))\n"
                                              "print(json.dumps(rows))\n");
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, m_dir.filePath("py.csv")});
        // Also false when python3 cannot be started, so the test needs it on the path. The exit
        // code means something only once the process has finished.
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        QCOMPARE(rows.size(), 6);
        const QJsonObject login = rows.at(0).toObject();
        // DictReader makes one key per header column and puts surplus values under an extra key,
        // so 34 fails both for a changed header and for a row that is too long.
        QCOMPARE(login.size(), 34);
        QCOMPARE(login.value("name").toString(), QStringLiteral("Shop, Inc."));
        QCOMPARE(login.value("notes").toString(), QStringLiteral("say \"hi\"\nnext line\r\nand a CR\ralone"));
        QCOMPARE(login.value("login_password").toString(), QStringLiteral("  spaced password  "));
        QCOMPARE(login.value("favorite").toString(), QStringLiteral("1"));
        QCOMPARE(rows.at(3).toObject().value("identity_phone").toString(), QStringLiteral("+1 555"));
        QCOMPARE(rows.at(2).toObject().value("card_code").toString(), QStringLiteral("123"));
    }

    // Exports the samples, parses the file again and compares item by item. Each expected item is
    // first reduced to what the CSV can hold; a field that newly survives or gets lost in the
    // export needs a matching change in this reduction.
    void roundTripThroughTheImporter()
    {
        m_dialog->answer = m_dir.filePath("round.csv");
        const QList<VaultItem> items = sampleItems();
        awaitTask(m_service->exportCsv(items));
        const VaultCsvImportResult result = VaultCsvImporter::parse(
            QString::fromUtf8(read(m_dir.filePath("round.csv"))));
        QCOMPARE(result.format, DetectedCsvFormat::Bitwarden);
        QCOMPARE(result.skipped, 0);
        QCOMPARE(result.items.size(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            // What the CSV form does not carry: ids, folders, dates, further URIs, SSH key details.
            VaultItem expected = items.at(i);
            expected.id.clear();
            expected.folderId.reset();
            // Copied from the result so that the date drops out of the comparison.
            expected.revisionDate = result.items.at(i).revisionDate;
            // The size test also keeps first() away from the "No URI" item, whose list is empty.
            if (expected.login && expected.login->uris.size() > 1)
                expected.login->uris = {expected.login->uris.first()};
            // The sample has no details here, but the importer fills in an empty set for this
            // type.
            if (expected.type == CipherType::SshKey)
                expected.sshKey = SshKeyDetails{};
            QCOMPARE(result.items.at(i), expected);
        }
    }

    void fileIsPrivateAndReplaced()
    {
        const QString path = m_dir.filePath("existing.csv");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
        old.close();
        // Starts the old file as readable by group and others, so the later check shows that an
        // export narrows existing permissions instead of inheriting them.
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ReadOther));
        m_dialog->answer = path;
        awaitTask(m_service->exportCsv({}));
        QVERIFY(ownerOnly(path));
        QCOMPARE(read(path).count('\n'), 1);
        // This path has no file yet, which covers permissions at creation, apart from the
        // overwrite above.
        m_dialog->answer = m_dir.filePath("new.json");
        awaitTask(m_service->exportJson({}));
        QVERIFY(ownerOnly(m_dir.filePath("new.json")));
    }

    void cancelAndWriteFailures()
    {
        m_dialog->answer.reset();
        try {
            awaitTask(m_service->exportJson(sampleItems()));
            // Reached only if the export returns without throwing.
            QFAIL("no failure");
        } catch (const CodedException &error) {
            // The exact text matters here, as it tells a cancelled dialog from other coded
            // failures.
            QCOMPARE(error.displayText(), QStringLiteral("Exception: export_cancelled"));
        }
        // The parent directory does not exist, so the file cannot be opened for writing; this must
        // surface as a CodedException as well.
        m_dialog->answer = m_dir.filePath("missing-dir/export.csv");
        QVERIFY_THROWS_EXCEPTION(CodedException, awaitTask(m_service->exportCsv(sampleItems())));
    }
};

OLVARIN_TEST_GUILESS(TestVaultExportService)
#include "tst_vault_export_service.moc"
