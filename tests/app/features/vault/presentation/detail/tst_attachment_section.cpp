/*
 * Drives the attachment section of an item against a fake vault server, with a scripted file
 * picker and a fake file opener in place of the dialog and outside applications. Before each test
 * a synced vault, a container of overridden providers and a shown window are built, and afterwards
 * they are taken down in the reverse order. A download runs from a row's button through the server
 * and decryption to a private file that is handed to the opener; an upload runs from the picker to
 * a multipart request. The work is asynchronous, so tests click first, check the busy state at
 * once and then poll for the outcome.
 */
#include "core/crypto/attachment_crypto.h"
#include "core/widgets/localization_scope.h"
#include "core/widgets/snack_bar.h"
#include "features/server_vault/data/server_vault.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "features/vault/domain/attachment_files.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault/presentation/detail/attachment_file_picker.h"
#include "features/vault/presentation/detail/attachment_section.h"
#include "support/await_task.h"
#include "support/fake_file_opener.h"
#include "support/fake_vault_server.h"
#include "support/sent_records_check.h"
#include "support/server_vault_env.h"
#include "test_main/olvarin_test.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QString kItem = QStringLiteral("cd665c15-a954-4ca7-b6b2-0dba2be7a5b7");

// Answers without suspending, so the click that asks for a file has its answer before it returns.
// That lets tests check isUploading right after the click. An empty path means the dialog was
// cancelled.
class ScriptedPicker : public AttachmentFilePicker
{
public:
    std::optional<QString> path;
    int asked = 0;
    QCoro::Task<std::optional<QString>> pickFile(QWidget *) override
    {
        ++asked;
        co_return path;
    }
};

// The deleter does nothing, so the environment stays the owner. Whatever holds such a pointer must
// be gone before the environment stops.
template<typename T>
std::shared_ptr<T> borrowed(T &value)
{
    return std::shared_ptr<T>(&value, [](T *) {});
}

} // namespace

