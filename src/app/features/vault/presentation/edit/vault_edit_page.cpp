#include "features/vault/presentation/edit/vault_edit_page.h"

#include "core/errors.h"
#include "core/failure_text.h"
#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/vault/domain/vault_logging.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault/presentation/edit/custom_fields_editor.h"
#include "features/vault/presentation/edit/edit_field.h"
#include "features/vault/presentation/edit/folder_picker_field.h"
#include "features/vault/presentation/edit/password_expiry_field.h"
#include "features/vault/presentation/edit/reprompt_toggle.h"
#include "features/vault/presentation/edit/tags_editor.h"
#include "platform/clock/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAction>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The text trimmed at both ends, or absent when nothing is left.
std::optional<QString> trimmedOrAbsent(const EditField *field)
{
    const QString text = field->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

QString valueOf(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// The item's details with what the form edits replaced; what it does not show stays as it was.
template<typename Details>
Details edited(const std::optional<Details> &original, const DetailsForm<Details> &form)
{
    Details details = original.value_or(Details{});
    form.readInto(details);
    return details;
}

} // namespace

VaultEditPage::VaultEditPage(QWidget *host, ProviderContainer &container, VaultItem item)
    : AppBarPage(host, QStringLiteral("vaultEditPage")), m_container(container), m_item(std::move(item)),
      m_store(container.read(vaultStoreProvider).shared_from_this())
{
    m_folderId = m_item.folderId;
    m_fields = m_item.fields;
    m_tags = m_item.tags;
    m_reprompt = m_item.reprompt == 1;
    if (m_item.login)
        m_passwordExpiresAt = m_item.login->passwordExpiresAt;
    buildForm();
    connect(m_store.get(), &VaultStore::changed, this, [this] { m_folder->setFolders(m_store->folders()); });
    bindLocalizations(this, [this](const AppLocalizations &l) { renderTexts(l); });
}

VaultEditPage::~VaultEditPage() = default;

VaultEditPage *VaultEditPage::open(QWidget *host, ProviderContainer &container, const VaultItem &item)
{
    return openOver<VaultEditPage>(host, container, item);
}

VaultItem VaultEditPage::blankItem(CipherType type, std::optional<QString> folderId, QDateTime revisionDate)
{
    VaultItem item;
    item.type = type;
    item.folderId = std::move(folderId);
    item.revisionDate = std::move(revisionDate);
    switch (type) {
    case CipherType::Login: item.login = LoginDetails{}; break;
    case CipherType::Card: item.card = CardDetails{}; break;
    case CipherType::Identity: item.identity = IdentityDetails{}; break;
    case CipherType::SshKey: item.sshKey = SshKeyDetails{}; break;
    case CipherType::SecureNote: break;
    }
    return item;
}

EditField *VaultEditPage::field(const char *objectName, bool required, int lines, int kind)
{
    auto *f = new EditField(QString(), required, lines, EditField::Kind(kind), this);
    f->setObjectName(QString::fromLatin1(objectName));
    return f;
}

void VaultEditPage::buildForm()
{
    // Escape would throw away what was typed.
    bar()->setEscapeGoesBack(false);
    m_progress = new BusyIndicator(20, bar());
    m_progress->setObjectName(QStringLiteral("savingIndicator"));
    m_progress->hide();
    bar()->addWidget(m_progress);
    m_saveButton = new QPushButton(bar());
    m_saveButton->setObjectName(QStringLiteral("save"));
    m_saveButton->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    QFont semiBold = m_saveButton->font();
    semiBold.setWeight(QFont::DemiBold);
    m_saveButton->setFont(semiBold);
    m_saveButton->setAutoDefault(false);
    bar()->addWidget(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("form"));
    m_form = new QVBoxLayout(column);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setSpacing(14);

    m_name = field("name", true);
    m_name->setText(m_item.name);
    m_form->addWidget(m_name);

    m_folder = new FolderPickerField(this);
    m_folder->setFolders(m_store->folders());
    m_folder->setSelectedId(m_folderId);
    m_folder->setCreateAction([store = m_store](QString name) { return store->createFolder(name); });
    connect(m_folder, &FolderPickerField::selectionChanged, this, [this](std::optional<QString> id) {
        m_folderId = id;
        m_folder->setSelectedId(id);
    });
    m_form->addWidget(m_folder);

    switch (m_item.type) {
    case CipherType::Login: m_form->addWidget(loginFields()); break;
    case CipherType::Card: m_form->addWidget(detailsFields("cardFields", m_cardForm, kCardFields, m_item.card)); break;
    case CipherType::Identity:
        m_form->addWidget(detailsFields("identityFields", m_identityForm, kIdentityFields, m_item.identity));
        break;
    case CipherType::SshKey: m_form->addWidget(sshKeyFields()); break;
    case CipherType::SecureNote: break;
    }

    m_repromptToggle = new RepromptToggle(this);
    m_repromptToggle->setValue(m_reprompt);
    connect(m_repromptToggle, &RepromptToggle::toggled, this, [this](bool on) { m_reprompt = on; });
    m_form->addWidget(m_repromptToggle);

    m_notes = field("notes", false, 4);
    m_notes->setText(valueOf(m_item.notes));
    m_form->addWidget(m_notes);

    m_customFields = new CustomFieldsEditor(this);
    m_customFields->setFields(m_fields);
    connect(m_customFields, &CustomFieldsEditor::fieldsChanged, this, [this](QList<CustomField> fields) {
        m_fields = fields;
        m_customFields->setFields(fields);
    });
    m_form->addWidget(m_customFields);

    m_tagsEditor = new TagsEditor(this);
    m_tagsEditor->setTags(m_tags);
    connect(m_tagsEditor, &TagsEditor::tagsChanged, this, [this](QStringList tags) {
        m_tags = tags;
        m_tagsEditor->setTags(tags);
    });
    m_form->addWidget(m_tagsEditor);

    auto *scroll = new CenteredScrollLayout(column, nullptr, 460);
    scroll->setObjectName(QStringLiteral("scroll"));
    setBody(scroll);
}

QToolButton *VaultEditPage::eyeButton(QWidget *parent, const QString &objectName)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    return button;
}

