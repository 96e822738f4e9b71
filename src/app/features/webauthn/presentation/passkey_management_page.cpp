/*
 * Shows the account's passkeys as cards, with a delete button on each and, where the platform
 * supports passkeys, a button to add one. The page draws from passkeyListProvider: each change of
 * that state calls render(), which rebuilds the cards. Adding and deleting are coroutines that ask
 * the user, call the notifier, and report the outcome in a snack bar; the notifier's own reload
 * updates the list. Texts come from the localization binding, and nothing is drawn until it has
 * set m_l.
 */
#include "features/webauthn/presentation/passkey_management_page.h"

#include "core/error_reporter.h"
#include "core/l10n/locale_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/awaited_dialog.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/page_state_frame.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "features/webauthn/domain/passkey_list_notifier.h"
#include "l10n/app_localizations.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *passkeyLabel(const QString &text, const char *name)
{
    auto *label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    // A passkey's name is free text; without this QLabel would guess the format and could render
    // markup found in it.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QFont passkeyScaledFont(const QFont &base, double factor, bool italic = false)
{
    QFont font = base;
    // The base font must be sized in points: 10 pt with a factor of 0.9 gives 9 pt, but
    // pointSizeF() is -1 for a font sized in pixels.
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setItalic(italic);
    return font;
}

// The add dialog: a name for the new passkey. Accepted with "Create", whatever the field holds.
QDialog *passkeyNameDialog(QWidget *parent, const AppLocalizations &l, QLineEdit **field)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("passkeyAddDialog"));
    dialog->setWindowTitle(l.passkeyAddNew());
    // The dialog deletes itself once closed and takes the line edit with it, so the pointer handed
    // back through `field` must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *title = passkeyLabel(l.passkeyAddNew(), "passkeyAddTitle");
    title->setFont(AppTheme::titleFont());
    column->addWidget(title);
    auto *label = passkeyLabel(l.passkeyNameLabel(), "passkeyNameLabel");
    *field = new QLineEdit(dialog);
    (*field)->setObjectName(QStringLiteral("passkeyNameField"));
    (*field)->setAccessibleName(l.passkeyNameLabel());
    label->setBuddy(*field);
    column->addWidget(label);
    column->addWidget(*field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(l.passkeyCancel(), dialog);
    cancel->setObjectName(QStringLiteral("passkeyCancelButton"));
    cancel->setAccessibleName(l.passkeyCancel());
    cancel->setProperty(AppTheme::kVariantProperty, "text");
    // Push buttons in a dialog are auto-default, so Cancel would take over the Enter key whenever
    // it had the focus; turned off, Enter stays with Create.
    cancel->setAutoDefault(false);
    auto *create = new QPushButton(l.passkeyConfirm(), dialog);
    create->setObjectName(QStringLiteral("passkeyCreateButton"));
    create->setAccessibleName(l.passkeyConfirm());
    create->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(create, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setMinimumWidth(360);
    (*field)->setFocus();
    return dialog;
}

} // namespace

