#pragma once

#include "features/vault/domain/vault_item.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <exception>

#include <qcoro/qcorotask.h>

class ProviderContainer;

// The item's file attachments, last in the detail panel: add a file, open one (decrypted into
// the private temporary directory and handed to the desktop's application for its type), delete
// one. Every file it wrote is securely deleted when the section goes away.
class AttachmentSection : public QWidget
{
    Q_OBJECT
public:
    explicit AttachmentSection(ProviderContainer &container, QWidget *parent = nullptr);
    ~AttachmentSection() override;

    // The section stays with the panel across items: downloads for an earlier item keep their
    // files until the section goes.
    void setItem(const VaultItem &item);

    // The glyph for a file name, by the part after its last "." in lower case.
    static QString iconForFile(const QString &fileName);

    QCoro::Task<> pickAndUpload();
    QCoro::Task<> download(AttachmentItem attachment);
    void confirmDelete(const AttachmentItem &attachment);

    bool isUploading() const { return m_uploading; }
    bool isDownloading(const QString &id) const { return m_downloading.contains(id); }
    QStringList tempFiles() const { return m_tempFiles; }

private:
    void render();
    QWidget *makeRow(const AttachmentItem &attachment, QWidget *parent);
    QCoro::Task<> deleteAttachment(QString attachmentId);
    void showError(const QString &text);
    // A failure as the snack bar says it: a file too large for an attachment in its own words.
    void showFailure(std::exception_ptr failure);
    void showTooLarge();

    ProviderContainer &m_container;
    VaultItem m_item;
    QSet<QString> m_downloading;
    QStringList m_tempFiles;
    bool m_uploading = false;
    QWidget *m_body = nullptr;
};
