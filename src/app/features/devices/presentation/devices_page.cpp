/*
 * Shows the devices held by the devices notifier as cards and sends the user's actions back to
 * that notifier. A state change or the localization callback runs render(), which throws away the
 * old cards and builds new ones from the current state. Card buttons start tasks: revoking and
 * wiping first ask for confirmation, cancelling a wipe does not, and all three end in
 * runCardAction, which reports the end in a snack bar. Because cards are rebuilt and the page can
 * close during a wait, the tasks carry their own copies and look for the page and the device's
 * card again afterwards.
 */
#include "features/devices/presentation/devices_page.h"

#include "core/error_reporter.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/l10n/locale_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/badge.h"
#include "core/widgets/confirm_dialog.h"
#include "core/widgets/first_frame.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/page_app_bar.h"
#include "core/widgets/page_state_frame.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "core/theme/shapes.h"
#include "features/devices/domain/devices_notifier.h"
#include "features/devices/presentation/device_kind_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Groups the types by form: phones, desktops, browsers with the web vault, and extensions.
// Unknown, or a value outside the list, gets the general devices icon.
QString iconOf(DeviceType type)
{
    switch (type) {
    case DeviceType::IOS:
    case DeviceType::Android: return QStringLiteral("phone");
    case DeviceType::MacOsDesktop:
    case DeviceType::WindowsDesktop:
    case DeviceType::LinuxDesktop: return QStringLiteral("computer");
    case DeviceType::ChromeBrowser:
    case DeviceType::FirefoxBrowser:
    case DeviceType::EdgeBrowser:
    case DeviceType::OperaBrowser:
    case DeviceType::Ie:
    case DeviceType::WebVault: return QStringLiteral("globe");
    case DeviceType::ChromeExtension:
    case DeviceType::FirefoxExtension:
    case DeviceType::EdgeExtension: return QStringLiteral("puzzle");
    case DeviceType::Unknown: break;
    }
    return QStringLiteral("devices");
}

// Device names and addresses are data, so the format is fixed to plain text: a name such as
// "<b>pc</b>" appears with its tags instead of being read as rich text, which QLabel's automatic
// detection could do.
QLabel *plainLabel(const QString &text, const char *name = nullptr)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A small outlined chip: an icon and a text, in the secondary text colour unless given another
// text colour role.
QWidget *infoChip(QWidget *context, const QString &icon, const QString &text, const char *name,
                  const char *colorRole = ColorRoles::kMuted)
{
    const QColor tint = ColorRoles::textColor(AppTheme::scheme(), colorRole);
    auto *chip = new QFrame;
    chip->setObjectName(QString::fromLatin1(name));
    ColorRoles::setRole(chip, ColorRoles::kChip);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    auto *glyph = new QLabel;
    // The chip has no parent yet, so the pixel ratio comes from the context widget; a pixmap made
    // for another ratio could look blurred on a scaled screen.
    glyph->setPixmap(SvgIcon::pixmap(icon, tint, 14, context->devicePixelRatioF()));
    auto *label = plainLabel(text, "chipText");
    // Takes back the wrapping that plainLabel turns on, so a chip stays on one line and the flow
    // layout moves it as a whole.
    label->setWordWrap(false);
    ColorRoles::setRole(label, colorRole);
    row->addWidget(glyph);
    row->addWidget(label);
    return chip;
}

// The variant property selects the button's style, while the icon is drawn in a colour of its own;
// the caller has to pass one that suits the variant, as onError for "danger".
QPushButton *actionButton(const QString &text, const QString &icon, const char *variant, const char *name,
                          const QColor &iconColor)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(text);
    button->setProperty(AppTheme::kVariantProperty, variant);
    button->setIcon(SvgIcon::icon(icon, iconColor));
    return button;
}

} // namespace

