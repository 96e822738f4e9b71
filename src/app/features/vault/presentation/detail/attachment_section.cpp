/*
 * Shows an item's attachments and runs their upload, download and deletion as coroutines. What is
 * on screen follows from m_item, m_uploading and m_downloading: whoever changes one of them calls
 * render() next, which builds the body anew. Each coroutine notes the item's id and holds the
 * store before it calls the server, because setItem() may bring another item during a wait. The
 * section itself may also be destroyed meanwhile, so a QPointer is checked before its members are
 * used again. Failures of the server calls end in showFailure().
 */
#include "features/vault/presentation/detail/attachment_section.h"

#include "core/crypto/attachment_crypto.h"
#include "core/error_reporter.h"
#include "core/failure_text.h"
#include "core/l10n/locale_format.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/vault/domain/attachment_files.h"
#include "core/errors.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault/presentation/detail/attachment_file_picker.h"
#include "features/vault/presentation/detail/detail_field_row.h"
#include "foundation/worker/worker_runner.h"
#include "platform/files/file_opener.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The catalogue once the section sits under a localisation scope; none before.
std::shared_ptr<const AppLocalizations> textsOf(const QWidget *widget)
{
    return LocalizationScope::find(widget) ? AppLocalizations::of(widget) : nullptr;
}

// Attachments are a server vault's; the section is shown only for one.
ServerVaultActions &serverVault(VaultStore &store)
{
    // Called inside the try blocks of the coroutines, so a store without server actions is
    // reported to the user like a failed transfer.
    ServerVaultActions *server = store.serverActions();
    if (!server)
        throw CodedException(QStringLiteral("vault_not_loaded"));
    return *server;
}

// Runs on a worker and therefore touches nothing but its own path and file. An empty file gives an
// empty array, which differs from none, the sign of a failure.
std::optional<QByteArray> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading broke off, so the error state is what keeps
    // a partial file from being taken for the whole.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

