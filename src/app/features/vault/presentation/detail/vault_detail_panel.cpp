/*
 * Shows one vault item as a column of widgets that is thrown away and built anew when what it
 * shows changes. render() swaps the content; buildContent() fills it with the header, the copied
 * banner and the sections, which get a context of callbacks leading back to the panel. Copies,
 * reveals, opens, fills and edits wait in ensureReprompt() and then act; favourite, trash, restore
 * and delete go to the vault store directly. The panel can be destroyed or given another item
 * while an operation waits, so those that touch it afterwards check a QPointer first.
 */
#include "features/vault/presentation/detail/vault_detail_panel.h"

#include "core/error_reporter.h"
#include "core/failure_text.h"
#include "core/services/secret_clipboard.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"
#include "features/reprompt/presentation/reprompt_gate.h"
#include "features/totp/presentation/totp_widget.h"
#include "features/vault/domain/vault_logging.h"
#include "features/vault/domain/vault_store.h"
#include "features/vault/presentation/detail/attachment_section.h"
#include "features/vault/presentation/detail/detail_header.h"
#include "features/vault/presentation/detail/detail_sections.h"
#include "features/vault/presentation/detail/url_safety_marks.h"
#include "features/vault/presentation/vault_in_use.h"
#include "platform/clock/clock.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The store in use, kept by the operation that waits on it: a change of mode makes a new one.
std::shared_ptr<VaultStore> storeIn(ProviderContainer &container)
{
    // The container hands out a reference; shared_from_this() turns it into an owner, which works
    // only while a shared_ptr already holds the store.
    return container.read(vaultStoreProvider).shared_from_this();
}

// Reads the container only before the first wait; the store found then is kept through it.
QCoro::Task<> toggleFavoriteIn(ProviderContainer &container, QString id)
{
    const std::shared_ptr<VaultStore> store = storeIn(container);
    co_await store->toggleFavorite(std::move(id));
}

QWidget *copiedBanner(const QString &text, QWidget *parent)
{
    auto *banner = new QFrame(parent);
    banner->setObjectName(QStringLiteral("copiedBanner"));
    Shapes::setShape(banner, Shapes::kSmallBox);
    ColorRoles::setRole(banner, ColorRoles::kSuccessContainer);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 8, 12, 8);
    auto *icon = new QLabel(banner);
    icon->setPixmap(SvgIcon::pixmap(QStringLiteral("check-circle"), AppTheme::scheme().onSuccessContainer, 16,
                                    parent->devicePixelRatioF()));
    auto *label = new QLabel(text, banner);
    label->setObjectName(QStringLiteral("copiedText"));
    AppTheme::setCaptionFont(label);
    row->addWidget(icon);
    row->addWidget(label, 1);
    return banner;
}

// Absent and empty count the same, so an item with an empty note or TOTP gets no notes section and
// no code view.
bool nonEmpty(const std::optional<QString> &v)
{
    return v && !v->isEmpty();
}

} // namespace

VaultDetailPanel::VaultDetailPanel(ProviderContainer &container, QWidget *parent)
    : VaultDetailPanel(container, Features(), parent)
{
}