PasskeyManagementPage::PasskeyManagementPage(QWidget *host, ProviderContainer &container)
    : AppBarPage(host, QStringLiteral("passkeyManagementPage")), m_container(container)
{
    // Decides below between the add button and the banner; the list itself is shown in both cases,
    // so existing passkeys can still be seen and deleted.
    m_supported = container.read(webAuthnServiceProvider).isPlatformSupported();

    auto *listHost = new QWidget;
    listHost->setObjectName(QStringLiteral("passkeyList"));
    // render() empties and refills this layout, while the frame around it handles the loading,
    // error and empty states.
    m_listArea = new QVBoxLayout(listHost);
    m_listArea->setContentsMargins(0, 0, 0, 0);
    m_listArea->setSpacing(10);
    m_frame = new PageStateFrame(listHost, {.maxWidth = 460, .margins = QMargins(16, 16, 16, 32), .spacing = 16},
                                 {.loading = QStringLiteral("passkeyListLoading"),
                                  .error = QStringLiteral("passkeyLoadError"),
                                  .retry = QStringLiteral("passkeyRetryButton"),
                                  .empty = QStringLiteral("passkeyEmpty")});
    connect(m_frame, &PageStateFrame::retryRequested, this, [this] {
        launchReported(m_container.read(passkeyListProvider.notifier).refresh(), QStringLiteral("passkey list"));
    });
    const ColorScheme s = AppTheme::scheme();
    if (m_supported) {
        auto *add = new QPushButton;
        add->setObjectName(QStringLiteral("passkeyAddButton"));
        add->setIcon(SvgIcon::icon(QStringLiteral("fingerprint"), s.onPrimary, 20));
        connect(add, &QPushButton::clicked, this,
                [this] { launchReported(addPasskey(), QStringLiteral("passkey registration")); });
        m_frame->addHeader(add);
        // Only one of m_addButton and m_unsupportedBanner is set here, and the localization
        // binding below skips the other.
        m_addButton = add;
    } else {
        auto *banner = new QFrame;
        banner->setObjectName(QStringLiteral("passkeyUnsupportedBanner"));
        ColorRoles::setRole(banner, ColorRoles::kCard);
        auto *row = new QHBoxLayout(banner);
        auto *icon = new QLabel;
        icon->setPixmap(SvgIcon::pixmap(QStringLiteral("info"), s.onSurfaceVariant, 22, devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        // The text is empty for now: the localization binding finds this label by its object name,
        // so the two names must stay the same.
        row->addWidget(passkeyLabel(QString(), "passkeyUnsupportedText"), 1);
        m_frame->addHeader(banner);
        m_unsupportedBanner = banner;
    }
    setBody(m_frame);

    // A change that arrives before the binding below has run finds m_l null, and render() returns
    // without drawing.
    m_listWatch = container.listen(passkeyListProvider, [this](const auto &) { render(); });
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_l = &l;
        bar()->setTexts(l.passkeyManagementTitle(), l.commonBack());
        if (auto *add = qobject_cast<QPushButton *>(m_addButton)) {
            add->setText(l.passkeyAddNew());
            add->setAccessibleName(l.passkeyAddNew());
        }
        if (m_unsupportedBanner)
            m_unsupportedBanner->findChild<QLabel *>(QStringLiteral("passkeyUnsupportedText"))
                ->setText(l.passkeyUnsupportedPlatform());
        m_frame->setEmptyText(l.passkeyEmpty());
        m_frame->setRetryText(l.passkeyRetry());
        // The cards take their texts when they are built, so they have to be rebuilt for new texts
        // to show.
        render();
    });
}

PasskeyManagementPage *PasskeyManagementPage::open(QWidget *host, ProviderContainer &container)
{
    auto *page = new PasskeyManagementPage(host, container);
    // Qualified because the static open() of this class hides the base class's member of the same
    // name.
    page->OverlayPage::open();
    return page;
}

void PasskeyManagementPage::render()
{
    if (!m_l)
        return;
    const AppLocalizations &l = *m_l;
    // The error text is the same whatever the exception was. The last callback returns whether
    // there is anything to show: false for an empty list, which leaves the frame to show its empty
    // text.
    m_frame->render(
        m_container.read(passkeyListProvider), [&l](std::exception_ptr) { return l.passkeyLoadError(); },
        [this, &l](const QList<PasskeyCredential> &credentials) {
            // Later, not now: a card's own delete button may be what led here.
            while (QLayoutItem *item = m_listArea->takeAt(0)) {
                if (QWidget *widget = item->widget()) {
                    // Until the deferred deletion runs, the old card is still a child of the
                    // list's widget; hiding it keeps it from showing among the new cards.
                    widget->hide();
                    widget->deleteLater();
                }
                // takeAt hands the layout item to the caller, and deleting the item does not
                // delete the card it held, so each is disposed of separately.
                delete item;
            }
            for (const PasskeyCredential &credential : credentials)
                m_listArea->addWidget(passkeyCard(credential, l));
            return !credentials.isEmpty();
        });
}