DevicesPage::DevicesPage(QWidget *host, ProviderContainer &container)
    : AppBarPage(host, QStringLiteral("devicesPage")), m_container(container)
{
    m_refresh = bar()->addAction(QStringLiteral("refresh"), QStringLiteral("refresh"));

    auto *top = new QWidget;
    m_top = new QVBoxLayout(top);
    m_top->setContentsMargins(0, 0, 0, 0);
    m_top->setSpacing(12);
    auto *cards = new QWidget;
    m_column = new QVBoxLayout(cards);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_frame = new PageStateFrame(cards, {.maxWidth = 640, .margins = QMargins(24, 32, 24, 32), .spacing = 12},
                                 {.empty = QStringLiteral("devicesEmpty")});
    m_frame->addHeader(top);
    m_frame->setEmptyIcon(QStringLiteral("devices"), 64);
    setBody(m_frame);

    connect(m_refresh, &QToolButton::clicked, this, &DevicesPage::refresh);
    // Subscribed before the first refresh is scheduled, so the changes that refresh makes to the
    // state reach render(). Until the localization callback has set m_l, such a call returns at
    // once.
    m_watch = m_container.listen(devicesNotifierProvider, [this](const DevicesState &) { render(); });
    bindLocalizations(this, [this](const AppLocalizations &l) {
        m_l = &l;
        bar()->setTexts(l.devicesPageTitle(), l.commonBack());
        PageAppBar::setActionText(m_refresh, l.devicesRefresh());
        m_frame->setEmptyText(l.devicesEmpty());
        render();
    });
    // The page can be closed before the next frame comes, so the callback checks a guarded pointer
    // instead of relying on this.
    QPointer<DevicesPage> self(this);
    callAfterNextFrame(this, [self] {
        if (self)
            self->refresh();
    });
}

void DevicesPage::refresh()
{
    // Set before the refresh is launched: a task starts running at once, and a state change it
    // makes right away calls render(), which must already see that a refresh has started.
    m_refreshStarted = true;
    launchReported(m_container.read(devicesNotifierProvider.notifier).refresh(), QStringLiteral("devices refresh"));
}

bool DevicesPage::showsDevice(const QString &id) const
{
    // Searches the widgets themselves, by the object name and the property that deviceCard() sets,
    // so the answer follows the last cards built and not the notifier's list. Changing either name
    // there without changing it here would silence the reports of card actions and stop confirmed
    // ones.
    const QList<QWidget *> cards = findChildren<QWidget *>(QStringLiteral("deviceCard"));
    return std::any_of(cards.cbegin(), cards.cend(),
                       [&id](const QWidget *card) { return card->property("deviceId").toString() == id; });
}

DevicesPage *DevicesPage::open(QWidget *host, ProviderContainer &container)
{
    return openOver<DevicesPage>(host, container);
}

