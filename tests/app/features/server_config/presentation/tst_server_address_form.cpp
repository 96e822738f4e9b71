/*
 * Drives the address form in both of its kinds through its widgets: text goes into fields found by
 * object name, buttons are clicked, and the outcome is read from visible labels, the loaded
 * configuration and the store behind it. The fixture saves a pin, loads the configuration and only
 * then builds the form, which takes its first values from there. The connectivity test is a fake
 * that records what it was asked to probe, so a case can show that nothing was started. Saves end
 * later than the click, and the tests wait for the button to be enabled again.
 */
#include "core/config/server_config_notifier.h"
#include "core/widgets/localization_scope.h"
#include "core/widgets/snack_bar.h"
#include "features/server_config/data/connectivity_repository.h"
#include "features/server_config/presentation/server_address_form.h"
#include "support/accessible_tree.h"
#include "support/await_task.h"
#include "support/fake_connectivity_repository.h"
#include "support/fake_lan_discovery.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

// Lets a Kind travel as a QTest column, whose values pass through QVariant. The macro has to stand
// outside every namespace.
Q_DECLARE_METATYPE(ServerAddressForm::Kind)

namespace {

// 64 lower-case digits without separators. The pin typed in the save test has other digits and
// colons, so a kept pin and a replaced one cannot be mistaken for each other.
const QString kStoredPin = QStringLiteral("ab").repeated(32);

// The form of one kind over a throwaway store that holds a pin, with a fake connectivity test.
struct AddressFormFixture
{
    // Members are destroyed in reverse order, so the container goes before the fakes and the store
    // that its overrides point to. Keep the store first.
    TestStorage store;
    FakeLanDiscovery lan;
    std::shared_ptr<FakeConnectivityRepository> connectivity = std::make_shared<FakeConnectivityRepository>();
    std::unique_ptr<ProviderContainer> container;
    QWidget root;
    ServerAddressForm *form = nullptr;

    explicit AddressFormFixture(ServerAddressForm::Kind kind)
    {
        // Written before the container exists: the configuration is read once below, and the form
        // shows the pin found by that read.
        awaitTask(store.storage->savePinnedCertSha256(kStoredPin));
        std::vector<Override> overrides = lan.overrides();
        // The fixture keeps its own share of the fake, so a test can read what was probed after
        // the form has used it.
        overrides.push_back(connectivityRepositoryProvider.overrideWithValue(connectivity));
        container = store.container(std::move(overrides));
        // The form and config() both need a loaded configuration, so the constructor waits for it
        // before it builds the form.
        awaitTask(container->future(serverConfigProvider));
        new LocalizationScope(&root, QStringLiteral("en"));
        form = new ServerAddressForm(*container, kind, &root);
        root.resize(600, 900);
        // shown() asks isVisible(), which is false for every child as long as the top window is
        // hidden.
        root.show();
    }
    // The form goes first, while the container it was given still exists. A deleted widget leaves
    // its parent, so root does not delete it a second time.
    ~AddressFormFixture() { delete form; }

    template<typename T = QLineEdit>
    T *child(const char *name)
    {
        // Null when the form has no such child. The tests use this to skip the pin field in the
        // settings kind.
        return form->findChild<T *>(QString::fromLatin1(name));
    }
    // The text of a label the user can see. A hidden label and a missing one both give an empty
    // string, so one list of expected errors fits both kinds although only one has a pin.
    QString shown(const char *name)
    {
        auto *label = child<QLabel>(name);
        return label && label->isVisible() ? label->text() : QString();
    }
    ServerConfig config() { return container->read(serverConfigProvider).value(); }
};

} // namespace

// What the set-up page and the settings share: checking, testing and saving the addresses, and
// where the two kinds differ (the pin, where a failed save is told).
class TestServerAddressForm : public QObject
{
    Q_OBJECT
    static void addKinds()
    {
        QTest::addColumn<ServerAddressForm::Kind>("kind");
        QTest::newRow("setup") << ServerAddressForm::Kind::Setup;
        QTest::newRow("settings") << ServerAddressForm::Kind::Settings;
    }

private Q_SLOTS:
    void everyControlIsNamed_data() { addKinds(); }
    void everyControlIsNamed()
    {
        QFETCH(ServerAddressForm::Kind, kind);
        AddressFormFixture f(kind);
        QCOMPARE(unnamedInteractiveElements(f.form), QStringList());
        QCOMPARE(f.child("internalUrlField")->accessibleName(), QStringLiteral("Internal URL (LAN)"));
        QCOMPARE(f.child<QPushButton>("testButton")->accessibleName(), QStringLiteral("Check connectivity"));
        QCOMPARE(f.child<QPushButton>("saveButton")->accessibleName(), QStringLiteral("Save"));
        // The pin field must exist for Setup and must be absent for Settings; either mistake makes
        // the two sides differ.
        QCOMPARE(f.child<QPlainTextEdit>("pinField") != nullptr, kind == ServerAddressForm::Kind::Setup);
        // Both sides are cast to the same pointer type because QCOMPARE compares values of one
        // type.
        QCOMPARE(static_cast<QWidget *>(f.form->firstField()), static_cast<QWidget *>(f.child("internalUrlField")));
    }