void VaultEditPage::paintEye(QToolButton *button, bool masked)
{
    const ColorScheme s = AppTheme::scheme();
    button->setIcon(SvgIcon::icon(masked ? QStringLiteral("eye") : QStringLiteral("eye-off"), s.onSurfaceVariant, 18));
    if (m_l10n) {
        button->setToolTip(masked ? m_l10n->vaultShowValue() : m_l10n->vaultHideValue());
        button->setAccessibleName(button->toolTip());
    }
}

template<typename Details, std::size_t N>
QWidget *VaultEditPage::detailsFields(const char *objectName, DetailsForm<Details> &form,
                                      const DetailsField<Details> (&rows)[N], const std::optional<Details> &values,
                                      const typename DetailsForm<Details>::OwnField &ownField)
{
    auto *group = new QWidget(this);
    group->setObjectName(QString::fromLatin1(objectName));
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    form.build(rows, values.value_or(Details{}), this, column, ownField);
    return group;
}

QWidget *VaultEditPage::loginFields()
{
    const LoginDetails login = m_item.login.value_or(LoginDetails{});
    QWidget *group = detailsFields("loginFields", m_loginForm, kLoginTextFields, m_item.login,
                                   [this, &login](const DetailsField<LoginDetails> &) { return passwordField(login); });
    auto *column = static_cast<QVBoxLayout *>(group->layout());
    m_username = m_loginForm.field("username");
    m_username->addTrailing(emailAliasButton(m_username));

    m_expiry = new PasswordExpiryField(group);
    m_expiry->setDate(m_passwordExpiresAt);
    connect(m_expiry, &PasswordExpiryField::dateChanged, this, [this](std::optional<QDateTime> date) {
        m_passwordExpiresAt = date;
        m_expiry->setDate(date);
    });
    connect(m_expiry, &FieldBox::clicked, this, &VaultEditPage::openExpiryPicker);
    column->addWidget(m_expiry);

    m_uriLayout = new QVBoxLayout;
    m_uriLayout->setSpacing(10);
    column->addLayout(m_uriLayout);
    // One empty row to type into when the login has no address yet.
    const QStringList uris = login.uris.isEmpty() ? QStringList{QString()} : login.uris;
    for (const QString &uri : uris)
        addUriRow(uri);

    m_addUri = new QPushButton(group);
    m_addUri->setObjectName(QStringLiteral("addUri"));
    m_addUri->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    m_addUri->setIcon(SvgIcon::icon(QStringLiteral("plus"), AppTheme::scheme().primary, 16));
    m_addUri->setAutoDefault(false);
    connect(m_addUri, &QPushButton::clicked, this, [this] { addUriRow(QString()); });
    auto *closingRow = new QHBoxLayout;
    closingRow->addWidget(m_addUri);
    closingRow->addWidget(uriHelpButton(group));
    closingRow->addStretch();
    column->addLayout(closingRow);
    return group;
}

