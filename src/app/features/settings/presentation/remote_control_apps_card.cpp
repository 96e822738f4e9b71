/*
 * Shows the detection results for remote-control programs and lets the user override where each
 * one is found. The provider is the single source of what is shown: refreshing, setting and
 * clearing a path go to its notifier, and the listener then rebuilds the rows. No action edits a
 * row directly. The actions run as coroutines under launchReported, while a path refused for a
 * known reason is explained to the user here.
 */
#include "features/settings/presentation/remote_control_apps_card.h"

#include "core/error_reporter.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/theme/color_roles.h"
#include "core/widgets/localization_scope.h"
#include "core/services/app_install_notifier.h"
#include "core/services/uri_scheme_info.h"
#include "core/theme/app_theme.h"
#include "core/theme/tone_colors.h"
#include "core/widgets/button_icon.h"
#include "core/widgets/badge.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/localized.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/divider.h"
#include "features/favicon/presentation/favicon_widget.h"
#include "features/vault/presentation/detail/attachment_file_picker.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kRowIconSize = 22;

// Used between the rows and once above the refresh button, so the object name is not unique within
// the card.
QFrame *divider(QWidget *parent)
{
    QFrame *line = newDivider(Qt::Horizontal, parent);
    line->setObjectName(QStringLiteral("rowDivider"));
    return line;
}

} // namespace

