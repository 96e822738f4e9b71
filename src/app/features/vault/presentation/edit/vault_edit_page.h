#pragma once

#include "core/widgets/app_bar_page.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/presentation/edit/details_form.h"
#include "l10n/app_localizations.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class CustomFieldsEditor;
class EditField;
class FolderPickerField;
class PasswordExpiryField;
class ProviderContainer;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RepromptToggle;
class TagsEditor;
class VaultStore;
class BusyIndicator;
enum class SshKeyType;

// The form in which an item of any type is created or changed, opened over the page that asked
// for it. Saving builds the item from the item it was given with the edited values replaced (so
// every value the form does not show is kept), hands it to the vault in use (vaultStoreProvider),
// whose folders the folder field offers, and closes once that succeeded. A failure leaves every entry in place and
// shows the error's text.
class VaultEditPage : public AppBarPage
{
    Q_OBJECT
public:
    static constexpr int kErrorMessageMs = 10000;

    VaultEditPage(QWidget *host, ProviderContainer &container, VaultItem item);
    ~VaultEditPage() override;

    // Opens the editor over host for item (an empty id makes a new item).
    static VaultEditPage *open(QWidget *host, ProviderContainer &container, const VaultItem &item);
    // A blank item of this type, as the new-item choices start it.
    static VaultItem blankItem(CipherType type, std::optional<QString> folderId = std::nullopt,
                               QDateTime revisionDate = QDateTime(QDate(1970, 1, 1), QTime(0, 0)));

    // The item as the form stands now.
    VaultItem buildItem() const;
    QCoro::Task<> save();
    bool isSaving() const { return m_saving; }
    // Puts a new key pair of the type into the three key fields, with the trimmed name as its
    // comment; a failure shows its text and leaves the fields as they were.
    QCoro::Task<> generateSshKey(SshKeyType type);

Q_SIGNALS:
    void saved();

private:
    void buildForm();
    void renderTexts(const AppLocalizations &l);
    void setSaving(bool saving);
    // The group of the kind's fields, named `objectName`, for the rows of its table.
    template<typename Details, std::size_t N>
    QWidget *detailsFields(const char *objectName, DetailsForm<Details> &form, const DetailsField<Details> (&rows)[N],
                           const std::optional<Details> &values,
                           const typename DetailsForm<Details>::OwnField &ownField = {});
    QWidget *loginFields();
    EditField *passwordField(const LoginDetails &login);
    QWidget *sshKeyFields();
    EditField *sshKeyField(const DetailsField<SshKeyDetails> &row, const SshKeyDetails &key);
    QToolButton *eyeButton(QWidget *parent, const QString &objectName);
    void paintEye(QToolButton *button, bool masked);
    void addUriRow(const QString &text);
    void removeUriRow(EditField *row);
    void renderUriRows();
    void openExpiryPicker();
    EditField *field(const char *objectName, bool required = false, int lines = 1, int kind = 0);
    // The generator tools of the form: vault_edit_page_tools.cpp.
    QToolButton *passwordGeneratorButton(QWidget *parent);
    QToolButton *emailAliasButton(QWidget *parent);
    void addUriTemplateButton(EditField *row);
    QToolButton *uriHelpButton(QWidget *parent);
    QPushButton *sshKeyGenerateButton(QWidget *parent);
    void chooseSshKeyType();
    void renderToolTexts(const AppLocalizations &l);

    ProviderContainer &m_container;
    const VaultItem m_item;
    // Kept while the page is open: a change of mode makes a new store.
    const std::shared_ptr<VaultStore> m_store;
    const AppLocalizations *m_l10n = nullptr;

    bool m_saving = false;
    std::optional<QString> m_folderId;
    std::optional<QDateTime> m_passwordExpiresAt;
    QList<CustomField> m_fields;
    QStringList m_tags;
    bool m_reprompt = false;
    bool m_obscurePassword = true;
    bool m_obscurePrivateKey = true;

    QPushButton *m_saveButton = nullptr;
    BusyIndicator *m_progress = nullptr;
    QVBoxLayout *m_form = nullptr;
    EditField *m_name = nullptr;
    EditField *m_notes = nullptr;
    // The fields of the item's kind, from its table (item_details_schema.h).
    DetailsForm<LoginDetails> m_loginForm;
    DetailsForm<CardDetails> m_cardForm;
    DetailsForm<IdentityDetails> m_identityForm;
    DetailsForm<SshKeyDetails> m_sshKeyForm;
    FolderPickerField *m_folder = nullptr;
    RepromptToggle *m_repromptToggle = nullptr;
    CustomFieldsEditor *m_customFields = nullptr;
    TagsEditor *m_tagsEditor = nullptr;

    // Login
    EditField *m_username = nullptr; // of m_loginForm: the alias generator fills it
    EditField *m_password = nullptr;
    QToolButton *m_passwordEye = nullptr;
    PasswordExpiryField *m_expiry = nullptr;
    QList<EditField *> m_uriRows;
    QVBoxLayout *m_uriLayout = nullptr;
    QPushButton *m_addUri = nullptr;
    QToolButton *m_generatePassword = nullptr;
    QToolButton *m_generateAlias = nullptr;
    QToolButton *m_uriHelp = nullptr;
    // SSH key
    EditField *m_sshPublic = nullptr, *m_sshPrivate = nullptr, *m_sshFingerprint = nullptr;
    QToolButton *m_privateKeyEye = nullptr;
    QPushButton *m_generateSshKey = nullptr;
};