AttachmentSection::AttachmentSection(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("attachmentSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The constructor makes only the outer layout; the body comes from render(), which needs the
    // texts.
    bindLocalizations(this, [this](const AppLocalizations &) { render(); });
}

AttachmentSection::~AttachmentSection()
{
    // Only finished downloads are in the list. One still running has not added its path yet; it
    // finds the section gone and discards its file itself. The container is used here, so it must
    // outlive the section.
    const QStringList written = std::exchange(m_tempFiles, {});
    if (!written.isEmpty())
        m_container.read(attachmentFilesProvider).discard(written);
}

void AttachmentSection::setItem(const VaultItem &item)
{
    // An equal item leaves the widgets as they are, so a button or a focus in them is not lost to
    // a needless rebuild.
    if (item == m_item)
        return;
    m_item = item;
    render();
}

QString AttachmentSection::iconForFile(const QString &fileName)
{
    // Without a dot lastIndexOf() gives -1, so the part starts at 0 and the whole name counts as
    // the extension: "pdf" gets the PDF glyph, "README" becomes "readme" and falls through to the
    // general one. "backup.tar.gz" is judged by "gz" alone.
    const QString extension = fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    // Built once, at the first call. No extension stands in two sets, so the order of the entries
    // does not matter; keep it so when adding one, as the first match wins.
    static const QList<std::pair<QStringList, QString>> icons = {
        {{"pdf"}, "file-pdf"},
        {{"jpg", "jpeg", "png", "gif", "webp"}, "file-image"},
        {{"mp4", "mov", "avi"}, "file-video"},
        {{"mp3", "aac", "wav"}, "file-audio"},
        {{"zip", "rar", "7z", "tar", "gz"}, "folder-zip"},
        {{"doc", "docx"}, "file-text"},
        {{"xls", "xlsx"}, "table-chart"},
        {{"txt", "md"}, "article"},
    };
    for (const auto &[extensions, icon] : icons) {
        if (extensions.contains(extension))
            return icon;
    }
    return QStringLiteral("attachment");
}

void AttachmentSection::render()
{
    // Without texts nothing is touched, so an existing body stays as it was.
    const auto l = textsOf(this);
    if (!l)
        return;
    const ColorScheme s = AppTheme::scheme();
    // Rebuilt whole: the list is short, and a button that was clicked goes once its click is done.
    if (m_body) {
        // deleteLater() leaves the old body alive until the event loop runs again. Detaching it
        // now takes it out of the layout and out of the section's children, so that it neither
        // takes up room beside the new body nor is found by object name.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(makeSectionTitle(l->vaultAttachments(), s, m_body), 1);
    // The indicator takes the button's place, so the user cannot start a second upload while one
    // runs.
    if (m_uploading) {
        auto *busy = new BusyIndicator(18, m_body);
        busy->setObjectName(QStringLiteral("uploadProgress"));
        busy->setAccessibleName(l->vaultAttachmentUpload());
        header->addWidget(busy);
    } else {
        QToolButton *upload = makeIconButton(QStringLiteral("upload"), QStringLiteral("attachment"), s.onSurfaceVariant,
                                             l->vaultAttachmentUpload(), m_body, 18);
        connect(upload, &QToolButton::clicked, this,
                [this] { launchReported(pickAndUpload(), QStringLiteral("attachment upload")); });
        header->addWidget(upload);
    }
    column->addLayout(header);
    column->addSpacing(4);

    if (m_item.attachments.isEmpty()) {
        auto *none = styleSmallText(new QLabel(QStringLiteral("—"), m_body), ColorRoles::kMuted, 12);
        none->setObjectName(QStringLiteral("noAttachments"));
        column->addSpacing(8);
        column->addWidget(none);
        column->addSpacing(8);
    }
    for (const AttachmentItem &attachment : m_item.attachments)
        column->addWidget(makeRow(attachment, m_body));
}

// Builds one row in one of three states: downloading, with an indicator in place of both buttons;
// without a key, with a muted glyph, a note instead of the size and the download button disabled;
// or complete. Deleting needs no key and stays possible without one. render() calls this only
// after it has found the texts, so they are not checked again here.
QWidget *AttachmentSection::makeRow(const AttachmentItem &attachment, QWidget *parent)
{
    const auto l = AppLocalizations::of(this);
    const ColorScheme s = AppTheme::scheme();
    const bool hasKey = attachment.keyBytes.has_value();
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("attachment_") + attachment.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);

    const QString glyph = iconForFile(attachment.fileName);
    auto *icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("fileIcon"));
    icon->setProperty("glyph", glyph);
    icon->setPixmap(SvgIcon::pixmap(glyph, hasKey ? s.primary : s.onSurfaceVariant, 18, devicePixelRatioF()));
    line->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new ElidedLabel(attachment.fileName, row);
    name->setObjectName(QStringLiteral("fileName"));
    styleSmallText(name, nullptr, 13);
    // The server's own size text is in its language; the byte count is shown in the user's.
    const QString size = attachment.size > 0 ? LocaleFormat::dataSize(*l, attachment.size) : attachment.sizeName;
    auto *detail = styleSmallText(new QLabel(hasKey ? size : l->vaultAttachmentKeyMissing(), row), ColorRoles::kMuted,
                                  11);
    detail->setObjectName(QStringLiteral("fileDetail"));
    texts->addWidget(name);
    texts->addWidget(detail);
    line->addLayout(texts, 1);

    // Returning here leaves out the delete button too, so a file cannot be deleted from its row
    // while it is being fetched.
    if (m_downloading.contains(attachment.id)) {
        auto *busy = new BusyIndicator(20, row);
        busy->setObjectName(QStringLiteral("downloadProgress"));
        busy->setAccessibleName(l->vaultAttachmentDownload());
        line->addWidget(busy);
        return row;
    }
    QToolButton *download = makeIconButton(QStringLiteral("download"), QStringLiteral("download"), s.onSurfaceVariant,
                                           l->vaultAttachmentDownload(), row, 18);
    download->setAccessibleDescription(attachment.fileName);
    // The toolkit's own greying barely shows on a dark surface.
    QIcon downloadIcon = download->icon();
    // Blends 38% of the text colour over 62% of the surface, channel by channel, into an opaque
    // colour. With 230 over 20 that is 87.4 + 12.4 = 99.8, cut to 99.
    const auto mix = [](int on, int under) { return int(on * 0.38 + under * 0.62); };
    const QColor disabled(mix(s.onSurface.red(), s.surface.red()), mix(s.onSurface.green(), s.surface.green()),
                          mix(s.onSurface.blue(), s.surface.blue()));
    // Replaces the pixmap of the disabled state alone; the enabled look stays. icon() gave a copy,
    // so the button has to be given the changed icon again.
    downloadIcon.addPixmap(SvgIcon::pixmap(QStringLiteral("download"), disabled, 18, devicePixelRatioF()),
                           QIcon::Disabled);
    download->setIcon(downloadIcon);
    download->setEnabled(hasKey);
    // The attachment is captured by value, because the reference belongs to m_item, which
    // setItem() may replace. The explicit this-> is needed: the local button named download hides
    // the method.
    connect(download, &QToolButton::clicked, this,
            [this, attachment] { launchReported(this->download(attachment), QStringLiteral("attachment download")); });
    QToolButton *remove = makeIconButton(QStringLiteral("delete"), QStringLiteral("trash"), s.error,
                                         l->vaultAttachmentDelete(), row, 18);
    remove->setAccessibleDescription(attachment.fileName);
    connect(remove, &QToolButton::clicked, this, [this, attachment] { confirmDelete(attachment); });
    line->addWidget(download);
    line->addWidget(remove);
    return row;
}

