// A 50 MB attachment uploaded and opened through the detail panel's attachment section, with the
// fake server on a thread of its own: the longest stretch the UI thread's event loop is kept
// from running (the time the interface cannot answer), beside the wall time of each transfer.
//
// Run: build/bench/bench_attachment_transfer

#include "widget_benchmark_main.h"

#include "core/crypto/vault_crypto_service.h"
#include "core/widgets/localization_scope.h"
#include "core/storage/db_crypto_service.h"
#include "core/storage/secure_storage_service.h"
#include "features/server_vault/data/offline_store/vault_cache_service.h"
#include "features/server_vault/data/server_vault.h"
#include "features/server_vault/data/server_vault_parts_provider.h"
#include "features/server_vault/domain/server_vault_store.h"
#include "features/vault/presentation/detail/attachment_file_picker.h"
#include "features/vault/presentation/detail/attachment_section.h"
#include "foundation/worker/worker_runner.h"
#include "platform/preferences/preferences_store.h"
#include "support/await_task.h"
#include "support/event_loop_stall_meter.h"
#include "support/fake_file_opener.h"
#include "support/fake_vault_server.h"
#include "support/in_memory_keychain.h"
#include "support/server_vault_env.h"
#include "platform/clock/clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Clicks the upload and then the download button of an AttachmentSection and times both from
// outside, against a fake server on its own thread. Setup builds one chain of services, syncs, and
// hands the same instances to the section through the container. Each transfer then follows one
// pattern: start meter and clock, click, run the event loop until the section reports itself idle,
// read the clock. The download depends on the upload, whose id and wrapped key are read back from
// the server's records.
constexpr qsizetype kFileBytes = 50 * 1024 * 1024;
const QString kItem = QStringLiteral("cd665c15-a954-4ca7-b6b2-0dba2be7a5b7");

// Answers with a preset path and no dialog. The path is read when pickFile runs, so it can be set
// after the picker has gone into the container.
class FixedPicker : public AttachmentFilePicker
{
public:
    QString path;
    QCoro::Task<std::optional<QString>> pickFile(QWidget *) override { co_return path; }
};

template<typename T>
std::shared_ptr<T> borrowed(T &value)
{
    return std::shared_ptr<T>(&value, [](T *) {});
}

