/*
 * Builds the form from top to bottom in the constructor and gives back a single text. It stores no
 * setting itself: the caller reads clientId() and passes it on. Only the field for the client id
 * is kept as a member, since the other widgets are not needed again.
 */
#include "features/cloud_backup/presentation/cloud_client_id_dialog.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/dialog_buttons.h"
#include "core/widgets/form_dialog_parts.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CloudClientIdDialog::CloudClientIdDialog(QWidget *parent, const AppLocalizations &l, CloudProviderType type,
                                         const QString &clientId)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("cloudClientIdDialog"));
    const QString name = cloudProviderDisplayName(type);
    QVBoxLayout *layout = FormDialogParts::frame(this, l.cloudBackupClientIdTitle(name), 440 + 2 * 24);

    auto *body = new QLabel(l.cloudBackupClientIdBody(name), this);
    body->setObjectName(QStringLiteral("clientIdBody"));
    body->setWordWrap(true);
    // Without this a QLabel guesses the format and could take a text with tags for rich text.
    body->setTextFormat(Qt::PlainText);
    layout->addWidget(body);

    // Read-only but focusable, so that the address can be selected and copied from the keyboard.
    auto *redirect = new QLineEdit(kRedirectAddress, this);
    redirect->setObjectName(QStringLiteral("redirectAddress"));
    redirect->setReadOnly(true);
    redirect->setAccessibleName(l.cloudBackupClientIdRedirect());
    layout->addWidget(FormDialogParts::fieldLabel(this, l.cloudBackupClientIdRedirect(), redirect));
    layout->addWidget(redirect);

    m_clientId = new QLineEdit(clientId, this);
    m_clientId->setObjectName(QStringLiteral("clientId"));
    m_clientId->setAccessibleName(l.cloudBackupClientIdLabel());
    // A client id has to be entered exactly, so an on-screen keyboard is asked not to capitalise
    // or suggest words.
    m_clientId->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    layout->addWidget(FormDialogParts::fieldLabel(this, l.cloudBackupClientIdLabel(), m_clientId));
    layout->addWidget(m_clientId);
    auto *hint = new QLabel(l.cloudBackupClientIdClearHint(), this);
    hint->setObjectName(QStringLiteral("clientIdHint"));
    hint->setWordWrap(true);
    ColorRoles::setRole(hint, ColorRoles::kMuted);
    layout->addWidget(hint);

    addDialogButtons(this, layout, l.commonCancel(), QStringLiteral("cancel"), l.commonSave(), QStringLiteral("save"));
    // The read-only address field was created earlier and comes first in the tab order, so the
    // focus is moved to the field to fill in.
    m_clientId->setFocus();
}

QString CloudClientIdDialog::clientId() const
{
    // A field of spaces only gives an empty string, which the backend takes as a removal.
    return m_clientId->text().trimmed();
}