    void invalidInputStopsTheTestAndTheSave_data()
    {
        QTest::addColumn<ServerAddressForm::Kind>("kind");
        QTest::addColumn<QString>("internal");
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QStringList>("errors"); // internal, external, pin
        const QString bad = QStringLiteral("Invalid URL");
        const QString badPin = QStringLiteral("Enter a valid SHA-256 fingerprint (64 hex chars) or leave empty");
        // 31 pairs make 62 digits, two short of the 64 a pin needs.
        const QString shortPin = QStringLiteral("AB").repeated(31);
        using K = ServerAddressForm::Kind;
        QTest::newRow("setup: internal without a scheme") << K::Setup << "192.168.1.10:8080"
                                                          << ""
                                                          << "" << QStringList{bad, "", ""};
        QTest::newRow("setup: both wrong") << K::Setup << "10.0.0.1"
                                           << "vault"
                                           << "" << QStringList{bad, bad, ""};
        // Both addresses pass here, the empty one included, so the pin alone has to stop the test
        // and the save.
        QTest::newRow("setup: only the pin") << K::Setup << "http://a"
                                             << "" << shortPin << QStringList{"", "", badPin};
        QTest::newRow("settings: external without a scheme") << K::Settings << ""
                                                             << "vault.example"
                                                             << "" << QStringList{"", bad, ""};
        QTest::newRow("settings: both wrong") << K::Settings << "192.168.1.10:8080"
                                              << "vault"
                                              << "" << QStringList{bad, bad, ""};
    }
    void invalidInputStopsTheTestAndTheSave()
    {
        QFETCH(ServerAddressForm::Kind, kind);
        QFETCH(QString, internal);
        QFETCH(QString, external);
        QFETCH(QString, pin);
        QFETCH(QStringList, errors);
        AddressFormFixture f(kind);
        f.child("internalUrlField")->setText(internal);
        f.child("externalUrlField")->setText(external);
        if (auto *pinField = f.child<QPlainTextEdit>("pinField"))
            pinField->setPlainText(pin);
        // Each button validates on its own and must give the same messages. It also has to stay
        // enabled: a click that was turned down must not leave the form in its busy state.
        for (const char *button : {"testButton", "saveButton"}) {
            f.child<QPushButton>(button)->click();
            QCOMPARE((QStringList{f.shown("internalUrlError"), f.shown("externalUrlError"), f.shown("pinError")}),
                     errors);
            QVERIFY(f.child<QPushButton>(button)->isEnabled());
        }
        // Gives a probe or a save that was started in spite of the errors time to run, so that the
        // checks below would see it.
        QTest::qWait(20);
        QVERIFY(f.connectivity->probed.isEmpty());
        QVERIFY(!f.config().hasAnyUrl());
        // No value at all, as opposed to an empty one: the setting was never written.
        QCOMPARE(f.store.setting(QStringLiteral("server_internal_url")), std::nullopt);

        // Corrected, the messages go at the next check and the test runs.
        f.child("internalUrlField")->setText(QStringLiteral("http://10.0.0.2"));
        f.child("externalUrlField")->setText(QString());
        if (auto *pinField = f.child<QPlainTextEdit>("pinField"))
            pinField->clear();
        f.child<QPushButton>("testButton")->click();
        QCOMPARE((QStringList{f.shown("internalUrlError"), f.shown("externalUrlError"), f.shown("pinError")}),
                 (QStringList{"", "", ""}));
        // Exactly one entry, internal then external, so none of the earlier clicks reached the
        // fake. The empty external address is passed on as it is.
        QTRY_COMPARE(f.connectivity->probed, (QList<QStringList>{{"http://10.0.0.2", ""}}));
    }