// Runs the event loop until `done` holds.
void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void BM_AttachmentTransfer50MB(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("runtime"));
    // Set before the server thread and the services start, so that paths they resolve from these
    // variables fall inside the temporary directory.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir.filePath("runtime").toUtf8());
    ThreadedFakeVaultServer server;
    if (!server.start()) {
        state.SkipWithError("server did not start");
        return;
    }
    server.onServer([](FakeVaultServer &s) { s.setSyncAnswer(ServerVaultEnv::fixture("sync_camel.json")); });

    auto storage = std::make_shared<SecureStorageService>(std::make_shared<PreferencesStore>(dir.filePath("prefs.ini")),
                                                          std::make_shared<InMemoryKeychain>());
    awaitTask(storage->saveTokens("access-0", "refresh-0"), 60000);
    auto dbCrypto = awaitTask(buildDbCryptoService(*storage), 60000);
    auto cache = std::make_shared<VaultCacheService>(*dbCrypto);
    auto workers = std::make_shared<ThreadPoolWorkerRunner>();
    auto answers = std::make_shared<DedicatedThreadWorkerRunner>();
    auto crypto = std::make_shared<VaultCryptoService>(workers.get());
    // The key has to come from the same fixture set as the sync answer above; with another one the
    // sync could not unwrap the user key.
    crypto->setMasterKey(SecureBytes::fromByteArray(
        QByteArray::fromBase64(ServerVaultEnv::fixtureObject("keys.json")["masterKey"].toString().toLatin1())));
    const ServerConfig config(server.baseUrl(), std::nullopt);
    SystemClock clock;
    auto vault = std::make_shared<ServerVault>([config] { return config; }, *storage, *crypto, *cache, *workers,
                                               *answers, clock);
    // The sync unlocks the user key that the upload encrypts under.
    awaitTask(vault->serverSync().sync(), 120000);
    auto opener = std::make_shared<FakeFileOpener>();
    auto picker = std::make_shared<FixedPicker>();
    // The section gets the very crypto, cache and storage objects the vault was built on, so the
    // keys unlocked by the sync are there when it encrypts.
    ProviderContainer container({
        serverVaultPartsProvider.overrideWithValue(sharedPartsOf(vault)),
        secureStorageProvider.overrideWithValue(storage),
        vaultCacheServiceProvider.overrideWithValue(cache),
        vaultCryptoServiceProvider.overrideWithValue(crypto),
        workerRunnerProvider.overrideWithValue(workers),
        fileOpenerProvider.overrideWithValue(opener),
        attachmentFilePickerProvider.overrideWithValue(picker),
        vaultStoreProvider.overrideWith(makeServerVaultStore),
    });

    picker->path = dir.filePath("big.bin");
    {
        // Left uninitialized because the generator overwrites it whole: 52,428,800 bytes are
        // 13,107,200 values of 4 bytes, with no remainder. The fixed seed gives the same content
        // each run, and the block frees the buffer before timing starts.
        QByteArray bytes(kFileBytes, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QFile file(picker->path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    double uploadStall = 0, downloadStall = 0, uploadMs = 0, downloadMs = 0;
    for (auto _ : state) {
        // Owns the scope and the section as its children, so each pass starts with fresh ones
        // while the container, declared outside the loop, outlives them.
        QWidget root;
        new LocalizationScope(&root, QStringLiteral("en"));
        auto *section = new AttachmentSection(container, &root);
        VaultItem item;
        item.id = kItem;
        item.type = CipherType::SecureNote;
        section->setItem(item);
        root.show();
        EventLoopStallMeter meter;
        QElapsedTimer clock;

        QStringList before;
        // The ids present before the upload; the new attachment is the one whose id is missing
        // from this list.
        server.onServer([&](FakeVaultServer &s) { before = s.attachments().keys(); });
        meter.start();
        clock.start();
        // waitFor checks its condition before it runs any event, so the click must already have
        // put the section into its uploading state when it returns.
        section->findChild<QToolButton *>("upload")->click();
        waitFor([&] { return !section->isUploading(); });
        uploadMs = double(clock.elapsed());
        meter.stop();
        uploadStall = meter.longestStallMs();

        AttachmentItem attachment;
        server.onServer([&](FakeVaultServer &s) {
            for (const QString &id : s.attachments().keys()) {
                if (!before.contains(id)) {
                    attachment.id = id;
                    attachment.fileName = QStringLiteral("big.bin");
                    // First holds the wrapped key as cipher string text; the decryption below
                    // replaces it with the decrypted key.
                    attachment.keyBytes = s.attachments().value(id).key.toUtf8();
                }
            }
        });
        attachment.keyBytes = awaitTask(crypto->decryptAttachmentKey(QString::fromUtf8(*attachment.keyBytes)));
        if (attachment.id.isEmpty() || !attachment.keyBytes) {
            state.SkipWithError("the upload did not arrive");
            return;
        }
        item.attachments = {attachment};
        section->setItem(item);
        const qsizetype opened = opener->opened.size();
        meter.start();
        clock.restart();
        section->findChild<QToolButton *>("download")->click();
        waitFor([&] { return !section->isDownloading(attachment.id); });
        downloadMs = double(clock.elapsed());
        meter.stop();
        downloadStall = meter.longestStallMs();
        // The opener is shared by the passes, so exactly one more opened file is expected. Only
        // the length is compared, not the bytes: an encrypted copy, with its IV, MAC and padding,
        // would be longer.
        if (opener->opened.size() != opened + 1 || QFileInfo(opener->opened.last()).size() != kFileBytes) {
            state.SkipWithError("the download did not arrive whole");
            return;
        }
    }
    state.counters["upload_longest_ui_stall_ms"] = uploadStall;
    state.counters["download_longest_ui_stall_ms"] = downloadStall;
    state.counters["upload_wall_ms"] = uploadMs;
    state.counters["download_wall_ms"] = downloadMs;
    // Let the secure deletion of the written files end before the directory goes.
    QEventLoop pause;
    QTimer::singleShot(500, &pause, &QEventLoop::quit);
    pause.exec();
}

} // namespace

// The counters hold the last pass's values, not a mean, so more iterations would not average them.
// Real time is reported because work on the server and worker threads is missing from the main
// thread's CPU time.
BENCHMARK(BM_AttachmentTransfer50MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

OLVARIN_WIDGET_BENCHMARK_MAIN()