QWidget *PasskeyManagementPage::passkeyCard(const PasskeyCredential &credential, const AppLocalizations &l)
{
    const ColorScheme s = AppTheme::scheme();
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("passkeyCard"));
    card->setProperty("credentialId", credential.id);
    ColorRoles::setRole(card, ColorRoles::kCard);
    auto *row = new QHBoxLayout(card);
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral("key"), s.primary, 24, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = passkeyLabel(credential.name, "passkeyName");
    name->setFont(AppTheme::titleFont());
    texts->addWidget(name);
    // The day is that of the user's time zone: a passkey created at 23:30 UTC shows the next day's
    // date at UTC+2.
    auto *created = passkeyLabel(
        l.commonLabelValue(l.passkeyCreatedAt(), LocaleFormat::date(l, credential.createdAt.toLocalTime().date())),
        "passkeyCreated");
    created->setFont(passkeyScaledFont(font(), 0.9));
    ColorRoles::setRole(created, ColorRoles::kMuted);
    texts->addWidget(created);
    // The row is left out altogether when the server gave no last use.
    if (credential.lastUsedAt) {
        auto *used = passkeyLabel(
            l.commonLabelValue(l.passkeyLastUsed(), LocaleFormat::date(l, credential.lastUsedAt->toLocalTime().date())),
            "passkeyLastUsed");
        used->setFont(passkeyScaledFont(font(), 0.9));
        ColorRoles::setRole(used, ColorRoles::kMuted);
        texts->addWidget(used);
    }
    if (credential.backupState) {
        auto *synced = passkeyLabel(l.passkeySynced(), "passkeySynced");
        synced->setFont(passkeyScaledFont(font(), 0.8, true));
        ColorRoles::setRole(synced, ColorRoles::kMuted);
        texts->addWidget(synced);
    }
    // The stretch gives the texts all the spare width, which keeps the delete button at the far
    // edge of the card.
    row->addLayout(texts, 1);

    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("passkeyDeleteButton"));
    remove->setIcon(SvgIcon::icon(QStringLiteral("trash"), s.error, 20));
    remove->setIconSize(QSize(20, 20));
    remove->setAutoRaise(true);
    remove->setToolTip(l.commonDelete());
    // The button shows only an icon, so this is what a screen reader says; the passkey's name
    // tells one card's button from another's.
    remove->setAccessibleName(l.commonLabelValue(l.commonDelete(), credential.name));
    // The lambda holds its own copy, since the reference points into list state that may be
    // replaced before the click.
    connect(remove, &QToolButton::clicked, this,
            [this, credential] { launchReported(deletePasskey(credential), QStringLiteral("passkey deletion")); });
    row->addWidget(remove, 0, Qt::AlignVCenter);
    return card;
}

QCoro::Task<> PasskeyManagementPage::addPasskey()
{
    if (!m_l)
        co_return;
    // Becomes null when the page is deleted, so it is tested after each wait before any member is
    // touched.
    QPointer<PasskeyManagementPage> self(this);
    QLineEdit *field = nullptr;
    QDialog *dialog = passkeyNameDialog(this, *m_l, &field);
    // Taken when "Create" closes the dialog: the dialog and its field are gone by the time the
    // wait below ends.
    auto typed = std::make_shared<QString>();
    // Trimming turns "  Laptop " into "Laptop", and a field of blanks into an empty name.
    connect(dialog, &QDialog::accepted, dialog, [field, typed] { *typed = field->text().trimmed(); });
    const int result = co_await awaitDialog(dialog);
    if (!self || result != QDialog::Accepted)
        co_return;
    const QString name = *typed;
    // Create with an empty name ends here quietly: no ceremony starts and no message appears.
    if (name.isEmpty())
        co_return;
    PasskeyListNotifier &notifier = m_container.read(passkeyListProvider.notifier);
    const PasskeyRegistrationResult outcome = co_await notifier.registerNew(name);
    if (!self || !m_l)
        co_return;
    // Registered means that the ceremony itself succeeded; if only the reload after it fails, the
    // success message still appears and the list shows its load error. A prompt the user cancelled
    // arrives as Failed and gets the general error text.
    if (outcome == PasskeyRegistrationResult::Registered)
        SnackBar::show(this, m_l->passkeyRegisteredSuccess());
    else if (outcome == PasskeyRegistrationResult::PinBlocked)
        SnackBar::show(this, m_l->passkeyPinBlocked(), true);
    else
        SnackBar::show(this, m_l->passkeyRegisteredError(), true);
}

// Taken by value because the coroutine outlives the click: the reload rebuilds the cards, and the
// one that was clicked goes with them.
QCoro::Task<> PasskeyManagementPage::deletePasskey(PasskeyCredential credential)
{
    if (!m_l)
        co_return;
    QPointer<PasskeyManagementPage> self(this);
    QCoro::Task<bool> asking = confirmDestructive(this, m_l->passkeyDeleteTitle(),
                                                  m_l->passkeyDeleteMessage(credential.name), m_l->commonDelete(),
                                                  QStringLiteral("passkeyDeleteDialog"));
    const bool yes = co_await asking;
    // The page may have closed while the question was open, so even a yes deletes nothing once the
    // page is gone.
    if (!yes || !self)
        co_return;
    PasskeyListNotifier &notifier = m_container.read(passkeyListProvider.notifier);
    const bool removed = co_await notifier.remove(credential.id);
    if (!self || !m_l)
        co_return;
    // Only a failure gets a message; a successful deletion shows through the list that remove()
    // reloads.
    if (!removed)
        SnackBar::show(this, m_l->passkeyDeleteError(), true);
}