// The password, masked until its eye is pressed, with its generator.
EditField *VaultEditPage::passwordField(const LoginDetails &login)
{
    m_password = field("password");
    m_password->setText(valueOf(login.password));
    m_password->setMasked(m_obscurePassword);
    m_password->lineEdit()->addAction(SvgIcon::icon(QStringLiteral("lock"), AppTheme::scheme().onSurfaceVariant, 16),
                                      QLineEdit::LeadingPosition);
    m_password->addTrailing(passwordGeneratorButton(m_password));
    m_passwordEye = eyeButton(m_password, QStringLiteral("passwordEye"));
    paintEye(m_passwordEye, m_obscurePassword);
    m_password->addTrailing(m_passwordEye);
    connect(m_passwordEye, &QToolButton::clicked, this, [this] {
        m_obscurePassword = !m_obscurePassword;
        m_password->setMasked(m_obscurePassword);
        paintEye(m_passwordEye, m_obscurePassword);
    });
    return m_password;
}

void VaultEditPage::addUriRow(const QString &text)
{
    EditField *row = field("uri", false, 1, int(EditField::Kind::Url));
    row->setText(text);
    addUriTemplateButton(row);
    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("removeUri"));
    remove->setAutoRaise(true);
    remove->setIcon(SvgIcon::icon(QStringLiteral("close"), AppTheme::scheme().onSurfaceVariant, 16));
    row->addTrailing(remove);
    connect(remove, &QToolButton::clicked, this, [this, row] {
        QMetaObject::invokeMethod(
            this, [this, row] { removeUriRow(row); }, Qt::QueuedConnection);
    });
    m_uriRows.append(row);
    m_uriLayout->addWidget(row);
    renderUriRows();
}

void VaultEditPage::removeUriRow(EditField *row)
{
    // The last row stays: there is always one to type into.
    if (m_uriRows.size() < 2 || !m_uriRows.removeOne(row))
        return;
    delete row;
    renderUriRows();
}

void VaultEditPage::renderUriRows()
{
    for (int i = 0; i < m_uriRows.size(); ++i) {
        if (m_l10n)
            m_uriRows[i]->setLabel(m_l10n->vaultFieldUris() + QLatin1Char(' ') + QString::number(i + 1));
        m_uriRows[i]->findChild<QToolButton *>(QStringLiteral("removeUri"))->setVisible(m_uriRows.size() > 1);
    }
}

void VaultEditPage::openExpiryPicker()
{
    const QDateTime now = m_container.read(clockProvider).now();
    m_expiry->pick(now);
}

QWidget *VaultEditPage::sshKeyFields()
{
    const SshKeyDetails key = m_item.sshKey.value_or(SshKeyDetails{});
    QWidget *group = detailsFields(
        "sshKeyFields", m_sshKeyForm, kSshKeyFields, m_item.sshKey,
        [this, &key](const DetailsField<SshKeyDetails> &row) { return sshKeyField(row, key); });
    static_cast<QVBoxLayout *>(group->layout())->insertWidget(0, sshKeyGenerateButton(group));
    return group;
}

