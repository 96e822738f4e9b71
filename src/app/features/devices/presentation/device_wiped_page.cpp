/*
 * Builds the page shown after a remote wipe once, then refills its texts, icons and button states
 * from the outcome held by the remote wipe service. Changes of that outcome and the localization
 * callback both lead to render(), which reads the state afresh. The retry button starts another
 * erasure, whose state changes come back through the same subscription, so the click handler
 * updates no widget itself.
 */
#include "features/devices/presentation/device_wiped_page.h"

#include "core/error_reporter.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "features/devices/domain/remote_wipe_service.h"
#include "platform/process/process_exit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// `service` is read only before the first wait (a task starts at once), while the caller's reference holds.
QCoro::Task<> wipeAgain(RemoteWipeService &service)
{
    co_await service.executeFullWipe();
}

} // namespace

DeviceWipedPage::DeviceWipedPage(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("deviceWipedPage"));
    // The theme's plain surface, no backdrop: nothing of the vault is left to frame.
    setAutoFillBackground(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(16);
    m_icon = new QLabel;
    column->addSpacing(48);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("wipedTitle"));
    m_title->setFont(AppTheme::headlineFont(24));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("wipedMessage"));
    ColorRoles::setRole(m_message, ColorRoles::kMuted);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    column->addSpacing(16);
    m_retry = new QPushButton;
    m_retry->setObjectName(QStringLiteral("retryWipeButton"));
    m_retry->setProperty(AppTheme::kVariantProperty, "outlined");
    column->addWidget(m_retry);
    m_quit = new QPushButton;
    m_quit->setObjectName(QStringLiteral("quitButton"));
    m_quit->setProperty(AppTheme::kVariantProperty, "danger");
    column->addWidget(m_quit);
    column->addStretch();

    connect(m_quit, &QPushButton::clicked, this, [] { exitProcessNow(0); });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // The click does not wait for the erasure; its progress reaches the page through the
        // outcome, not through this task's result.
        launchReported(wipeAgain(m_container.read(remoteWipeServiceProvider.notifier)), QStringLiteral("remote wipe"));
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CenteredScrollLayout(content, nullptr, 480));

    // A render that this subscription causes before the texts are bound does nothing; the
    // localization callback below sets m_l and then makes the first full one.
    m_watch = m_container.listen(remoteWipeServiceProvider, [this](RemoteWipeOutcome) { render(); });
    bindLocalizations(this, [this](const AppLocalizations &l10n) {
        m_l = &l10n;
        render();
    });
}

void DeviceWipedPage::render()
{
    // Each text below comes from m_l, which is null until the localization callback has run.
    if (!m_l)
        return;
    const RemoteWipeOutcome outcome = m_container.read(remoteWipeServiceProvider);
    // NotRun, Running and Failed all count as not wiped, so the page claims success for Succeeded
    // alone; during a second attempt the failure text stays until the new outcome arrives.
    const bool wiped = outcome == RemoteWipeOutcome::Succeeded;
    m_icon->setPixmap(SvgIcon::pixmap(wiped ? QStringLiteral("trash-sweep") : QStringLiteral("warning"),
                                      AppTheme::scheme().error, 64, devicePixelRatioF()));
    m_title->setText(wiped ? m_l->deviceWipedTitle() : m_l->deviceWipeFailedTitle());
    m_message->setText(wiped ? m_l->deviceWipedMessage() : m_l->deviceWipeFailedMessage());
    m_retry->setVisible(!wiped);
    // While an erasure runs the button stays visible but cannot be pressed; a further
    // executeFullWipe would only return false. After NotRun or Failed it can be pressed.
    m_retry->setEnabled(outcome != RemoteWipeOutcome::Running);
    m_retry->setText(m_l->deviceWipeRetry());
    m_retry->setAccessibleName(m_l->deviceWipeRetry());
    m_quit->setText(m_l->deviceWipedQuit());
    m_quit->setAccessibleName(m_l->deviceWipedQuit());
    m_quit->setIcon(SvgIcon::icon(QStringLiteral("logout"), AppTheme::scheme().onError));
}
