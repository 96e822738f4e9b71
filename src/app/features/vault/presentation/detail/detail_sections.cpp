/*
 * Turns the parts of a vault item into the widgets of its detail page, one section per kind of
 * data, each created as a child of the parent passed in. Login, card, identity and SSH key
 * sections walk a table of fields through addDetailsRows(), which makes the ordinary rows and
 * hands the special ones back to the section. The context supplies texts, colours, reveal state
 * and callbacks, and the button handlers keep their own copy of it. Reveal state is read while a
 * section is built, and clicks only call back, so a section has to be built again to show a
 * changed state.
 */
#include "features/vault/presentation/detail/detail_sections.h"

#include "core/l10n/locale_format.h"
#include "core/services/uri_scheme_info.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "features/favicon/presentation/favicon_widget.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"
#include "features/totp/presentation/totp_widget.h"
#include "features/vault/domain/item_details_schema.h"
#include "features/vault/presentation/detail/detail_field_row.h"
#include "features/vault/presentation/detail/password_expiry.h"
#include "features/vault/presentation/detail/url_safety_marks.h"
#include "l10n/app_localizations.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <type_traits>

namespace {

// Treats an unset value and an empty string alike, as blank. Text made only of spaces still counts
// as present.
bool present(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

QVBoxLayout *column(QWidget *w, int spacing = 0)
{
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QWidget *section(const QString &name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

QLabel *smallLabel(const QString &text, const char *colorRole, QWidget *parent, int pixelSize = 12)
{
    return styleSmallText(new QLabel(text, parent), colorRole, pixelSize);
}

QLabel *iconLabel(const QString &glyph, const QColor &color, int size, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setPixmap(SvgIcon::pixmap(glyph, color, size, parent->devicePixelRatioF()));
    icon->setProperty("glyph", glyph);
    return icon;
}

// A full-width box for a key's text. A secret one cannot be selected: a selection would go to
// the X11 primary selection, which the clipboard service never empties.
QLabel *keyBox(const QString &text, const QString &name, bool secret, const ColorScheme &, QWidget *parent)
{
    auto *box = new QLabel(text, parent);
    box->setObjectName(name);
    box->setTextFormat(Qt::PlainText);
    box->setWordWrap(true);
    if (!secret)
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setFont(monospaceFont(12));
    Shapes::setShape(box, Shapes::kTextBox);
    ColorRoles::setRole(box, ColorRoles::kSurfaceHigh);
    return box;
}

// The page's rows of a table of details, in the screens' order, for the values that are not
// blank: each as its row says, and in place of a row the page makes its own what `ownRow` adds.
template<typename Details, std::size_t N>
void addDetailsRows(QVBoxLayout *l, const DetailsField<Details> (&fields)[N], const Details &values,
                    const DetailSectionContext &c, QWidget *w,
                    const std::function<void(const DetailsField<std::type_identity_t<Details>> &)> &ownRow = {})
{
    for (const DetailsField<Details> *row : inScreenOrder(fields)) {
        const FieldScreens &screens = row->screens;
        // Called before the blank check, even when this field has no value, so a section can draw
        // a row that depends on other fields too. The callback therefore has to test for blank
        // values itself.
        if (screens.page == FieldOnPage::Own && ownRow)
            ownRow(*row);
        // Own rows stop here whether or not a callback was given. The member pointer applies to
        // the table row first: values.*row->member reads as values.*(row->member).
        if (screens.page == FieldOnPage::Own || screens.page == FieldOnPage::Absent || !present(values.*row->member))
            continue;
        const QString label = (c.l.*screens.label)();
        // The key ties a row to its state: the same string is looked up in c.revealed, passed to
        // toggleVisible() and given to copy(). Without a pageKey the translated label serves, so
        // such a key changes with the language.
        const QString key = screens.pageKey ? QString::fromLatin1(screens.pageKey) : label;
        const QString value = *(values.*row->member);
        FieldRowContent content{key, label, value};
        // The handlers run long after this loop has ended, so they capture value and key by copy.
        if (screens.page != FieldOnPage::Plain)
            content.copy = [c, value, key] { c.copy(value, key); };
        if (screens.page == FieldOnPage::Secret) {
            content.obscured = !c.revealed.contains(key);
            content.reveal = [c, key] { c.toggleVisible(key); };
            content.mask = c.mask ? c.mask(value) : QString();
        }
        l->addWidget(makeFieldRow(content, c.scheme, c.l, w));
    }
}

} // namespace

// The callback does not look at which field it was called for, so kLoginTextFields should hold
// just one Own row; a second would add the code again. The expiry and the URIs are not in the
// table and follow after its rows.
QWidget *makeLoginSection(const LoginDetails &login, const DetailSectionContext &c, QWidget *parent)
{
    QWidget *w = section(QStringLiteral("loginSection"), parent);
    QVBoxLayout *l = column(w);
    // The one-time code, under the password: its code view, or the secret as stored.
    addDetailsRows(l, kLoginTextFields, login, c, w, [&](const DetailsField<LoginDetails> &row) {
        if (!present(login.totp))
            return;
        // The live code view wins over the stored text. With neither on offer the secret gets no
        // row at all.
        if (c.totp) {
            // The code view is made elsewhere and adopted here, so it is destroyed with this
            // section unless it is given another parent first. setParent() hides a widget, which
            // is why show() has to follow.
            c.totp->setParent(w);
            l->addWidget(c.totp);
            c.totp->show();
        } else if (c.totpAsText) {
            const QString value = *login.totp;
            l->addWidget(makeFieldRow({QStringLiteral("totp"),
                                       (c.l.*row.screens.label)(),
                                       value,
                                       false,
                                       {},
                                       [c, value] { c.copy(value, QStringLiteral("totp")); }},
                                      c.scheme, c.l, w));
        }
    });
    if (login.passwordExpiresAt) {
        l->addSpacing(4);
        l->addWidget(makePasswordExpiryRow(*login.passwordExpiresAt, c, w));
    }
    if (!login.uris.isEmpty()) {
        l->addSpacing(12);
        l->addWidget(makeSectionTitle(c.l.vaultFieldUris(), c.scheme, w));
        l->addSpacing(6);
        for (const QString &uri : login.uris)
            l->addWidget(makeUriRow(uri, c, w));
    }
    return w;
}

// Colour, role and text start out as the values for a distant expiry, and the other two cases
// overwrite all three. The date itself is thus visible only for Later; Soon shows the days left
// and Expired a fixed text.
QWidget *makePasswordExpiryRow(const QDateTime &expiry, const DetailSectionContext &c, QWidget *parent)
{
    const PasswordExpiry state = PasswordExpiry::at(expiry, c.now);
    QColor color = c.scheme.onSurfaceVariant;
    const char *colorRole = ColorRoles::kMuted;
    // The day is taken in local time: an expiry stored as 31 May 23:30 UTC reads as 1 June for a
    // user two hours ahead.
    QString text = LocaleFormat::date(c.l, expiry.toLocalTime().date());
    switch (state.kind) {
    case PasswordExpiry::Kind::Expired:
        color = c.scheme.error;
        colorRole = ColorRoles::kErrorText;
        text = c.l.loginPasswordExpiryExpired();
        break;
    case PasswordExpiry::Kind::Soon:
        color = c.scheme.warning;
        colorRole = ColorRoles::kWarningText;
        text = c.l.loginPasswordExpirySoon(state.days);
        break;
    case PasswordExpiry::Kind::Later: break;
    }
    QWidget *w = section(QStringLiteral("passwordExpiry"), parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(
        iconLabel(state.kind == PasswordExpiry::Kind::Expired ? QStringLiteral("warning") : QStringLiteral("calendar"),
                  color, 16, w));
    QLabel *label = smallLabel(c.l.commonLabelValue(c.l.loginFieldPasswordExpiry(), text), colorRole, w);
    label->setObjectName(QStringLiteral("expiryText"));
    row->addWidget(label, 1);
    return w;
}

// A flagged URI differs in three places that must agree: error colour on the text, a shield at the
// end of the line, and a second line naming the threat. All hang on the one flag read here.
QWidget *makeUriRow(const QString &uri, const DetailSectionContext &c, QWidget *parent)
{
    const bool flagged = c.urlSafety.isUrlFlagged(uri);
    const QString threat = urlThreatLabel(c.l, c.urlSafety.threatTypeFor(uri));
    QWidget *w = section(QStringLiteral("uriRow"), parent);
    QVBoxLayout *l = column(w, 2);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    const UriSchemeInfo info = schemeInfoFor(uri);
    // Site icons need the container. Without it the row shows the scheme's icon, which otherwise
    // serves as the favicon's fallback.
    if (c.container) {
        auto *site = new FaviconWidget(*c.container, uri,
                                       SvgIcon::pixmap(info.icon, c.scheme.primary, 16, w->devicePixelRatioF()), 16, w);
        site->setObjectName(QStringLiteral("uriSiteIcon"));
        line->addWidget(site);
    } else {
        line->addWidget(iconLabel(info.icon, c.scheme.primary, 16, w));
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    if (const QString name = schemeLabel(c.l, info); !name.isEmpty()) {
        QLabel *scheme = smallLabel(name, ColorRoles::kMuted, w);
        scheme->setObjectName(QStringLiteral("uriScheme"));
        texts->addWidget(scheme);
    }
    auto *text = new QLabel(w);
    text->setObjectName(QStringLiteral("uriText"));
    text->setTextFormat(Qt::PlainText);
    QFont f = text->font();
    f.setPixelSize(12);
    text->setFont(f);
    // Cut to 320 pixels with an ellipsis, measured after the font is set because the metrics
    // depend on it. The tooltip, the open button and the copy button use the full URI.
    text->setText(text->fontMetrics().elidedText(uri, Qt::ElideRight, 320));
    text->setToolTip(uri);
    ColorRoles::setRole(text, flagged ? ColorRoles::kErrorText : ColorRoles::kAccent);
    texts->addWidget(text);
    line->addLayout(texts, 1);
    if (flagged) {
        QLabel *shield = iconLabel(QStringLiteral("shield"), c.scheme.error, 16, w);
        shield->setObjectName(QStringLiteral("threatShield"));
        shield->setToolTip(threat);
        line->addWidget(shield);
    }
    if (c.openUri) {
        QToolButton *open = makeIconButton(QStringLiteral("openUri"), QStringLiteral("open-in-new"),
                                           c.scheme.onSurfaceVariant, c.l.vaultUriOpen(), w, 16);
        QObject::connect(open, &QToolButton::clicked, w, [c, uri] { c.openUri(uri); });
        line->addWidget(open);
    } else {
        // Where nothing opens a URI, it can still be copied.
        QToolButton *copy = makeIconButton(QStringLiteral("copy"), QStringLiteral("copy"), c.scheme.onSurfaceVariant,
                                           c.l.commonCopy(), w, 16);
        QObject::connect(copy, &QToolButton::clicked, w, [c, uri] { c.copy(uri, QStringLiteral("uri")); });
        line->addWidget(copy);
    }
    l->addLayout(line);
    if (flagged) {
        auto *threatLine = new QHBoxLayout;
        // The indent of 24 is the 16 pixel icon plus the spacing of 8 above, so the warning starts
        // level with the URI text.
        threatLine->setContentsMargins(24, 0, 0, 0);
        threatLine->setSpacing(4);
        threatLine->addWidget(iconLabel(QStringLiteral("warning"), c.scheme.error, 12, w));
        QLabel *label = smallLabel(threat, ColorRoles::kErrorText, w, 11);
        label->setObjectName(QStringLiteral("threatText"));
        QFont bold = label->font();
        bold.setWeight(QFont::DemiBold);
        label->setFont(bold);
        threatLine->addWidget(label, 1);
        l->addLayout(threatLine);
    }
    return w;
}

// Gives one localised date when both parts can be read as numbers, and otherwise the stored text.
// A missing part becomes an empty string, which toInt() rejects, so a lone month or year also ends
// up as stored text.
QString cardExpiryText(const AppLocalizations &l, const CardDetails &card)
{
    const QString monthText = card.expMonth.value_or(QString()).trimmed();
    const QString yearText = card.expYear.value_or(QString()).trimmed();
    bool monthRead = false;
    bool yearRead = false;
    const int month = monthText.toInt(&monthRead);
    int year = yearText.toInt(&yearRead);
    // Cards print two digits of the year, and people type them so.
    if (yearRead && yearText.size() <= 2)
        year += 2000;
    // Only four-digit years pass. A year of "27" has become 2027 and "2027" is unchanged, but
    // "127" has three characters, gets no century and fails here.
    if (monthRead && yearRead && year >= 1000 && year <= 9999) {
        // The month's range is not checked in this function; an empty result from monthYear()
        // counts as failure and falls through to the stored text.
        if (const QString text = LocaleFormat::monthYear(l, month, year); !text.isEmpty())
            return text;
    }
    // What is not a month and a year shows as it was stored.
    QStringList parts;
    for (const QString &part : {monthText, yearText})
        if (!part.isEmpty())
            parts << part;
    // Month "May" and year "27" give "May / 27", since the trimmed text is used and not the
    // adjusted number. A year alone gives just "27", without the slash.
    return parts.join(QStringLiteral(" / "));
}

QWidget *makeCardSection(const CardDetails &card, const DetailSectionContext &c, QWidget *parent)
{
    QWidget *w = section(QStringLiteral("cardSection"), parent);
    QVBoxLayout *l = column(w);
    // The expiry month and year as one date.
    addDetailsRows(l, kCardFields, card, c, w, [&](const DetailsField<CardDetails> &row) {
        // The month's row stands for both fields, so it also appears when only the year is filled
        // in. Other Own rows add nothing, which keeps the date from showing twice.
        if (row.member == &CardDetails::expMonth && (present(card.expMonth) || present(card.expYear))) {
            l->addWidget(makeFieldRow({QStringLiteral("expiry"), c.l.vaultFieldCardExpiry(), cardExpiryText(c.l, card)},
                                      c.scheme, c.l, w));
        }
    });
    return w;
}

QWidget *makeIdentitySection(const IdentityDetails &id, const DetailSectionContext &c, QWidget *parent)
{
    QWidget *w = section(QStringLiteral("identitySection"), parent);
    // No callback is passed, so a field marked Own in kIdentityFields would not appear on the
    // page.
    addDetailsRows(column(w), kIdentityFields, id, c, w);
    return w;
}

// Blank notes give an empty section rather than a null pointer, so the result can be used without
// a check.
QWidget *makeNoteSection(const std::optional<QString> &notes, const DetailSectionContext &c, QWidget *parent)
{
    QWidget *w = section(QStringLiteral("noteSection"), parent);
    QVBoxLayout *l = column(w);
    if (present(notes)) {
        l->addWidget(makeSectionTitle(c.l.vaultFieldNotes(), c.scheme, w));
        l->addSpacing(8);
        auto *text = new QLabel(*notes, w);
        text->setObjectName(QStringLiteral("notesText"));
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->addWidget(text);
    }
    return w;
}

namespace {

// The public key in a box that can be selected, with its copy button under it.
void addPublicKeyBox(QVBoxLayout *l, const SshKeyDetails &key, const DetailSectionContext &c, QWidget *w)
{
    if (!present(key.publicKey))
        return;
    const QString value = *key.publicKey;
    const QString label = c.l.sshKeyPublic();
    l->addSpacing(12);
    l->addWidget(makeSectionTitle(label, c.scheme, w));
    l->addWidget(keyBox(value, QStringLiteral("publicKey"), false, c.scheme, w));
    auto *copy = new QPushButton(SvgIcon::icon(QStringLiteral("copy"), c.scheme.primary, 16), c.l.commonCopy(), w);
    copy->setObjectName(QStringLiteral("copyPublicKey"));
    copy->setProperty("variant", QStringLiteral("text"));
    QObject::connect(copy, &QPushButton::clicked, w, [c, value, label] { c.copy(value, label); });
    l->addWidget(copy, 0, Qt::AlignRight);
}

// The private key masked until revealed, its reveal and copy buttons beside its title.
void addPrivateKeyBox(QVBoxLayout *l, const SshKeyDetails &key, const DetailSectionContext &c, QWidget *w)
{
    if (!present(key.privateKey))
        return;
    const QString value = *key.privateKey;
    const QString label = c.l.sshKeyPrivate();
    l->addSpacing(12);
    auto *titleLine = new QHBoxLayout;
    titleLine->addWidget(makeSectionTitle(label, c.scheme, w), 1);
    // Icon and tooltip name what a click will do, not the present state: while the key is shown,
    // the button offers to hide it.
    QToolButton *toggle = makeIconButton(
        QStringLiteral("togglePrivateKey"), c.showPrivateKey ? QStringLiteral("eye-off") : QStringLiteral("eye"),
        c.scheme.onSurfaceVariant, c.showPrivateKey ? c.l.vaultHideValue() : c.l.vaultShowValue(), w);
    QObject::connect(toggle, &QToolButton::clicked, w, [c] { c.togglePrivateKey(); });
    QToolButton *copy = makeIconButton(QStringLiteral("copyPrivateKey"), QStringLiteral("copy"),
                                       c.scheme.onSurfaceVariant, c.l.commonCopy(), w);
    // Copies the real key even while the box shows the mask, so copying does not require revealing
    // it first.
    QObject::connect(copy, &QToolButton::clicked, w, [c, value, label] { c.copy(value, label); });
    titleLine->addWidget(toggle);
    titleLine->addWidget(copy);
    l->addLayout(titleLine);
    // While hidden, the label holds only the fixed mask, so neither the key nor its length is in
    // the widget. The box stays unselectable after the key is revealed.
    l->addWidget(keyBox(c.showPrivateKey ? value : kPrivateKeyMask, QStringLiteral("privateKey"), true, c.scheme, w));
}

} // namespace

QWidget *makeSshKeySection(const SshKeyDetails &key, const DetailSectionContext &c, QWidget *parent)
{
    QWidget *w = section(QStringLiteral("sshKeySection"), parent);
    QVBoxLayout *l = column(w);
    // Any Own row other than the public key is drawn as the private key, so a further Own field in
    // kSshKeyFields needs a branch of its own here.
    addDetailsRows(l, kSshKeyFields, key, c, w, [&](const DetailsField<SshKeyDetails> &row) {
        if (row.member == &SshKeyDetails::publicKey)
            addPublicKeyBox(l, key, c, w);
        else
            addPrivateKeyBox(l, key, c, w);
    });
    return w;
}

// Fields are known by their position, since names may be missing or repeated: revealedFields holds
// indexes and toggleField() receives one. The list must therefore keep its order between a toggle
// and the next build, or another field's value would be revealed. An empty list still yields the
// title.
QWidget *makeCustomFieldsSection(const QList<CustomField> &fields, const DetailSectionContext &c, QWidget *parent)
{
    QWidget *w = section(QStringLiteral("customFieldsSection"), parent);
    QVBoxLayout *l = column(w);
    l->addWidget(makeSectionTitle(c.l.customFieldsSection(), c.scheme, w));
    l->addSpacing(8);
    const QString dash = QStringLiteral("\u2014");
    for (int i = 0; i < fields.size(); ++i) {
        const CustomField &field = fields[i];
        const bool hidden = field.type == CustomFieldType::Hidden;
        const bool shown = !hidden || c.revealedFields.contains(i);
        const QString value = field.value.value_or(QString());
        auto *row = new QWidget(w);
        row->setObjectName(QStringLiteral("customField%1").arg(i));
        auto *rl = new QVBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 10);
        rl->setSpacing(2);
        const QString name = field.name.value_or(QString());
        rl->addWidget(smallLabel(name.isEmpty() ? dash : name, ColorRoles::kMuted, row, 11));
        auto *line = new QHBoxLayout;
        if (field.type == CustomFieldType::Boolean) {
            // Only the exact text "true" ticks the box; "True", "1" and a missing value all count
            // as off.
            const bool on = value == QLatin1String("true");
            auto *box = new QCheckBox(on ? c.l.customFieldBooleanTrue() : c.l.customFieldBooleanFalse(), row);
            box->setObjectName(QStringLiteral("value"));
            box->setChecked(on);
            // The box is for display only: this stops the mouse and NoFocus stops the keyboard,
            // while the widget stays enabled and so is not greyed out.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setFocusPolicy(Qt::NoFocus);
            ColorRoles::setRole(box, on ? ColorRoles::kAccent : ColorRoles::kMuted);
            line->addWidget(box, 1);
        } else {
            // A hidden field with no value shows the mask as well, and turns into the dash once
            // revealed.
            auto *text = new QLabel(shown ? (value.isEmpty() ? dash : value) : kHiddenFieldMask, row);
            text->setObjectName(QStringLiteral("value"));
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            // A hidden field's value leaves only by its copy button (see keyBox).
            if (!hidden)
                text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            if (hidden)
                text->setFont(monospaceFont());
            line->addWidget(text, 1);
        }
        if (hidden) {
            QToolButton *reveal = makeIconButton(
                QStringLiteral("reveal"), shown ? QStringLiteral("eye-off") : QStringLiteral("eye"),
                c.scheme.onSurfaceVariant, shown ? c.l.vaultHideValue() : c.l.vaultShowValue(), row);
            // The buttons look the same in every row, so the field's name tells a screen reader
            // which one this belongs to.
            reveal->setAccessibleDescription(field.name.value_or(QString()));
            QObject::connect(reveal, &QToolButton::clicked, row, [c, i] { c.toggleField(i); });
            line->addWidget(reveal);
        }
        // A hidden field can be copied while masked, because the handler holds the real value.
        // Empty fields and check boxes get no copy button.
        if (!value.isEmpty() && field.type != CustomFieldType::Boolean) {
            QToolButton *copy = makeIconButton(QStringLiteral("copy"), QStringLiteral("copy"),
                                               c.scheme.onSurfaceVariant, c.l.commonCopy(), row);
            copy->setAccessibleDescription(field.name.value_or(QString()));
            QObject::connect(copy, &QToolButton::clicked, row, [c, value] { c.copyField(value); });
            line->addWidget(copy);
        }
        rl->addLayout(line);
        l->addWidget(row);
    }
    return w;
}

// The title appears even for an empty list, so a caller that wants no bare heading has to check
// first.
QWidget *makeTagsSection(const QStringList &tags, const DetailSectionContext &c, QWidget *parent)
{
    QWidget *w = section(QStringLiteral("tagsSection"), parent);
    QVBoxLayout *l = column(w);
    l->addWidget(makeSectionTitle(c.l.tagsLabel(), c.scheme, w));
    l->addSpacing(8);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString &tag : tags) {
        auto *chip = new QFrame(w);
        chip->setObjectName(QStringLiteral("tagChip"));
        ColorRoles::setRole(chip, ColorRoles::kChip);
        auto *cl = new QHBoxLayout(chip);
        cl->setContentsMargins(6, 2, 8, 2);
        cl->setSpacing(4);
        cl->addWidget(iconLabel(QStringLiteral("label"), c.scheme.primary, 14, chip));
        QLabel *text = smallLabel(tag, nullptr, chip);
        text->setObjectName(QStringLiteral("tagText"));
        cl->addWidget(text);
        chips->addWidget(chip);
    }
    // Takes up the spare width, so the chips keep their natural size at the left.
    chips->addStretch();
    l->addLayout(chips);
    return w;
}