VaultDetailPanel::VaultDetailPanel(ProviderContainer &container, Features features, QWidget *parent)
    : QWidget(parent), m_container(container), m_features(std::move(features))
{
    setObjectName(QStringLiteral("vaultDetailPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("detailScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);

    // The header names the item's folder and organisation from the vault state.
    m_storeWatch = std::make_unique<VaultStoreWatch>(container, this, [this] {
        // A vault change that leaves the header's names alone causes no rebuild. The comparison is
        // with the context that render() last stored.
        if (m_hasItem && headerContext() != m_renderedContext)
            render();
    });
    connect(&container.read(urlSafetyMarksProvider), &UrlSafetyMarks::changed, this, [this] { render(); });
    bindLocalizations(this, [this](const AppLocalizations &) { render(); });
}

// Defined here because the header only forward-declares the types its unique_ptr members hold, and
// deleting them needs the full types.
VaultDetailPanel::~VaultDetailPanel() = default;

AttachmentSection *VaultDetailPanel::attachmentSection() const
{
    return m_attachments;
}

void VaultDetailPanel::setItem(const VaultItem &item)
{
    // The code view goes too, as it belongs to the login shown before. For the same id it stays,
    // and buildContent() hands it the current secret.
    if (!m_hasItem || item.id != m_item.id) {
        m_revealed.clear();
        m_repromptPassed = false;
        m_repromptItemId.reset();
        m_revealedFields.clear();
        m_showPrivateKey = false;
        delete m_totp;
    }
    // Must be compared before m_item is overwritten below. An equal item is still rendered when
    // the header's folder or organisation text has changed.
    const bool same = m_hasItem && item == m_item;
    m_hasItem = true;
    m_item = item;
    if (!same || headerContext() != m_renderedContext)
        render();
}

// Gives true when the action may go on: at once if the item does not ask or was already proved,
// else after the gate's answer. It gives false when the proof fails, the panel is gone or another
// item has taken its place, so callers need only stop on false.
QCoro::Task<bool> VaultDetailPanel::ensureReprompt()
{
    if (!m_features.reprompt || !m_item.needsReprompt())
        co_return true;
    if (m_repromptPassed && m_repromptItemId == m_item.id)
        co_return true;
    // The panel may be destroyed while the gate waits. The pointer then reads null, and it has to
    // be tested before m_item is touched.
    QPointer<VaultDetailPanel> self(this);
    const QString id = m_item.id;
    auto check = m_container.read(repromptGateProvider).authenticate(this);
    const bool ok = co_await check;
    // A proof given for an item that is no longer shown covers nothing.
    if (!self || m_item.id != id || !ok)
        co_return false;
    m_repromptPassed = true;
    m_repromptItemId = id;
    render();
    co_return true;
}

// The value reaches the clipboard only after the re-prompt. Both parameters are taken by value, so
// they live in the coroutine and survive the wait even if the row that called is gone.
QCoro::Task<> VaultDetailPanel::copy(QString value, QString key)
{
    QPointer<VaultDetailPanel> self(this);
    auto gate = ensureReprompt();
    if (!co_await gate || !self)
        co_return;
    m_container.read(secretClipboardProvider).copy(value);
    m_copiedField = key;
    // Each copy hides the banner 3 s after itself; a later copy does not postpone it.
    m_bannerTimers.push_back(m_container.read(clockProvider).startTimer(std::chrono::milliseconds(kBannerMs), [this] {
        // With copies at 0 s and 2 s the banner goes at 3 s, and the timer that fires at 5 s finds
        // the field already cleared.
        m_copiedField.reset();
        render();
    }));
    render();
}

// The caller reads the present state and passes it as shown, with one action for each direction.
// Hiding takes effect at once; revealing goes through runGuarded(), so nothing changes if the
// re-prompt fails.
void VaultDetailPanel::toggleShown(bool shown, const std::function<void()> &hide, std::function<void()> reveal)
{
    // Hiding never asks.
    if (shown) {
        hide();
        render();
        return;
    }
    runGuarded(reveal);
}

void VaultDetailPanel::toggleVisible(const QString &key)
{
    toggleShown(
        m_revealed.contains(key), [this, key] { m_revealed.remove(key); }, [this, key] { m_revealed.insert(key); });
}

// A custom field is known by its position in the item's list, since its name can be absent.
void VaultDetailPanel::toggleField(int index)
{
    toggleShown(
        m_revealedFields.contains(index), [this, index] { m_revealedFields.remove(index); },
        [this, index] { m_revealedFields.insert(index); });
}

void VaultDetailPanel::togglePrivateKey()
{
    toggleShown(
        m_showPrivateKey, [this] { m_showPrivateKey = false; }, [this] { m_showPrivateKey = true; });
}

// The action runs after the wait, so whatever it reads from the panel is read then and not at the
// click. It is held by value because the coroutine outlives the call that started it. The render()
// afterwards makes the changed state visible.
QCoro::Task<> VaultDetailPanel::guarded(std::function<void()> action)
{
    QPointer<VaultDetailPanel> self(this);
    auto gate = ensureReprompt();
    if (!co_await gate || !self)
        co_return;
    action();
    render();
}

void VaultDetailPanel::runGuarded(std::function<void()> action)
{
    launchReported(guarded(action), QStringLiteral("item detail"));
}

// Unlike copy(), this leaves m_copiedField alone: a copied custom field is announced by a snack
// bar, not by the banner.
QCoro::Task<> VaultDetailPanel::copyField(QString value)
{
    QPointer<VaultDetailPanel> self(this);
    auto gate = ensureReprompt();
    if (!co_await gate || !self)
        co_return;
    m_container.read(secretClipboardProvider).copy(value);
    if (const auto l = AppLocalizations::of(this))
        SnackBar::show(this, l->customFieldCopied(), false, 2000);
}

QCoro::Task<> VaultDetailPanel::trashAction(bool restore)
{
    QPointer<VaultDetailPanel> self(this);
    // Taken before the wait, so the change goes to the item that was shown at the click.
    const QString id = m_item.id;
    try {
        // The store is looked up inside the try, so a failure to get it is told in the same way as
        // a failed change.
        const std::shared_ptr<VaultStore> store = storeIn(m_container);
        auto task = restore ? store->restore(id) : store->moveToTrash(id);
        co_await task;
    } catch (...) {
        // The vault state stays as it was: the item stays where it is, and the person reads why.
        if (self)
            self->tellFailure(restore ? "restore" : "move to trash", std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    if (const auto l = AppLocalizations::of(this))
        SnackBar::show(this, restore ? l->trashRestoredSnack() : l->trashMovedSnack());
}

// The change is named in fixed English for the log, while the snack bar takes its sentence from
// the catalogue. Without a catalogue only the log entry remains.
void VaultDetailPanel::tellFailure(const char *change, std::exception_ptr failure)
{
    qCWarning(lcVaultDetail).noquote() << change << "failed:" << displayTextOf(failure);
    if (const auto l = AppLocalizations::of(this))
        SnackBar::show(this, failureText(*l, failure), isFailure(failure));
}

void VaultDetailPanel::confirmPermanentDelete()
{
    const auto l = AppLocalizations::of(this);
    if (!l)
        return;
    // The question names this item, and the panel may show another one when the answer comes. The
    // id kept here makes the deletion hit the item that was asked about.
    const QString id = m_item.id;
    QPointer<VaultDetailPanel> self(this);
    // Both questions end in permanentDelete(); they differ in wording, because without a trash
    // this is the plain delete and not the step after it.
    if (!m_features.trash) {
        SmallDialogs::confirm(this, l->vaultDeleteItemTitle(), m_item.name, l->commonCancel(), l->commonDelete(), true,
                              [self, id] {
                                  if (self)
                                      launchReported(self->permanentDelete(id), QStringLiteral("delete"));
                              });
        return;
    }
    SmallDialogs::confirm(this, l->trashDeleteForever(), l->trashDeleteForeverConfirm(m_item.name), l->commonCancel(),
                          l->trashDeleteForever(), true, [self, id] {
                              if (self)
                                  launchReported(self->permanentDelete(id), QStringLiteral("delete forever"));
                          });
}

// Success is told by deleted() alone, with no snack bar. The panel does not clear its item, so
// taking it off the screen is up to the receiver of the signal.
QCoro::Task<> VaultDetailPanel::permanentDelete(QString id)
{
    QPointer<VaultDetailPanel> self(this);
    try {
        const std::shared_ptr<VaultStore> store = storeIn(m_container);
        auto task = store->deleteForever(id);
        co_await task;
    } catch (...) {
        if (self)
            self->tellFailure("delete forever", std::current_exception());
        co_return;
    }
    if (self)
        Q_EMIT self->deleted();
}

// Does nothing until there is both an item and a catalogue, so it may be called early: setItem()
// and the localization binding each call it again. The code view and the attachment section
// outlive the content around them, so they are taken out before the old content is deleted and
// placed again by the new one.
void VaultDetailPanel::render()
{
    if (!m_hasItem || !AppLocalizations::of(this))
        return;
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // As a child of the old content the code view would be deleted along with it.
    if (m_totp)
        m_totp->setParent(nullptr);
    if (m_attachments)
        m_attachments->setParent(this);
    // The old content may hold the button whose click led here: it goes once the click is done.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // Stored on each rebuild, as setItem() and the store watch compare against it to decide
    // whether the header is out of date.
    m_renderedContext = headerContext();
    m_content = buildContent();
    m_scroll->setWidget(m_content);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // Still without a parent means the new content did not take it, for instance because the login
    // has lost its TOTP. No widget owns it then, so it is deleted here.
    if (m_totp && !m_totp->parentWidget())
        delete m_totp;
}

// Collects what the header needs beyond the item itself. While the vault is not loaded, or when
// the folder is not found, the folder name keeps its default.
DetailHeader::Context VaultDetailPanel::headerContext() const
{
    DetailHeader::Context context;
    const auto l = AppLocalizations::of(this);
    // The vault's folders and collections, whatever the page's filter.
    const VaultPageView view = m_container.read(vaultStoreProvider).listing(VaultFilter());
    if (view.isLoaded() && m_item.folderId) {
        for (const VaultFolder &f : view.contents.folders) {
            if (f.id == *m_item.folderId)
                context.folderName = f.name;
        }
    }
    context.offersFill = m_features.fill;
    context.offersTrash = m_features.trash;
    if (m_item.organizationId) {
        // The general badge text stands until a name is found. The first collection of the same
        // organisation then replaces it: with "Dev" before "Ops", the label is "Dev".
        context.orgLabel = l ? l->vaultOrganizationBadge() : QString();
        if (view.isLoaded()) {
            for (const VaultCollection &c : view.contents.collections) {
                if (c.organizationId == *m_item.organizationId) {
                    context.orgLabel = c.name;
                    break;
                }
            }
        }
    }
    return context;
}

// Needs an item and a catalogue, which render() has checked; the catalogue is used here without a
// test. The widget is made without a parent and becomes the scroll area's when render() sets it.
QWidget *VaultDetailPanel::buildContent()
{
    const auto l = AppLocalizations::of(this);
    const ColorScheme s = AppTheme::scheme();
    const VaultItem &item = m_item;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("detailContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(buildHeader(*l, s, content));
    if (m_copiedField)
        column->addWidget(copiedBanner(l->vaultCopied(), content));

    // An existing view is reused and only given the secret. A new one starts without a parent and
    // depends on the login section to place it, or render() deletes it.
    if (m_features.totpCode && item.type == CipherType::Login && item.login && nonEmpty(item.login->totp)) {
        if (m_totp)
            m_totp->setTotp(*item.login->totp);
        else
            m_totp = new TotpWidget(m_container, *item.login->totp);
    }
    // The values are given by position and must follow the order of the struct's members. The
    // context lives only for this call, so a section has to copy the callbacks it uses later. The
    // revealed sets are copies as well: a change shows only after the next render().
    DetailSectionContext c{*l,
                           s,
                           m_container.read(clockProvider).now().toLocalTime(),
                           m_revealed,
                           m_revealedFields,
                           m_showPrivateKey,
                           m_container.read(urlSafetyMarksProvider),
                           m_totp};
    bindSectionActions(c);
    addSections(column, c, content);
    column->addStretch();
    return content;
}

DetailHeader *VaultDetailPanel::buildHeader(const AppLocalizations &l, const ColorScheme &s, QWidget *content)
{
    auto *header = new DetailHeader(m_container, m_item, headerContext(), l, s, content);
    const auto launch = [this](QCoro::Task<> task) { launchReported(std::move(task), QStringLiteral("item detail")); };
    connect(header, &DetailHeader::openUrlClicked, this, [this] {
        // The addresses are looked at after the re-prompt. With none left, nothing is launched.
        runGuarded([this] {
            if (m_item.login && !m_item.login->uris.isEmpty())
                Q_EMIT launchRequested(m_item.login->uris.first(), m_item);
        });
    });
    connect(header, &DetailHeader::quickFillClicked, this,
            [this] { runGuarded([this] { Q_EMIT quickFillRequested(m_item); }); });
    connect(header, &DetailHeader::favoriteClicked, this, [this] {
        // The task gets the container and the id but not the panel, so it does not depend on the
        // panel once started.
        const QString id = m_item.id;
        launchReported(toggleFavoriteIn(m_container, id), QStringLiteral("favourite"));
    });
    connect(header, &DetailHeader::moveToTrashClicked, this, [this, launch] { launch(trashAction(false)); });
    connect(header, &DetailHeader::editClicked, this, [this] { runGuarded([this] { Q_EMIT editRequested(m_item); }); });
    connect(header, &DetailHeader::restoreClicked, this, [this, launch] { launch(trashAction(true)); });
    connect(header, &DetailHeader::deleteForeverClicked, this, &VaultDetailPanel::confirmPermanentDelete);
    return header;
}

void VaultDetailPanel::bindSectionActions(DetailSectionContext &c)
{
    const auto launch = [this](QCoro::Task<> task) { launchReported(std::move(task), QStringLiteral("item detail")); };
    c.copy = [this, launch](QString value, QString key) { launch(copy(value, key)); };
    c.toggleVisible = [this](QString key) { toggleVisible(key); };
    c.togglePrivateKey = [this] { togglePrivateKey(); };
    c.toggleField = [this](int i) { toggleField(i); };
    c.copyField = [this, launch](QString value) { launch(copyField(value)); };
    // Left empty when the panel offers no fill, so a section must test it before calling.
    if (m_features.fill)
        c.openUri = [this](QString uri) { runGuarded([this, uri] { Q_EMIT launchRequested(uri, m_item); }); };
    // The opposite of the code view's condition, so a login's secret shows either as a code or as
    // stored text.
    c.totpAsText = !m_features.totpCode;
    c.mask = m_features.mask;
    c.container = &m_container;
}

void VaultDetailPanel::addSections(QVBoxLayout *column, const DetailSectionContext &c, QWidget *content)
{
    const VaultItem &item = m_item;
    // The details of each kind are optional, and an item without them gets no section of its kind.
    switch (item.type) {
    case CipherType::Login:
        if (item.login)
            column->addWidget(makeLoginSection(*item.login, c, content));
        break;
    case CipherType::Card:
        if (item.card)
            column->addWidget(makeCardSection(*item.card, c, content));
        break;
    case CipherType::Identity:
        if (item.identity)
            column->addWidget(makeIdentitySection(*item.identity, c, content));
        break;
    case CipherType::SshKey:
        if (item.sshKey)
            column->addWidget(makeSshKeySection(*item.sshKey, c, content));
        break;
    case CipherType::SecureNote: column->addWidget(makeNoteSection(item.notes, c, content)); break;
    }
    // A secure note has its text as its main section already; adding it here would show it twice.
    if (item.type != CipherType::SecureNote && nonEmpty(item.notes)) {
        auto *notes = makeNoteSection(item.notes, c, content);
        notes->setObjectName(QStringLiteral("notesSection"));
        column->addWidget(notes);
    }
    if (!item.tags.isEmpty())
        column->addWidget(makeTagsSection(item.tags, c, content));
    if (!item.fields.isEmpty())
        column->addWidget(makeCustomFieldsSection(item.fields, c, content));
    if (m_features.attachments) {
        // Shown under the panel, which holds the catalogue, before it moves into the new content.
        if (!m_attachments)
            m_attachments = new AttachmentSection(m_container, this);
        m_attachments->setItem(item);
        // Qt hides a widget when its parent changes, which is why show() has to follow once it is
        // in the column.
        m_attachments->setParent(content);
        column->addWidget(m_attachments);
        m_attachments->show();
    }
}
