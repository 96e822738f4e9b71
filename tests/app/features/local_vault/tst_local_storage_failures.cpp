#include "local_vault_test_env.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/snack_bar.h"
#include "features/local_vault/presentation/local_item_editor.h"
#include "features/local_vault/presentation/local_vault_layout.h"
#include "support/log_capture.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QPushButton>
#include <QtTest>

#include <sqlite3.h>

namespace {

enum class VaultFileCondition { HeldByAnother, ReadOnly, Damaged };

} // namespace

// A save in the local vault's item editor that the vault file refuses: the snack bar says what
// the person can do about it, in their language; SQLite's words go to the log only.
class TestLocalStorageFailures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failingSaveSaysWhatToDo_data()
    {
        QTest::addColumn<VaultFileCondition>("condition");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        QTest::newRow("held by another program")
            << VaultFileCondition::HeldByAnother << "en"
            << "The data file is in use by another program, such as a second Olvarin. Close it and try again."
            << "database is locked";
        QTest::newRow("held by another program, fr")
            << VaultFileCondition::HeldByAnother << "fr"
            << "Le fichier de données est utilisé par un autre programme, par exemple un second Olvarin. Fermez-le "
               "et réessayez."
            << "database is locked";
        // Permissions do not stop a test run as root: SQLite calls the file read-only as well
        // when it was moved away while open.
        QTest::newRow("read-only")
            << VaultFileCondition::ReadOnly << "en"
            << "The data file may not be changed: it or its folder is read-only, or you lack permission to write it."
            << "attempt to write a readonly database";
        QTest::newRow("damaged") << VaultFileCondition::Damaged << "de"
                                 << "Die Datendatei ist beschädigt oder keine Datenbank. Stellen Sie sie aus einer "
                                    "Sicherung wieder her."
                                 << "file is not a database";
    }
    void failingSaveSaysWhatToDo()
    {
        QFETCH(VaultFileCondition, condition);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        LocalTestEnv env;
        env.chooseLocalMode();
        awaitTask(env.auth().createVault(kLocalVaultPassword));
        awaitTask(env.store().store(standaloneTestItem(QStringLiteral("mail"))));
        QWidget root;
        LocalizationScope scope(&root, language, {language});
        auto *page = localVaultPage(*env.container, &root);
        root.resize(1000, 700);
        page->resize(1000, 700);
        root.show();
        openLocalItemEditor(page, *env.container, env.loaded().items.first());
        QPushButton *save = nullptr;
        QTRY_VERIFY((save = page->findChild<QPushButton *>(QStringLiteral("save"))) && save->isVisible());

        sqlite3 *other = nullptr;
        sqlite3_open_v2(env.dbPath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        switch (condition) {
        case VaultFileCondition::HeldByAnother:
            QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            break;
        case VaultFileCondition::ReadOnly:
            QVERIFY(QFile::rename(env.dbPath(), env.dbPath() + QStringLiteral(".moved")));
            break;
        case VaultFileCondition::Damaged: {
            QFile file(env.dbPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write(QByteArray(100, 'x'));
            break;
        }
        }
        LogCapture log;
        save->click();
        // The vault waits a few seconds for a file held by another program before it gives up.
        QTRY_VERIFY_WITH_TIMEOUT(root.findChild<SnackBar *>(), 30000);
        QCOMPARE(root.findChild<SnackBar *>()->text(), shown);
        const QString lines = log.text();
        QVERIFY2(lines.contains(logged), qPrintable(lines));
        sqlite3_close_v2(other);
    }
};

OLVARIN_TEST(TestLocalStorageFailures)
#include "tst_local_storage_failures.moc"
