/*
 * Checks the routing decision as a table: each row gives the state of the inputs, the route
 * expected from them and the inputs that may be read on the way. The inputs are handed over as
 * functions, each of which notes a letter when called, so a row fails on a wrong route and equally
 * on a needless, repeated or reordered read. No widgets or providers are involved.
 */
#include "shell/route.h"
#include "test_main/olvarin_test.h"

#include <QSet>
#include <QtTest>

class TestRoute : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chooseRoute_data()
    {
        QTest::addColumn<OnboardingInput>("onboarding");
        QTest::addColumn<VaultModeInput>("mode");
        QTest::addColumn<LocalVaultInput>("local");
        QTest::addColumn<ServerConfigInput>("config");
        QTest::addColumn<AuthInput>("auth");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<Route>("expected");
        // One letter per input: o onboarding, m mode, l local vault, c server config, a sign-in, k
        // lock. "oml" means the decision ended after the local vault and never asked for the
        // server's inputs.
        QTest::addColumn<QString>("read"); // inputs the decision may read, in order

        using O = OnboardingInput;
        using M = VaultModeInput;
        using L = LocalVaultInput;
        using C = ServerConfigInput;
        using A = AuthInput;
        // The later inputs would lead to the vault if they were read, so this row shows that a
        // loading flag stops the decision at once.
        QTest::newRow("onboarding flag loading")
            << O::Loading << M::Server << L::Other << C::HasUrl << A::Authenticated << false << Route::Spinner << "o";
        QTest::newRow("onboarding not done wins over a signed-in vault")
            << O::NotDone << M::Server << L::Other << C::HasUrl << A::Authenticated << false << Route::Onboarding
            << "o";
        // The local vault is not consulted until the mode is known, so "l" is missing here.
        QTest::newRow("vault mode loading")
            << O::Done << M::Loading << L::Other << C::HasUrl << A::Other << false << Route::Spinner << "om";
        QTest::newRow("local vault loading")
            << O::Done << M::Local << L::Loading << C::HasUrl << A::Other << false << Route::Spinner << "oml";
        QTest::newRow("local vault loaded")
            << O::Done << M::Local << L::Loaded << C::HasUrl << A::Other << false << Route::LocalVault << "oml";
        // A local vault that is neither loading nor loaded leads to its gate. The server address
        // in the row changes nothing, as "c" is never read.
        QTest::newRow("local vault closed")
            << O::Done << M::Local << L::Other << C::HasUrl << A::Other << false << Route::LocalAuthGate << "oml";
        QTest::newRow("no mode or another text")
            << O::Done << M::Other << L::Other << C::HasUrl << A::Other << false << Route::ModePicker << "om";
        // Sign-in is read even though the config alone already forces the spinner: the server
        // branch reads both before it decides, so each of its rows has "ca".
        QTest::newRow("config loading") << O::Done << M::Server << L::Other << C::Loading << A::Other << false
                                        << Route::Spinner << "omca";
        QTest::newRow("sign-in loading") << O::Done << M::Server << L::Other << C::HasUrl << A::Loading << false
                                         << Route::Spinner << "omca";
        // A missing address wins over a signed-in state.
        QTest::newRow("no server address") << O::Done << M::Server << L::Other << C::NoUrl << A::Authenticated << false
                                           << Route::ServerSetup << "omca";
        // The lock is set here but not read: a wiped device is decided before it, so the trace
        // ends at "a".
        QTest::newRow("device wiped whatever the lock")
            << O::Done << M::Server << L::Other << C::HasUrl << A::DeviceWiped << true << Route::DeviceWiped << "omca";
        // The lock is read for a signed-in account alone, which is why "k" appears in this row and
        // the next and nowhere else.
        QTest::newRow("signed in and locked") << O::Done << M::Server << L::Other << C::HasUrl << A::Authenticated
                                              << true << Route::LockScreen << "omcak";
        QTest::newRow("signed in and unlocked")
            << O::Done << M::Server << L::Other << C::HasUrl << A::Authenticated << false << Route::Vault << "omcak";
        QTest::newRow("two-factor") << O::Done << M::Server << L::Other << C::HasUrl << A::TwoFactorRequired << false
                                    << Route::TwoFactor << "omca";
        QTest::newRow("anything else signs in")
            << O::Done << M::Server << L::Other << C::HasUrl << A::Other << false << Route::Login << "omca";
    }
    void chooseRoute()
    {
        QFETCH(OnboardingInput, onboarding);
        QFETCH(VaultModeInput, mode);
        QFETCH(LocalVaultInput, local);
        QFETCH(ServerConfigInput, config);
        QFETCH(AuthInput, auth);
        QFETCH(bool, locked);
        QFETCH(Route, expected);
        QFETCH(QString, read);

        QString reads;
        // The functions are matched to the inputs by position, so their order here has to follow
        // the order of the fields. They capture this function's locals by reference and must not
        // be kept beyond it.
        RouteInputs inputs{
            [&] {
                reads += 'o';
                return onboarding;
            },
            [&] {
                reads += 'm';
                return mode;
            },
            [&] {
                reads += 'l';
                return local;
            },
            [&] {
                reads += 'c';
                return config;
            },
            [&] {
                reads += 'a';
                return auth;
            },
            [&] {
                reads += 'k';
                return locked;
            },
        };
        // The leading `::` is needed: inside the class the plain name means this test slot, which
        // hides the function under test.
        QCOMPARE(::chooseRoute(inputs), expected);
        // The router watches only what its branch reached: the other mode's providers stay idle.
        QCOMPARE(reads, read);
    }
};

OLVARIN_TEST_GUILESS(TestRoute)
#include "tst_route.moc"