RemoteControlAppsCard::RemoteControlAppsCard(ProviderContainer &container, QWidget *parent)
    : QFrame(parent), m_container(container)
{
    setObjectName(QStringLiteral("remoteControlAppsCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The rows have a widget and layout of their own, so that render() can empty them without
    // touching the divider and the refresh button below.
    auto *rows = new QWidget(this);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    layout->addWidget(rows);
    layout->addWidget(divider(this));

    auto *refreshButton = new QPushButton(this);
    refreshButton->setObjectName(QStringLiteral("refreshDetection"));
    // A compact text button, set in from the card's edge like the rows above it.
    refreshButton->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    auto *refreshRow = new QHBoxLayout;
    refreshRow->setContentsMargins(12, 6, 12, 6);
    refreshRow->addWidget(refreshButton);
    refreshRow->addStretch();
    layout->addLayout(refreshRow);
    connect(refreshButton, &QPushButton::clicked, this, &RemoteControlAppsCard::refresh);

    // Covers changes of the detection state; the binding below renders as well, because the rows
    // hold translated texts.
    m_subscription = m_container.listen(appInstallStatusProvider, [this](const auto &) { render(); });
    bindLocalizations(this, [this, refreshButton](const AppLocalizations &l) {
        refreshButton->setText(l.settingsAppRefresh());
        refreshButton->setAccessibleName(l.settingsAppRefresh());
        // The icon is drawn in a fixed colour, so it is made anew here together with the texts.
        setButtonIcon(refreshButton, QStringLiteral("sync"), AppTheme::scheme().primary);
        render();
    });
}

void RemoteControlAppsCard::refresh()
{
    launchReported(m_container.read(appInstallStatusProvider.notifier).refresh(), QStringLiteral("app detection"));
}

void RemoteControlAppsCard::pickPath(const QString &scheme)
{
    launchReported(pickAndStorePath(scheme), QStringLiteral("app path"));
}

// Takes the scheme by value: the coroutine's frame then owns a copy, while the caller's string
// belongs to a menu action that render() may delete during the wait.
QCoro::Task<> RemoteControlAppsCard::pickAndStorePath(QString scheme)
{
    QPointer<RemoteControlAppsCard> self(this);
    QCoro::Task<std::optional<QString>> picking = m_container.read(attachmentFilePickerProvider).pickFile(window());
    const std::optional<QString> path = co_await picking;
    // A cancelled dialog gives no path. The section of the check on `self` guards storePath(),
    // which uses members and must not run on a destroyed card.
    if (!path || path->isEmpty() || !self)
        co_return;
    QCoro::Task<> storing = storePath(scheme, *path);
    co_await storing;
}

// Stores the path through the notifier and turns three known refusals into a message. On success
// nothing is shown here; the changed state reaches the rows through the listener.
QCoro::Task<> RemoteControlAppsCard::storePath(QString scheme, QString path)
{
    QPointer<RemoteControlAppsCard> self(this);
    std::optional<QString> rejection;
    try {
        QCoro::Task<> storing = m_container.read(appInstallStatusProvider.notifier).setCustomPath(scheme, path);
        co_await storing;
    } catch (const CodedException &failure) {
        // Other codes are thrown on and end in launchReported, since there is no text for them
        // here.
        if (failure.code() != kAppPathMissing && failure.code() != kAppPathNotAFile
            && failure.code() != kAppPathNotExecutable)
            throw;
        rejection = failure.code();
    }
    // Reached without a rejection after a success; with one, the card must still exist to show the
    // message.
    if (!rejection || !self)
        co_return;
    const auto l = LocalizationScope::localizationsNear(self);
    if (!l)
        co_return;
    // The last branch needs no test, as the handler above let just these three codes through.
    const QString text = *rejection == kAppPathMissing    ? l->settingsAppPathMissing()
                         : *rejection == kAppPathNotAFile ? l->settingsAppPathNotAFile()
                                                          : l->settingsAppPathNotExecutable();
    SnackBar::show(self, text, true);
}

// Passing nullopt removes the user's own path, through the same call that sets one.
void RemoteControlAppsCard::clearPath(const QString &scheme)
{
    launchReported(m_container.read(appInstallStatusProvider.notifier).setCustomPath(scheme, std::nullopt),
                   QStringLiteral("app path"));
}

// Rebuilds the rows from the current state: a busy indicator while loading, a message on an error,
// else one row for each scheme with a result. The early returns matter, as value() is read only
// once both other states are ruled out.
void RemoteControlAppsCard::render()
{
    // takeAt(0) returns null once the layout is empty, which ends the loop. A layout item does not
    // own its widget, so both are deleted.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const AsyncValue<AppInstallStatuses> state = m_container.read(appInstallStatusProvider);
    if (state.isLoading()) {
        auto *busy = new BusyIndicator(28, m_rows->parentWidget());
        busy->setObjectName(QStringLiteral("detecting"));
        m_rows->addWidget(busy, 0, Qt::AlignHCenter);
        return;
    }
    if (state.hasError()) {
        const auto l = AppLocalizations::of(this);
        // Without localizations the label stays empty, but it still takes the place of the rows.
        auto *error = new QLabel(l ? failureText(*l, state.exception()) : QString(), m_rows->parentWidget());
        error->setObjectName(QStringLiteral("detectionError"));
        error->setWordWrap(true);
        m_rows->addWidget(error);
        return;
    }
    bool first = true;
    // The fixed list sets the order of the rows, whatever the order of the results; a scheme
    // without a status gets no row.
    for (const QString &scheme : AppInstallNotifier::kSchemes) {
        const AppInstallStatus *status = statusFor(state.value(), scheme);
        if (!status)
            continue;
        // The divider goes before a row, not after it, so skipped schemes leave no stray line:
        // three rows get two dividers, and the first row shown has none above it.
        if (!first)
            m_rows->addWidget(divider(m_rows->parentWidget()));
        first = false;
        m_rows->addWidget(statusRow(*status));
    }
}

// Builds one row from a status: icon, name with path, badge and menu. The row is a snapshot and is
// never updated; a later state replaces it in render().
QWidget *RemoteControlAppsCard::statusRow(const AppInstallStatus &status)
{
    const auto l = AppLocalizations::of(this);
    const ColorScheme s = AppTheme::scheme();
    const UriSchemeInfo info = schemeInfoFor(status.scheme + QStringLiteral("://"));
    const QString name = schemeLabel(*l, info);
    auto *row = new QWidget(m_rows->parentWidget());
    row->setObjectName(QStringLiteral("appRow_") + status.scheme);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 4, 8);
    line->setSpacing(12);
    // The pixmap is drawn for the screen's pixel ratio, so the icon stays sharp on a scaled
    // display.
    line->addWidget(new FaviconWidget(m_container, status.scheme + QStringLiteral("://"),
                                      SvgIcon::pixmap(info.icon, s.primary, kRowIconSize, devicePixelRatioF()),
                                      kRowIconSize, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new QLabel(name, row);
    title->setObjectName(QStringLiteral("appTitle"));
    texts->addWidget(title);
    // Without an effective path the name stands alone, with no empty line below it.
    if (const std::optional<QString> path = status.effectivePath()) {
        auto *subtitle = new ElidedLabel(*path, row);
        subtitle->setObjectName(QStringLiteral("appPath"));
        ColorRoles::setRole(subtitle, ColorRoles::kMuted);
        texts->addWidget(subtitle);
    }
    // The stretch gives the texts the spare width, which keeps badge and menu button at the right
    // edge.
    line->addLayout(texts, 1);

    auto *chip = new Badge(status.installed ? l->settingsAppInstalled() : l->settingsAppNotFound(),
                           status.installed ? ColorRoles::kSuccessText : ColorRoles::kErrorText, row);
    chip->setObjectName(QStringLiteral("appStatus"));
    line->addWidget(chip);

    auto *more = new QToolButton(row);
    more->setObjectName(QStringLiteral("appMenu"));
    // The button shows just an icon, so the program's name tells the rows' buttons apart for
    // screen readers and in the tooltip.
    more->setAccessibleName(name);
    more->setToolTip(name);
    more->setAutoRaise(true);
    more->setIcon(SvgIcon::icon(QStringLiteral("more-vert"), s.onSurfaceVariant, 20));
    more->setPopupMode(QToolButton::InstantPopup);
    // The button is the menu's parent because setMenu() does not take ownership; the menu goes
    // when the row is deleted.
    auto *menu = new QMenu(more);
    // Copied for the handlers below: they run long after this call, when the referenced status may
    // no longer exist.
    const QString scheme = status.scheme;
    QAction *set = menu->addAction(SvgIcon::icon(QStringLiteral("folder-open"), s.onSurface, 18),
                                   l->settingsAppSetPath());
    set->setObjectName(QStringLiteral("setPath"));
    connect(set, &QAction::triggered, this, [this, scheme] { pickPath(scheme); });
    // Clearing is offered only when there is a path of the user's own; the menu follows later
    // changes because the row is rebuilt.
    if (status.hasCustomPath()) {
        QAction *clear = menu->addAction(SvgIcon::icon(QStringLiteral("close"), s.onSurface, 18),
                                         l->settingsAppClearPath());
        clear->setObjectName(QStringLiteral("clearPath"));
        connect(clear, &QAction::triggered, this, [this, scheme] { clearPath(scheme); });
    }
    more->setMenu(menu);
    line->addWidget(more);
    return row;
}
