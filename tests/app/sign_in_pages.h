#pragma once

#include "features/auth/presentation/login_page.h"
#include "features/auth/presentation/two_factor_page.h"
#include "features/lock/presentation/lock_screen.h"
#include "features/server_config/presentation/server_setup_page.h"

#include <QStackedWidget>
#include <QVBoxLayout>

// The sign-in screens in a stack that fills `root`: sign-in, two-factor (with two methods to
// choose from), lock and server set-up. Returns them in that order.
inline QList<QWidget *> stackSignInPages(QWidget *root, ProviderContainer &container)
{
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *stack = new QStackedWidget(root);
    layout->addWidget(stack);
    const AuthStateTwoFactorRequired twoFactor{{TwoFactorProvider::Authenticator, TwoFactorProvider::Email},
                                               TwoFactorProvider::Authenticator};
    const QList<QWidget *> pages{new LoginPage(container, stack), new TwoFactorPage(container, twoFactor, stack),
                                 new LockScreen(container, stack), new ServerSetupPage(container, stack)};
    for (QWidget *page : pages)
        stack->addWidget(page);
    return pages;
}
