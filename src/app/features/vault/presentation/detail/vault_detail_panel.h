#pragma once

#include "features/vault/domain/vault_item.h"
#include "features/vault/presentation/detail/detail_header.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AttachmentSection;
class ClockTimer;
struct DetailSectionContext;
class ProviderContainer;
class QScrollArea;
class QVBoxLayout;
class TotpWidget;
class VaultStoreWatch;

// One decrypted item of server mode: header with its actions, then the fields of its type,
// notes, tags and custom fields. Every copy, reveal, open, fill and edit of an item that asks
// for the master password passes the re-prompt first; one success covers every further
// action on that item for as long as the panel shows it.
class VaultDetailPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBannerMs = 3000;

    // What the panel offers on an item; the local vault offers less.
    struct Features
    {
        bool reprompt = true;    // items that ask for it want the master password before their values
        bool fill = true;        // open URL and quick fill
        bool trash = true;       // delete moves to the trash; else it deletes for good after a question
        bool totpCode = true;    // a login's TOTP shows its current code; else the secret as stored
        bool attachments = true; // the attachment section under the other sections
        // How a hidden value shows; none: a fixed mask.
        std::function<QString(const QString &)> mask;
    };

    explicit VaultDetailPanel(ProviderContainer &container, QWidget *parent = nullptr);
    VaultDetailPanel(ProviderContainer &container, Features features, QWidget *parent = nullptr);
    ~VaultDetailPanel() override;

    // Another item (by id) resets the reveal and re-prompt state; the same item again keeps it.
    void setItem(const VaultItem &item);
    const VaultItem &item() const { return m_item; }
    AttachmentSection *attachmentSection() const;

    bool isRevealed(const QString &key) const { return m_revealed.contains(key); }
    bool isBannerShown() const { return m_copiedField.has_value(); }
    std::optional<QString> copiedField() const { return m_copiedField; }

    // The operations every section uses.
    QCoro::Task<> copy(QString value, QString key);
    void toggleVisible(const QString &key);
    QCoro::Task<bool> ensureReprompt();

Q_SIGNALS:
    // After the re-prompt; the item editor, filling and launching live elsewhere.
    void editRequested(const VaultItem &item);
    void quickFillRequested(const VaultItem &item);
    void launchRequested(const QString &uri, const VaultItem &item);
    // The item was deleted for good from this panel.
    void deleted();

private:
    void render();
    DetailHeader::Context headerContext() const;
    QWidget *buildContent();
    // The header with its actions wired to the panel's.
    DetailHeader *buildHeader(const AppLocalizations &l, const ColorScheme &scheme, QWidget *content);
    // What the sections' rows do: copy, show, open, through the panel.
    void bindSectionActions(DetailSectionContext &c);
    // The sections of the item's kind, then its notes, tags, fields and attachments.
    void addSections(QVBoxLayout *column, const DetailSectionContext &c, QWidget *content);
    QCoro::Task<> copyField(QString value);
    void toggleField(int index);
    void togglePrivateKey();
    void toggleShown(bool shown, const std::function<void()> &hide, std::function<void()> reveal);
    QCoro::Task<> guarded(std::function<void()> action);
    // Runs the action after the item's re-prompt, without waiting.
    void runGuarded(std::function<void()> action);
    // Moves the item to the trash or back; a success is announced, a failure only logged.
    QCoro::Task<> trashAction(bool restore);
    // A change of the item that failed: the log gets what, the person a sentence of why.
    void tellFailure(const char *change, std::exception_ptr failure);
    void confirmPermanentDelete();
    QCoro::Task<> permanentDelete(QString id);

    ProviderContainer &m_container;
    std::unique_ptr<VaultStoreWatch> m_storeWatch;
    Features m_features;
    VaultItem m_item;
    bool m_hasItem = false;
    QSet<QString> m_revealed;
    std::optional<QString> m_copiedField;
    bool m_repromptPassed = false;
    std::optional<QString> m_repromptItemId;
    QSet<int> m_revealedFields;
    bool m_showPrivateKey = false;
    std::vector<std::unique_ptr<ClockTimer>> m_bannerTimers;

    QScrollArea *m_scroll;
    QPointer<QWidget> m_content;
    QPointer<TotpWidget> m_totp;
    // Lives as long as the panel: it owns the files its downloads wrote.
    QPointer<AttachmentSection> m_attachments;
    DetailHeader::Context m_renderedContext;
};