QCoro::Task<> AttachmentSection::pickAndUpload()
{
    if (m_uploading)
        co_return;
    // The coroutine can outlast the section, for instance when the panel closes while the dialog
    // is open.
    QPointer<AttachmentSection> self(this);
    QCoro::Task<std::optional<QString>> picking = m_container.read(attachmentFilePickerProvider).pickFile(this);
    const std::optional<QString> path = co_await picking;
    // m_uploading is tested again because it is set only after the dialog: two calls may both have
    // passed the first test, and the later one to get a path stops here. `self` comes before it,
    // since the member cannot be read once the section is gone.
    if (!path || !self || m_uploading)
        co_return;
    // Refused before a byte is read: the encryption could not take it whole.
    if (!attachmentFileFits(QFileInfo(*path).size())) {
        showTooLarge();
        co_return;
    }
    // Copied now, as m_item may be another item by the time the file has been read.
    const QString itemId = m_item.id;
    // Kept through the waits: the store of the vault this item belongs to.
    const std::shared_ptr<VaultStore> store = m_container.read(vaultStoreProvider).shared_from_this();
    // No wait lies between the last test of the flag and this line, so no other call can slip in
    // between.
    m_uploading = true;
    render();
    // A large file is read off the UI thread; it is the one copy in clear that the upload holds.
    auto read = [file = *path] { return readWholeFile(file); };
    QCoro::Task<std::optional<QByteArray>> reading = m_container.read(workerRunnerProvider).run(std::move(read));
    std::optional<QByteArray> bytes = co_await std::move(reading);
    // If the section went during the read, the upload is not begun. One that has begun goes on
    // without the section, kept going by the store held above.
    if (bytes && self) {
        try {
            QCoro::Task<> uploading = serverVault(*store).uploadAttachment(itemId, QFileInfo(*path).fileName(),
                                                                           std::move(*bytes));
            co_await std::move(uploading);
        } catch (...) {
            if (self)
                showFailure(std::current_exception());
        }
    }
    if (!self)
        co_return;
    // Reached after success, after a failed upload and after a failed read alike, so the upload
    // button comes back in each case.
    m_uploading = false;
    render();
}