class TestAttachmentSection : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ServerVaultEnv m_env;
    // The opener and the picker are shared with the container, so a test can script them and read
    // what they recorded while the section uses them.
    std::shared_ptr<FakeFileOpener> m_opener;
    std::shared_ptr<ScriptedPicker> m_picker;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_root;
    // Belongs to m_root, its parent. A test that deletes it early must also clear this pointer.
    AttachmentSection *m_section = nullptr;

    // Follows from the XDG_RUNTIME_DIR that init sets. The temporary directory is shared by all
    // tests, so those that compare the whole file list rely on earlier tests having left nothing
    // here.
    QString privateDir() const { return m_dir.filePath(QStringLiteral("runtime/olvarin")); }
    // Hidden and system entries are listed too, so a leftover under a dotted name fails the
    // comparison. A directory that doesn't exist yet gives an empty list.
    QStringList privateFiles() const { return QDir(privateDir()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    VaultItem item(QList<AttachmentItem> attachments = {}) const
    {
        VaultItem i;
        i.id = kItem;
        i.name = QStringLiteral("Item");
        i.type = CipherType::SecureNote;
        i.attachments = attachments;
        return i;
    }

    // Uploads `file` through the server vault's writer and gives the attachment as a sync would list it.
    AttachmentItem stored(const QByteArray &file, const QString &listedName)
    {
        // The upload's new id is found by comparison: it is the key on the server that was not
        // there before.
        const QStringList before = m_env.server->attachments().keys();
        auto vault = m_env.newServerVault();
        awaitTask(vault->writer().uploadAttachment(kItem, file, QStringLiteral("upload.bin")));
        QString id;
        for (const QString &key : m_env.server->attachments().keys())
            id = before.contains(key) ? id : key;
        const FakeAttachment kept = m_env.server->attachments().value(id);
        m_env.server->addAttachment(id, kept);
        // The server holds the file key encrypted. The section works with the decrypted key, so it
        // is opened here, which needs the user key that the sync in init unlocked.
        const std::optional<QByteArray> key = awaitTask(m_env.crypto->decryptAttachmentKey(kept.key));
        // The listed name replaces the "upload.bin" sent above, so a test can choose any name for
        // the section to deal with, even one that tries to leave the directory.
        return AttachmentItem{id, listedName, file.size(), QStringLiteral("%1 B").arg(file.size()), key};
    }

    // Gives null when the row or the button is missing. Tests look the button up again for each
    // use instead of keeping a pointer, which would dangle if the row were rebuilt.
    QToolButton *rowButton(const QString &id, const char *name) const
    {
        QWidget *row = m_section->findChild<QWidget *>(QStringLiteral("attachment_") + id);
        return row ? row->findChild<QToolButton *>(name) : nullptr;
    }
    // Null while an upload runs, because the progress indicator takes the button's place.
    QToolButton *uploadButton() const { return m_section->findChild<QToolButton *>(QStringLiteral("upload")); }
    // Looks through every widget of the application, so it doesn't matter where the snack bar is
    // attached. An empty result means that no message is visible, which is how tests check for
    // success.
    static QString snackText()
    {
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *snack = qobject_cast<SnackBar *>(w); snack && snack->isVisible())
                return snack->text();
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("runtime"))));
        // Must be set before the section downloads anything, or the files would go to the real
        // runtime directory of whoever runs the tests.
        qputenv("XDG_RUNTIME_DIR", m_dir.filePath(QStringLiteral("runtime")).toUtf8());
        QVERIFY(m_env.start(m_dir.path()));
        m_opener = std::make_shared<FakeFileOpener>();
        m_picker = std::make_shared<ScriptedPicker>();
        std::shared_ptr<ServerVault> vault = m_env.newServerVault();
        // The sync unlocks the user key that the uploads encrypt under.
        awaitTask(vault->serverSync().sync());
        // Storage, cache and crypto are those of the environment that the sync has just used, so
        // the section finds the vault unlocked. The thread pool runner takes work off the UI
        // thread, which is why results must be waited for.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override>{
            serverVaultPartsProvider.overrideWithValue(sharedPartsOf(vault)),
            secureStorageProvider.overrideWithValue(m_env.storage),
            vaultCacheServiceProvider.overrideWithValue(borrowed(*m_env.cache)),
            vaultCryptoServiceProvider.overrideWithValue(borrowed(*m_env.crypto)),
            workerRunnerProvider.overrideWithValue(std::make_shared<ThreadPoolWorkerRunner>()),
            fileOpenerProvider.overrideWithValue(m_opener),
            attachmentFilePickerProvider.overrideWithValue(m_picker),
            vaultStoreProvider.overrideWith(makeServerVaultStore),
        });
        m_root = std::make_unique<QWidget>();
        // Put in place before the section is made. The tests compare English texts, so the
        // language must not depend on the system.
        new LocalizationScope(m_root.get(), QStringLiteral("en"));
        m_section = new AttachmentSection(*m_container, m_root.get());
        m_root->resize(420, 300);
        // A widget inside a hidden window is not visible, and snackText skips invisible snack
        // bars.
        m_root->show();
    }
    void cleanup()
    {
        // The section refers to the container, so the widgets go first. The short wait lets
        // unfinished tasks and deferred deletions run while the container still exists. The
        // container goes before the environment, whose cache and crypto it borrows without owning.
        m_root.reset();
        m_section = nullptr;
        QTest::qWait(50);
        m_container.reset();
        m_env.stop();
    }

    void iconByExtension_data()
    {
        // The text after the last point decides, in either letter case: "archive.tar.gz" is judged
        // by "gz". A name with no point, with nothing after it or with an unknown extension falls
        // back to "attachment".
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("upper-case extension") << "report.PDF"
                                              << "file-pdf";
        QTest::newRow("last extension counts") << "archive.tar.gz"
                                               << "folder-zip";
        QTest::newRow("no point") << "README"
                                  << "attachment";
        QTest::newRow("image") << "photo.jpeg"
                               << "file-image";
        QTest::newRow("video") << "clip.MOV"
                               << "file-video";
        QTest::newRow("audio") << "song.wav"
                               << "file-audio";
        QTest::newRow("text document") << "letter.docx"
                                       << "file-text";
        QTest::newRow("table") << "budget.xlsx"
                               << "table-chart";
        QTest::newRow("article") << "notes.md"
                                 << "article";
        QTest::newRow("unknown") << "data.bin"
                                 << "attachment";
        QTest::newRow("trailing point") << "odd."
                                        << "attachment";
    }
    void iconByExtension()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, glyph);
        // The mapping is checked twice: called directly, and through the glyph that the row really
        // shows.
        QCOMPARE(AttachmentSection::iconForFile(fileName), glyph);
        m_section->setItem(item({{"a1", fileName, 3, "3 B", QByteArray(64, 'k')}}));
        QCOMPARE(m_section->findChild<QLabel *>("fileIcon")->property("glyph").toString(), glyph);
    }

    void emptyListAndMissingKey()
    {
        m_section->setItem(item());
        QCOMPARE(m_section->findChild<QLabel *>("sectionTitle")->text(), QStringLiteral("ATTACHMENTS"));
        QCOMPARE(m_section->findChild<QLabel *>("noAttachments")->text(), QStringLiteral("—"));
        QCOMPARE(uploadButton()->accessibleName(), QStringLiteral("Add attachment"));

        // The second attachment has no key. Its content can't be decrypted, so its download is
        // disabled and the detail line says why, but deleting needs no key and stays possible.
        m_section->setItem(item({{"a1", "a.txt", 3, "3 B", QByteArray(64, 'k')}, {"a2", "b.txt", 5, "5 B", {}}}));
        QVERIFY(!m_section->findChild<QLabel *>("noAttachments"));
        QWidget *withKey = m_section->findChild<QWidget *>("attachment_a1");
        QWidget *withoutKey = m_section->findChild<QWidget *>("attachment_a2");
        // The byte count in the window's language, not the server's own size text.
        QCOMPARE(withKey->findChild<QLabel *>("fileDetail")->text(), QStringLiteral("3 bytes"));
        QCOMPARE(withoutKey->findChild<QLabel *>("fileDetail")->text(), QStringLiteral("Attachment key unavailable"));
        QVERIFY(rowButton("a1", "download")->isEnabled());
        QVERIFY(!rowButton("a2", "download")->isEnabled());
        QVERIFY(rowButton("a2", "delete")->isEnabled());
        // Every control is named for assistive technology.
        for (QToolButton *b : m_section->findChildren<QToolButton *>())
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
        QCOMPARE(rowButton("a1", "download")->accessibleName(), QStringLiteral("Download"));
        QCOMPARE(rowButton("a1", "delete")->accessibleName(), QStringLiteral("Delete"));
    }

    // The name's last component, inside the private directory only; a second file of the same
    // name gets a suffix; the section going away wipes them all.
    void downloadWritesOnePrivateFileAndOpensIt()
    {
        const QByteArray file = QByteArray("secret line\n").repeated(500);
        // From the private directory this name would climb two levels, to a file "x" directly in
        // m_dir. The expected result is runtime/olvarin/x, and a later check makes sure that the
        // top directory got no such file.
        const AttachmentItem attachment = stored(file, QStringLiteral("../../x"));
        m_section->setItem(item({attachment}));
        m_env.server->clearRequests();

        rowButton(attachment.id, "download")->click();
        // Checked before the event loop runs again: the click itself marks the download as
        // running, and no answer can have arrived yet.
        QVERIFY(m_section->isDownloading(attachment.id));
        QVERIFY(m_section->findChild<QWidget *>("downloadProgress"));
        // The checks below don't wait, so they also require that the file is written and handed to
        // the opener before the download stops counting as running.
        QTRY_VERIFY(!m_section->isDownloading(attachment.id));
        QCOMPARE(snackText(), QString());
        QCOMPARE(privateFiles(), QStringList{"x"});
        const QString path = privateDir() + QStringLiteral("/x");
        QCOMPARE(m_opener->opened, QStringList{path});
        QCOMPARE(m_section->tempFiles(), QStringList{path});
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), file);
        struct stat info
        {
        };
        // lstat doesn't follow links, so a link put in the file's place would show its own mode
        // and fail the next check.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        // The mask keeps the special bits as well as the permissions, so the mode must be exactly
        // read and write for the owner.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        QCOMPARE(m_env.server->requests().size(), 1);
        QVERIFY(m_env.server->requests().first().path.endsWith("/attachment/" + attachment.id));

        // A file of that name already there is never opened or replaced.
        rowButton(attachment.id, "download")->click();
        // Waits for the second opening, since the opener still holds the first path.
        QTRY_COMPARE(m_opener->opened.size(), 2);
        QCOMPARE(m_opener->opened.last(), privateDir() + QStringLiteral("/x (2)"));
        QCOMPARE(privateFiles().size(), 2);
        QVERIFY(QDir(m_dir.path()).entryList(QDir::Files).filter("x").isEmpty());

        // Deleting the section stands for leaving the item. The pointer is cleared because the
        // object is gone, and the files are polled for because the wipe may finish later.
        delete m_section;
        m_section = nullptr;
        QTRY_COMPARE(privateFiles(), QStringList());
    }

    void downloadFailuresAreShown_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("message");
        // The last component is "..", which can't name a file, so the download is refused. In the
        // other row the file is fine and the opener's own reason ends up in the message.
        QTest::newRow("name leaves nothing") << "a/.."
                                             << ""
                                             << "Cannot open file: The file name is not valid.";
        QTest::newRow("no application") << "a.txt"
                                        << "no application"
                                        << "Cannot open file: no application";
    }
    void downloadFailuresAreShown()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, refusal);
        QFETCH(QString, message);
        m_opener->refusal = refusal;
        const AttachmentItem attachment = stored("bytes", fileName);
        m_section->setItem(item({attachment}));
        rowButton(attachment.id, "download")->click();
        QTRY_VERIFY(!m_section->isDownloading(attachment.id));
        QTRY_COMPARE(snackText(), message);
        // After a failure the row is back to offering the download, so the user can try again.
        QVERIFY(rowButton(attachment.id, "download"));
    }

    void downloadAfterTheSessionEndedLeavesNothing()
    {
        const AttachmentItem attachment = stored("bytes", "late.txt");
        m_section->setItem(item({attachment}));
        // The lock comes while the file is on its way.
        const QByteArray data = m_env.server->attachments().value(attachment.id).data;
        // The same encrypted bytes are served, but 300 ms late. This leaves time for the session
        // to end between the request and its answer.
        m_env.server->addRoute("GET", "/api/ciphers/" + kItem + "/attachment/" + attachment.id,
                               [data](const TestHttpRequest &) {
                                   TestHttpResponse answer{200, data, "application/octet-stream"};
                                   answer.delayMs = 300;
                                   return answer;
                               });
        rowButton(attachment.id, "download")->click();
        // Runs straight after the click, before any answer can be handled. The download then
        // finishes without a session: it must report the locked vault, open nothing and leave no
        // file.
        m_container->read(serverVaultNotifierProvider.notifier).reset();
        QTRY_VERIFY(!m_section->isDownloading(attachment.id));
        QCOMPARE(snackText(), QStringLiteral("Cannot open file: The vault is locked. Unlock it and try again."));
        QCOMPARE(m_opener->opened, QStringList());
        QTRY_COMPARE(privateFiles(), QStringList());
    }

    void lockWipesTheDownloadedFiles()
    {
        const AttachmentItem attachment = stored("bytes", "kept.txt");
        m_section->setItem(item({attachment}));
        rowButton(attachment.id, "download")->click();
        QTRY_COMPARE(privateFiles(), QStringList{"kept.txt"});
        // A sign-out or lock returns the vault to its initial state.
        m_container->read(serverVaultNotifierProvider.notifier).reset();
        // The section still exists here, so the wipe has to come from the change of the vault's
        // state and not from the widget being destroyed.
        QTRY_COMPARE(privateFiles(), QStringList());
        // The record of written files must be emptied along with the directory.
        QCOMPARE(m_container->read(attachmentFilesProvider).paths(), QStringList());
    }

    void uploadSendsTheEncryptedFile()
    {
        m_section->setItem(item());
        // The check mark in the name tests that a name outside ASCII survives encryption and
        // decryption.
        QFile file(m_dir.filePath(QStringLiteral("report ✓.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is given because the text has a zero byte in the middle: without it the array
        // would end after the 8 characters of "%PDF-1.7". Repeated 3000 times, the 18 bytes make a
        // file of 54000.
        const QByteArray bytes = QByteArray("%PDF-1.7\0\xff binary", 18).repeated(3000);
        file.write(bytes);
        file.close();

        // A cancelled dialog sends nothing and shows nothing.
        uploadButton()->click();
        // The picker has no path yet, which is the cancelled case. The count proves that the
        // button did ask, so the missing upload isn't due to a dead button.
        QCOMPARE(m_picker->asked, 1);
        QVERIFY(!m_section->isUploading());
        QCOMPARE(m_env.server->attachments().size(), 0);

        m_picker->path = file.fileName();
        // Cleared so that the first request recorded is the upload itself.
        m_env.server->clearRequests();
        uploadButton()->click();
        QVERIFY(m_section->isUploading());
        QVERIFY(m_section->findChild<QWidget *>("uploadProgress"));
        QVERIFY(!uploadButton());
        QTRY_VERIFY_WITH_TIMEOUT(!m_section->isUploading(), 20000);
        QVERIFY(uploadButton());
        QCOMPARE(snackText(), QString());
        QCOMPARE(m_env.server->requests().first().path, "/api/ciphers/" + kItem + "/attachment");
        const QList<FakeFormPart> parts = FakeVaultServer::parseMultipart(m_env.server->requests().first());
        // Must hold before the parts are indexed: the first carries the encrypted file key, the
        // second the encrypted file under its encrypted name.
        QCOMPARE(parts.size(), 2);
        // The file's plain text has "PDF" 3000 times, so content sent unencrypted would show here.
        QVERIFY(!parts[1].data.contains("PDF"));

        // The sent parts are decrypted by a separate Python program from the user key alone, so an
        // error made alike in the app's encryption and decryption can't hide. The item has no
        // organization, hence no organization keys. The file's bytes go as base64 because JSON
        // can't hold raw bytes.
        const QJsonObject keys = ServerVaultEnv::fixtureObject(QStringLiteral("keys.json"));
        const QJsonObject input{
            {"userKey", keys["userKey"]},
            {"orgKeys", QJsonObject()},
            {"records", QJsonArray()},
            {"attachments", QJsonArray{QJsonObject{{"key", QString::fromUtf8(parts[0].data)},
                                                   {"fileName", *parts[1].fileName},
                                                   {"data", QString::fromLatin1(parts[1].data.toBase64())},
                                                   {"organizationId", QJsonValue()}}}},
        };
        // No result means that Python or its library is missing. The test is then skipped, but the
        // checks above have already run.
        const std::optional<QJsonObject> decrypted = decryptWithPython(input);
        if (!decrypted)
            QSKIP("python3 with cryptography is not available for the independent check");
        const QJsonObject plain = decrypted->value("attachments").toArray().first().toObject();
        QCOMPARE(plain.value("fileName").toString(), QStringLiteral("report ✓.pdf"));
        QCOMPARE(QByteArray::fromBase64(plain.value("data").toString().toLatin1()), bytes);
    }

    // A file the encryption could not take whole is refused before it is read: its size alone
    // decides (a sparse file: no gigabytes are written to make it).
    void aFileTooLargeToEncryptIsRefusedUnread()
    {
        m_section->setItem(item());
        QFile file(m_dir.filePath(QStringLiteral("disk image.iso")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that must be refused.
        QVERIFY(file.resize(kMaxAttachmentFileBytes + 1));
        file.close();
        m_picker->path = file.fileName();
        m_env.server->clearRequests();
        uploadButton()->click();
        // Checked without waiting: the refusal comes before the upload counts as started, and the
        // last check confirms that no request went out.
        QVERIFY(!m_section->isUploading());
        QTRY_COMPARE(snackText(),
                     QStringLiteral("This file is too large to attach: an attachment can be at most 2 GiB."));
        QVERIFY(uploadButton());
        QVERIFY(m_env.server->requests().isEmpty());
    }

    void uploadFailureIsShown()
    {
        m_section->setItem(item());
        QFile file(m_dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abc");
        file.close();
        m_picker->path = file.fileName();
        // The upload request gets a 500, so the failure comes from the server after the file was
        // read and encrypted.
        m_env.server->failNext("POST", "/api/ciphers/" + kItem + "/attachment", 500);
        uploadButton()->click();
        QTRY_VERIFY(!m_section->isUploading());
        // Just the fixed start is compared, since the rest depends on the error's own text.
        QVERIFY(snackText().startsWith(QStringLiteral("Cannot open file: ")));
        QVERIFY(uploadButton());
    }

    void deleteAsksFirst()
    {
        const AttachmentItem attachment = stored("bytes", "a.txt");
        m_section->setItem(item({attachment}));
        m_env.server->clearRequests();
        // Searches anew at each call, so it gives null once a closed dialog is gone and finds the
        // new one after the second click.
        const auto dialog = [this] { return m_section->findChild<QDialog *>("deleteAttachmentDialog"); };

        rowButton(attachment.id, "delete")->click();
        // The click returns while the dialog is open, so the dialog doesn't block in a loop of its
        // own and the test can press its buttons.
        QVERIFY(dialog());
        QCOMPARE(dialog()->findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("Delete this attachment?"));
        QCOMPARE(dialog()->findChild<QPushButton *>("cancel")->text(), QStringLiteral("Cancel"));
        dialog()->findChild<QPushButton *>("cancel")->click();
        // Waiting for the dialog to disappear also makes sure that the second click below can't
        // find the old one.
        QTRY_VERIFY(!dialog());
        QCOMPARE(m_env.server->requests().size(), 0);

        rowButton(attachment.id, "delete")->click();
        QCOMPARE(dialog()->findChild<QPushButton *>("confirm")->text(), QStringLiteral("Delete"));
        dialog()->findChild<QPushButton *>("confirm")->click();
        // Success is judged by the server's own list. Since the cancelled attempt sent nothing,
        // the first recorded request must be the deletion.
        QTRY_VERIFY(!m_env.server->attachments().contains(attachment.id));
        QCOMPARE(m_env.server->requests().first().method, QByteArray("DELETE"));
    }
};

OLVARIN_TEST(TestAttachmentSection)
#include "tst_attachment_section.moc"
