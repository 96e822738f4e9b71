/*
 * Builds the surroundings a re-prompt gate runs in and finds the dialog it opens. The constructor
 * hands the scripted storage, clock, repository, biometric device and vault database to one
 * container as overrides, and keeps shared pointers so a test can still script them afterwards.
 * gate() reads the gate from that container, and openDialog() polls findDialog() while events run.
 */
#pragma once

#include "core/widgets/localization_scope.h"
#include "features/reprompt/presentation/reprompt_dialog.h"
#include "features/reprompt/presentation/reprompt_gate.h"
#include "features/local_vault/data/local_vault_db.h"
#include "fake_biometric_authenticator.h"

#include "support/await_task.h"
#include "support/sign_in_fixture.h"
#include "support/feature_wiring.h"

#include <QApplication>
#include <QTest>

// A root container with the sign-in fixture's settings and scripted server check, a scripted
// biometric device, a local vault file in the fixture's directory, and an English window.
struct RepromptTestEnv
{
    // Members are destroyed in reverse order, so the window and the container go before the
    // storage, database and device they were given.
    SignInFixture signIn;
    std::shared_ptr<FakeBiometricAuthenticator> biometrics = std::make_shared<FakeBiometricAuthenticator>();
    std::shared_ptr<LocalVaultDb> db;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;

    explicit RepromptTestEnv(std::vector<Override> extra = {})
    {
        db = std::make_shared<LocalVaultDb>(signIn.dir.filePath(QStringLiteral("standalone_vault.db")));
        std::vector<Override> overrides{
            secureStorageProvider.overrideWithValue(signIn.storage),
            clockProvider.overrideWithValue(signIn.clock),
            authRepositoryProvider.overrideWithValue(signIn.repository),
            biometricAuthenticatorProvider.overrideWithValue(biometrics),
            localVaultDbProvider.overrideWithValue(db),
        };
        overrides.insert(overrides.end(), extra.begin(), extra.end());
        container = std::make_unique<ProviderContainer>(withFeatureWiring(overrides));
        root = std::make_unique<QWidget>();
        root->resize(900, 700);
        new LocalizationScope(root.get(), QStringLiteral("en"));
    }

    RepromptGate &gate() { return container->read(repromptGateProvider); }

    // The open re-prompt dialog, waiting for it to appear.
    static RepromptDialog *openDialog()
    {
        // At most 500 waits of 10 ms, about five seconds. qWait runs the event loop, which lets
        // the gate's coroutine get as far as the dialog; null means it did not appear.
        for (int i = 0; i < 500; ++i) {
            if (RepromptDialog *found = findDialog())
                return found;
            QTest::qWait(10);
        }
        return nullptr;
    }
    static RepromptDialog *findDialog()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // A closed dialog can still be listed as a top-level widget, so only a visible one
            // counts as open.
            if (auto *d = qobject_cast<RepromptDialog *>(w); d && d->isVisible())
                return d;
        }
        return nullptr;
    }
};