// Rebuilds the header and the cards from scratch instead of comparing them with the new state, so
// nothing may keep a pointer to a card across a call.
void DevicesPage::render()
{
    if (!m_l)
        return;
    const AppLocalizations &l = *m_l;
    // A copy of its own, so the list walked below stays the same even if the notifier's state
    // changes.
    const DevicesState state = m_container.read(devicesNotifierProvider);
    m_refresh->setEnabled(!state.isLoading);
    // The spinner is only for a page with nothing to show: three known devices stay visible during
    // a refresh, while an empty list shows it before the first refresh and during any later one.
    // An empty list after a finished refresh goes on to the empty text or the error.
    if ((state.isLoading || !m_refreshStarted) && state.devices.isEmpty()) {
        m_frame->showLoading();
        return;
    }
    for (QVBoxLayout *column : {m_top, m_column}) {
        // takeAt(0) hands over the first item until the layout is empty and it gives null. A
        // layout item does not own its widget, so both are deleted; deleting the item alone would
        // leave the old card on the page.
        while (QLayoutItem *item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    const ColorScheme scheme = AppTheme::scheme();

    auto *intro = new QFrame;
    intro->setObjectName(QStringLiteral("devicesIntro"));
    ColorRoles::setRole(intro, ColorRoles::kCard);
    auto *introRow = new QHBoxLayout(intro);
    auto *shield = new QLabel;
    shield->setPixmap(SvgIcon::pixmap(QStringLiteral("shield"), scheme.primary, 28, devicePixelRatioF()));
    introRow->addWidget(shield, 0, Qt::AlignTop);
    introRow->addWidget(plainLabel(l.devicesIntro()), 1);
    m_top->addWidget(intro);

    // A failed refresh leaves the list it had: the failure shows above it.
    if (state.error) {
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("devicesErrorCard"));
        Shapes::setShape(card, Shapes::kBox);
        ColorRoles::setRole(card, ColorRoles::kErrorContainer);
        auto *row = new QHBoxLayout(card);
        auto *text = plainLabel(l.devicesError(failureText(l, state.error)), "devicesErrorText");
        row->addWidget(text);
        m_top->addWidget(card);
    }

    for (const DeviceInfo &device : state.devices)
        m_column->addWidget(deviceCard(device, l));
    // The empty text would claim that the account has no devices, which a failed refresh cannot
    // tell; with an error and no devices, the content view is shown with the error card above it.
    if (state.devices.isEmpty() && !state.error)
        m_frame->showEmpty();
    else
        m_frame->showContent();
}

// Builds one card with avatar, name, kind, chips and the actions its state allows. The card has no
// parent at first; render() hands it to the column, whose host widget then owns it.
QWidget *DevicesPage::deviceCard(const DeviceInfo &device, const AppLocalizations &l)
{
    const ColorScheme scheme = AppTheme::scheme();
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("deviceCard"));
    card->setProperty("deviceId", device.id);
    ColorRoles::setRole(card, ColorRoles::kCard);
    auto *row = new QHBoxLayout(card);
    row->setSpacing(12);

    auto *avatar = new QLabel;
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    Shapes::setShape(avatar, Shapes::kAvatar);
    ColorRoles::setRole(avatar, ColorRoles::kPrimaryContainer);
    avatar->setPixmap(SvgIcon::pixmap(iconOf(device.type), scheme.onPrimaryContainer, 24, devicePixelRatioF()));
    row->addWidget(avatar, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    auto *name = plainLabel(deviceNameText(device, l), "deviceName");
    name->setFont(AppTheme::titleFont());
    // The name takes the row's width before it wraps: beside a stretch, a wrapping label was
    // given only the narrow width of its own size hint.
    titleRow->addWidget(name, 1);
    if (device.isCurrent) {
        auto *badge = new Badge(l.devicesCurrentDevice(), ColorRoles::kAccent);
        badge->setObjectName(QStringLiteral("currentBadge"));
        titleRow->addWidget(badge, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);
    auto *kind = plainLabel(deviceKindText(device.type, l), "deviceKind");
    ColorRoles::setRole(kind, ColorRoles::kMuted);
    column->addWidget(kind);

    // Each chip as wide as its text; they wrap where a language's dates run long.
    auto *chipHost = new QWidget;
    auto *chips = new FlowLayout(chipHost, 6);
    chips->addWidget(infoChip(this, QStringLiteral("clock"),
                              l.devicesLastSeen(LocaleFormat::dateTime(l, device.lastSeenAt)), "lastSeenChip"));
    // The address is optional and its chip is left out when there is none, whereas the last-seen
    // chip is always there.
    if (device.lastIpAddress)
        chips->addWidget(infoChip(this, QStringLiteral("lan"), *device.lastIpAddress, "addressChip"));
    if (device.isWipePending())
        chips->addWidget(infoChip(this, QStringLiteral("trash-sweep"),
                                  l.devicesWipePending(LocaleFormat::dateTime(l, *device.wipeRequestedAt)),
                                  "wipePendingChip", ColorRoles::kErrorText));
    column->addWidget(chipHost);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // The state of the device decides the buttons. Another device offers wipe and revoke, or
    // cancel and revoke once a wipe is pending; the current device offers none, or only cancel
    // while a wipe is pending on it.
    if (device.isWipePending()) {
        auto *cancel = actionButton(l.devicesActionCancelWipe(), QStringLiteral("restore"), "outlined",
                                    "cancelWipeButton", scheme.primary);
        connect(cancel, &QPushButton::clicked, this, [this, id = device.id] { cancelWipe(id); });
        actions->addWidget(cancel);
    } else if (!device.isCurrent) {
        auto *wipe = actionButton(l.devicesActionWipe(), QStringLiteral("delete-forever"), "danger", "wipeButton",
                                  scheme.onError);
        // The handler captures the whole device by value, because the reference given to
        // deviceCard() points into render()'s local copy of the state, which is gone by the time
        // of a click.
        connect(wipe, &QPushButton::clicked, this,
                [this, device] { launchReported(confirmAndWipe(device), QStringLiteral("devices wipe")); });
        actions->addWidget(wipe);
    }
    if (!device.isCurrent) {
        auto *revoke = actionButton(l.devicesActionRevoke(), QStringLiteral("logout"), "text", "revokeButton",
                                    scheme.error);
        ColorRoles::setRole(revoke, ColorRoles::kErrorText);
        connect(revoke, &QPushButton::clicked, this,
                [this, device] { launchReported(confirmAndRevoke(device), QStringLiteral("devices sign-out")); });
        actions->addWidget(revoke);
    }
    if (actions->count() > 0) {
        actions->addStretch();
        column->addLayout(actions);
    } else {
        // A layout that was never added to another one has no parent to delete it, so an unused
        // row is freed here; a used one passes to the column above.
        delete actions;
    }
    row->addLayout(column, 1);
    return card;
}

namespace {

// Runs one action of a card; its end is reported only while the page still shows that device.
QCoro::Task<> runCardAction(QPointer<DevicesPage> page, QString id, QCoro::Task<> action, QString doneText)
{
    // Kept beyond the catch block, so that success and failure both pass the same check of the
    // page before anything is shown.
    std::exception_ptr failure;
    try {
        co_await action;
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have closed, or a render may have removed the card, while the action ran. In
    // both cases the end is dropped without a message, a failure included.
    if (!page || !page->showsDevice(id))
        co_return;
    if (failure) {
        const auto l = AppLocalizations::of(page);
        // The last argument sets this message apart from the plain one for success below, which is
        // skipped when the caller gave an empty text.
        SnackBar::show(page, l->devicesError(failureText(*l, failure)), true);
    } else if (!doneText.isEmpty()) {
        SnackBar::show(page, doneText);
    }
}

} // namespace

// Runs without a question first, unlike revoking and wiping. The action is created here and handed
// to runCardAction, which waits for it and shows the done text.
void DevicesPage::cancelWipe(const QString &id)
{
    DevicesNotifier &notifier = m_container.read(devicesNotifierProvider.notifier);
    launchReported(runCardAction(this, id, notifier.cancelWipe(id), m_l->devicesActionDone()),
                   QStringLiteral("devices cancel wipe"));
}

// Takes the device by value, so the coroutine keeps its own copy while the dialog is open and the
// cards may be rebuilt.
QCoro::Task<> DevicesPage::confirmAndRevoke(DeviceInfo device)
{
    QPointer<DevicesPage> self(this);
    QCoro::Task<bool> asking = confirmDestructive(this, m_l->devicesRevokeConfirmTitle(),
                                                  m_l->devicesRevokeConfirmMessage(deviceNameText(device, *m_l)),
                                                  m_l->devicesRevokeConfirmButton(), QStringLiteral("revokeDialog"));
    const bool yes = co_await asking;
    // Besides a refusal, this catches a page closed or a device gone from the list while the
    // dialog was open; no request is sent then. The page pointer is tested first, since
    // showsDevice() needs a living page.
    if (!yes || !self || !showsDevice(device.id))
        co_return;
    DevicesNotifier &notifier = m_container.read(devicesNotifierProvider.notifier);
    // The empty text means that a successful sign-out brings no message; only a failure is shown,
    // if the card is still there.
    launchReported(runCardAction(this, device.id, notifier.revoke(device.id), QString()),
                   QStringLiteral("devices sign-out"));
}

// Follows the same steps as confirmAndRevoke(), but a successful request is confirmed with a
// message.
QCoro::Task<> DevicesPage::confirmAndWipe(DeviceInfo device)
{
    QPointer<DevicesPage> self(this);
    QCoro::Task<bool> asking = confirmDestructive(this, m_l->devicesWipeConfirmTitle(),
                                                  m_l->devicesWipeConfirmMessage(deviceNameText(device, *m_l)),
                                                  m_l->devicesWipeConfirmButton(), QStringLiteral("wipeDialog"));
    const bool yes = co_await asking;
    if (!yes || !self || !showsDevice(device.id))
        co_return;
    // Fetched after the answer, so no reference to the notifier is held while the dialog is open.
    DevicesNotifier &notifier = m_container.read(devicesNotifierProvider.notifier);
    launchReported(runCardAction(this, device.id, notifier.requestWipe(device.id), m_l->devicesWipeRequested()),
                   QStringLiteral("devices wipe"));
}