    // The setup form saves the pin it shows (an emptied field removes it); the settings form
    // leaves the stored pin alone.
    void savingStoresTheAddressesAndThePinItAsks_data()
    {
        QTest::addColumn<ServerAddressForm::Kind>("kind");
        QTest::addColumn<std::optional<QString>>("typedPin");
        QTest::addColumn<std::optional<QString>>("storedPin");
        // 32 pairs with 31 colons between them, 95 characters. The form trims the blanks around
        // the pin and keeps colons and case, so the expected value is this text unchanged.
        const QString typed = QStringList(32, QStringLiteral("CD")).join(':');
        QTest::newRow("setup, pin replaced")
            << ServerAddressForm::Kind::Setup << std::optional(" " + typed + " ") << std::optional(typed);
        // An emptied field must leave no pin in the store, which is not the same as an empty
        // string.
        QTest::newRow("setup, pin emptied")
            << ServerAddressForm::Kind::Setup << std::optional(QString()) << std::optional<QString>();
        QTest::newRow("settings, pin kept")
            << ServerAddressForm::Kind::Settings << std::optional<QString>() << std::optional(kStoredPin);
    }
    void savingStoresTheAddressesAndThePinItAsks()
    {
        QFETCH(ServerAddressForm::Kind, kind);
        QFETCH(std::optional<QString>, typedPin);
        QFETCH(std::optional<QString>, storedPin);
        AddressFormFixture f(kind);
        if (auto *pinField = f.child<QPlainTextEdit>("pinField")) {
            QCOMPARE(pinField->toPlainText(), kStoredPin); // starts from the configuration
            pinField->setPlainText(typedPin.value_or(QString()));
        }
        // Set beforehand so that the save has an active URL to clear; otherwise the check for none
        // below would pass without the save doing anything.
        f.container->read(serverConfigProvider.notifier).setActiveUrl(QStringLiteral("http://earlier"));
        f.child("internalUrlField")->setText(QStringLiteral("http://10.0.0.2:8080"));
        f.child("externalUrlField")->setText(QStringLiteral("https://vault.example"));
        f.child<QPushButton>("saveButton")->click();
        // The button is enabled again when the save has ended, and the comparisons below do not
        // wait any more.
        QTRY_VERIFY(f.child<QPushButton>("saveButton")->isEnabled());
        QCOMPARE(f.child<QPushButton>("saveButton")->text(), QStringLiteral("Save"));
        QCOMPARE(f.config().internalUrl(), QStringLiteral("http://10.0.0.2:8080"));
        QCOMPARE(f.config().externalUrl(), QStringLiteral("https://vault.example"));
        QCOMPARE(f.config().activeUrl(), std::nullopt);
        QCOMPARE(f.config().pinnedCertSha256(), storedPin);
        // The pin is checked twice, in the loaded configuration and in the store, because a save
        // has to change both.
        QCOMPARE(awaitTask(f.store.storage->getPinnedCertSha256()), storedPin);
        QCOMPARE(f.shown("saveError"), QString());
        QVERIFY(!f.root.findChild<SnackBar *>());
    }

    // A failed write keeps what was typed and says why: under the button while setting up, in a
    // snack bar in the settings.
    void aFailedSaveIsTold_data() { addKinds(); }
    void aFailedSaveIsTold()
    {
        QFETCH(ServerAddressForm::Kind, kind);
        AddressFormFixture f(kind);
        // Called after the form is up, so that loading works as usual and only the save fails.
        f.store.breakWrites();
        f.child("internalUrlField")->setText(QStringLiteral("http://10.0.0.2"));
        f.child<QPushButton>("saveButton")->click();
        QTRY_VERIFY(f.child<QPushButton>("saveButton")->isEnabled());
        const SnackBar *snack = f.root.findChild<SnackBar *>();
        // Reads the message from the place that belongs to the kind. Without a snack bar the text
        // is empty, so the test fails at the next check and does not follow a null pointer.
        const QString told = kind == ServerAddressForm::Kind::Setup ? f.shown("saveError")
                                                                    : (snack ? snack->text() : QString());
        QVERIFY(!told.isEmpty());
        QCOMPARE(snack != nullptr, kind == ServerAddressForm::Kind::Settings);
        QCOMPARE(f.child("internalUrlField")->text(), QStringLiteral("http://10.0.0.2"));
        // The configuration in memory must not run ahead of the store: a failed write leaves it
        // without an address.
        QVERIFY(!f.config().hasAnyUrl());
    }
};

OLVARIN_TEST(TestServerAddressForm)
#include "tst_server_address_form.moc"