QCoro::Task<> AttachmentSection::download(AttachmentItem attachment)
{
    // The guard is per attachment: different files may download side by side, the same one only
    // once at a time.
    if (m_downloading.contains(attachment.id))
        co_return;
    QPointer<AttachmentSection> self(this);
    const QString itemId = m_item.id;
    const std::shared_ptr<VaultStore> store = m_container.read(vaultStoreProvider).shared_from_this();
    // Both services are fetched before the first wait, while m_container can still be reached; the
    // file service is needed even after the section has gone, to discard the file.
    AttachmentFiles &files = m_container.read(attachmentFilesProvider);
    FileOpener &opener = m_container.read(fileOpenerProvider);
    // Read before the fetch, so that write() is given the session in which the download began,
    // even if another has started during the wait.
    const quint64 session = files.session();
    m_downloading.insert(attachment.id);
    render();
    try {
        QCoro::Task<QByteArray> fetching = serverVault(*store).downloadAttachment(itemId, attachment);
        QByteArray bytes = co_await std::move(fetching);
        QCoro::Task<QString> writing = files.write(attachment.fileName, std::move(bytes), session);
        const QString path = co_await std::move(writing);
        if (!self) {
            // Nobody holds the file any more.
            files.discard({path});
            co_return;
        }
        // Noted before the file is opened, so that the destructor discards it even when no
        // application would take it.
        m_tempFiles.append(path);
        // An empty text means the file was opened; any other text is the reason to show.
        const QString refusal = opener.openFile(path);
        if (!refusal.isEmpty())
            showError(refusal);
    } catch (...) {
        if (self)
            showFailure(std::current_exception());
    }
    if (!self)
        co_return;
    // Runs after success and failure alike; left in the set, the id would keep the indicator in
    // the row and block another try.
    m_downloading.remove(attachment.id);
    render();
}

void AttachmentSection::confirmDelete(const AttachmentItem &attachment)
{
    const auto l = textsOf(this);
    if (!l)
        return;
    QPointer<AttachmentSection> self(this);
    // Only the id goes into the callback, which runs when the user answers; by then the attachment
    // referred to may no longer exist.
    const QString id = attachment.id;
    QDialog *dialog = SmallDialogs::confirm(this, l->vaultAttachmentDeleteConfirm(), QString(), l->commonCancel(),
                                            l->vaultAttachmentDelete(), true, [self, id] {
                                                if (self)
                                                    launchReported(self->deleteAttachment(id),
                                                                   QStringLiteral("attachment deletion"));
                                            });
    dialog->setObjectName(QStringLiteral("deleteAttachmentDialog"));
}

// Does not touch m_item or redraw: the row stays until setItem() brings the item without this
// attachment.
QCoro::Task<> AttachmentSection::deleteAttachment(QString attachmentId)
{
    QPointer<AttachmentSection> self(this);
    const QString itemId = m_item.id;
    const std::shared_ptr<VaultStore> store = m_container.read(vaultStoreProvider).shared_from_this();
    try {
        QCoro::Task<> deleting = serverVault(*store).deleteAttachment(itemId, attachmentId);
        co_await std::move(deleting);
    } catch (...) {
        if (self)
            showFailure(std::current_exception());
    }
}

// Rethrows the failure to learn its type. Only the code "attachment_too_large" has its own
// message; other codes and other exceptions leave the try block and get the general one, which is
// why the last handler is empty.
void AttachmentSection::showFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CodedException &e) {
        if (e.code() == QLatin1String("attachment_too_large")) {
            showTooLarge();
            return;
        }
    } catch (...) {
    }
    showError(failure);
}

void AttachmentSection::showTooLarge()
{
    // The limit is written with no decimals, in the number format of the widget's locale.
    if (const auto l = textsOf(this))
        SnackBar::show(this, l->vaultAttachmentTooLarge(locale().formattedDataSize(kMaxAttachmentFileBytes, 0)), true);
}

void AttachmentSection::showError(const QString &text)
{
    if (const auto l = textsOf(this))
        SnackBar::show(this, l->vaultAttachmentOpenError(text), true);
}

// Turns the failure into text and hands it to the overload above, which shows it. Without texts
// both do nothing, so the failure goes unseen.
void AttachmentSection::showError(std::exception_ptr failure)
{
    if (const auto l = textsOf(this))
        showError(failureText(*l, failure));
}
