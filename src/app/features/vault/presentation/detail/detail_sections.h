#pragma once

#include "core/theme/color_scheme.h"
#include "features/vault/domain/vault_item.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>

class AppLocalizations;
class QWidget;
class TotpWidget;
class UrlSafetyMarks;

// What the detail panel's sections show of its reveal state, and the panel's actions they
// call. Every copy, reveal and open goes back to the panel, which asks the re-prompt once per
// item and shows the copied banner in one place.
class ProviderContainer;

struct DetailSectionContext
{
    const AppLocalizations &l;
    ColorScheme scheme;
    QDateTime now;
    QSet<QString> revealed;   // "password", "cardNumber", "cvv"
    QSet<int> revealedFields; // positions of hidden custom fields shown in clear
    bool showPrivateKey = false;
    const UrlSafetyMarks &urlSafety;
    TotpWidget *totp = nullptr; // the code view of the login, placed under its password
    bool totpAsText = false;    // without a code view: the secret as stored, in a row of its own
    // How a hidden value shows; none: the fixed mask.
    std::function<QString(const QString &)> mask;

    std::function<void(QString value, QString key)> copy;
    std::function<void(QString key)> toggleVisible;
    std::function<void()> togglePrivateKey;
    std::function<void(int index)> toggleField;
    std::function<void(QString value)> copyField;
    std::function<void(QString uri)> openUri;
    // Where the URI rows take their site icons from; none: the link glyph alone.
    ProviderContainer *container = nullptr;
};

QWidget *makeLoginSection(const LoginDetails &login, const DetailSectionContext &c, QWidget *parent);
QWidget *makePasswordExpiryRow(const QDateTime &expiry, const DetailSectionContext &c, QWidget *parent);
QWidget *makeUriRow(const QString &uri, const DetailSectionContext &c, QWidget *parent);
// The card's expiry as the language writes a month and year ("07/2030", "07.2030"), from what
// the item holds ("7" and "2030", or "07" and "30").
QString cardExpiryText(const AppLocalizations &l, const CardDetails &card);
QWidget *makeCardSection(const CardDetails &card, const DetailSectionContext &c, QWidget *parent);
QWidget *makeIdentitySection(const IdentityDetails &identity, const DetailSectionContext &c, QWidget *parent);
QWidget *makeNoteSection(const std::optional<QString> &notes, const DetailSectionContext &c, QWidget *parent);
QWidget *makeSshKeySection(const SshKeyDetails &key, const DetailSectionContext &c, QWidget *parent);
QWidget *makeCustomFieldsSection(const QList<CustomField> &fields, const DetailSectionContext &c, QWidget *parent);
QWidget *makeTagsSection(const QStringList &tags, const DetailSectionContext &c, QWidget *parent);
