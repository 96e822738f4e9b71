#include "features/devices/presentation/device_wiped_page.h"

#include "core/theme/app_theme.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/localized.h"
#include "core/widgets/svg_icon.h"
#include "core/widgets/themed_background.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DeviceWipedPage::DeviceWipedPage(QWidget *parent) : QWidget(parent)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(16);
    auto *icon = new QLabel;
    column->addSpacing(48);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel;
    title->setFont(AppTheme::headlineFont(24));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto *message = new QLabel;
    message->setProperty(AppTheme::kRoleProperty, "muted");
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    column->addSpacing(16);
    auto *quit = new QPushButton;
    quit->setObjectName(QStringLiteral("quitButton"));
    column->addWidget(quit);
    connect(quit, &QPushButton::clicked, qApp, [] { QCoreApplication::exit(0); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ThemedBackground(new CenteredScrollLayout(content)));

    bindLocalizations(this, [=, this](const AppLocalizations &l10n) {
        icon->setPixmap(SvgIcon::pixmap(QStringLiteral("warning"), AppTheme::scheme(this).error, 64,
                                        devicePixelRatioF()));
        title->setText(l10n.deviceWipedTitle());
        message->setText(l10n.deviceWipedMessage());
        quit->setText(l10n.deviceWipedQuit());
    });
}