// The key fields show examples of what they take; keys in a fixed-width font, the private one
// masked until its eye is pressed.
EditField *VaultEditPage::sshKeyField(const DetailsField<SshKeyDetails> &row, const SshKeyDetails &key)
{
    if (row.member == &SshKeyDetails::keyFingerprint) {
        m_sshFingerprint = field("fingerprint");
        m_sshFingerprint->setHint(QStringLiteral("SHA256:..."));
        m_sshFingerprint->setText(valueOf(key.keyFingerprint));
        return m_sshFingerprint;
    }
    if (row.member == &SshKeyDetails::publicKey) {
        m_sshPublic = field("publicKey", false, 3);
        m_sshPublic->setMonospace(12);
        m_sshPublic->setHint(QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5... user@host"));
        m_sshPublic->setText(valueOf(key.publicKey));
        return m_sshPublic;
    }
    m_sshPrivate = field("privateKey", false, 5);
    m_sshPrivate->setMonospace(12);
    m_sshPrivate->setHint(QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----"));
    m_sshPrivate->setText(valueOf(key.privateKey));
    m_sshPrivate->setMasked(m_obscurePrivateKey);
    m_privateKeyEye = eyeButton(m_sshPrivate, QStringLiteral("privateKeyEye"));
    paintEye(m_privateKeyEye, m_obscurePrivateKey);
    m_sshPrivate->addTrailing(m_privateKeyEye);
    connect(m_privateKeyEye, &QToolButton::clicked, this, [this] {
        m_obscurePrivateKey = !m_obscurePrivateKey;
        m_sshPrivate->setMasked(m_obscurePrivateKey);
        paintEye(m_privateKeyEye, m_obscurePrivateKey);
        if (m_l10n)
            m_privateKeyEye->setToolTip(m_obscurePrivateKey ? m_l10n->vaultShowValue() : m_l10n->vaultHideValue());
    });
    return m_sshPrivate;
}

void VaultEditPage::renderTexts(const AppLocalizations &l)
{
    m_l10n = &l;
    bar()->setTexts(m_item.id.isEmpty() ? l.vaultNewItem() : l.vaultEdit(), l.commonBack());
    m_saveButton->setText(l.vaultSave());
    m_name->setLabel(l.vaultFieldName());
    m_notes->setLabel(l.vaultFieldNotes());
    m_folder->setLocalizations(l);
    m_repromptToggle->setTexts(l.vaultRepromptFieldTitle(), l.vaultRepromptFieldSubtitle());
    m_customFields->setLocalizations(l);
    m_tagsEditor->setTexts(l.tagsLabel(), l.tagsAddPlaceholder());
    renderToolTexts(l);
    m_loginForm.setLabels(l);
    m_cardForm.setLabels(l);
    m_identityForm.setLabels(l);
    m_sshKeyForm.setLabels(l);
    if (m_password) {
        // The field's leading lock is a picture, but assistive tools see a button in it.
        if (!m_password->lineEdit()->actions().isEmpty())
            m_password->lineEdit()->actions().constFirst()->setText(l.vaultFieldPassword());
        paintEye(m_passwordEye, m_obscurePassword);
        m_expiry->setTexts(l);
        m_addUri->setText(l.vaultAddUri());
        renderUriRows();
    }
    if (m_sshPrivate)
        paintEye(m_privateKeyEye, m_obscurePrivateKey);
}

VaultItem VaultEditPage::buildItem() const
{
    VaultItem::Changes changes{
        .name = m_name->text().trimmed(),
        .folderId = m_folderId,
        .notes = trimmedOrAbsent(m_notes),
        .reprompt = m_reprompt ? 1 : 0,
        .fields = m_fields,
        .tags = m_tags,
    };
    switch (m_item.type) {
    case CipherType::Login: {
        LoginDetails login;
        m_loginForm.readInto(login);
        // A password is stored exactly as typed: blanks may belong to it.
        const QString password = m_password->text();
        login.password = password.isEmpty() ? std::nullopt : std::optional(password);
        for (const EditField *row : m_uriRows) {
            const QString uri = row->text().trimmed();
            if (!uri.isEmpty())
                login.uris.append(uri);
        }
        login.passwordExpiresAt = m_passwordExpiresAt;
        changes.login = login;
        break;
    }
    case CipherType::Card: changes.card = edited(m_item.card, m_cardForm); break;
    case CipherType::Identity: changes.identity = edited(m_item.identity, m_identityForm); break;
    case CipherType::SshKey: {
        // A private key is kept byte for byte: OpenSSH refuses a key file without its final
        // line break. Only a key of nothing but blanks counts as absent.
        const QString privateKey = m_sshPrivate->text();
        changes.sshKey = SshKeyDetails{privateKey.trimmed().isEmpty() ? std::nullopt : std::optional(privateKey),
                                       trimmedOrAbsent(m_sshPublic), trimmedOrAbsent(m_sshFingerprint)};
        break;
    }
    case CipherType::SecureNote: break;
    }
    return m_item.copyWith(changes);
}

void VaultEditPage::setSaving(bool saving)
{
    m_saving = saving;
    m_saveButton->setVisible(!saving);
    m_progress->setVisible(saving);
}

QCoro::Task<> VaultEditPage::save()
{
    if (m_saving || !m_l10n)
        co_return;
    if (!m_name->validate(m_l10n->vaultFieldRequired()))
        co_return;
    setSaving(true);
    QPointer<VaultEditPage> self(this);
    std::exception_ptr failure;
    try {
        const VaultItem item = buildItem();
        // Held through the wait: the page may be closed meanwhile.
        const std::shared_ptr<VaultStore> store = m_store;
        QCoro::Task<> saving = store->store(item);
        co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (self) {
            Q_EMIT self->saved();
            self->dismiss();
        }
        co_return;
    }
    qCWarning(lcVaultEdit).noquote() << "save error:" << displayTextOf(failure);
    if (!self)
        co_return;
    if (const auto l = AppLocalizations::of(this))
        SnackBar::show(this, failureText(*l, failure), true, kErrorMessageMs);
    setSaving(false);
}
