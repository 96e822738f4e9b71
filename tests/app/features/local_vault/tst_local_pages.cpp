#include "local_vault_test_env.h"

#include "core/widgets/localization_scope.h"
#include "core/theme/app_theme.h"
#include "features/vault_modes/domain/vault_mode.h"
#include "features/vault_modes/presentation/mode_picker_page.h"
#include "features/local_vault/presentation/local_login_page.h"
#include "features/local_vault/presentation/local_setup_page.h"
#include "shell/app_entry_point.h"
#include "test_main/olvarin_test.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

#include <cstdlib>

namespace {

// A page inside a root widget that carries the catalogue of one language (English by default).
template<typename Page>
struct Shown
{
    explicit Shown(LocalTestEnv &env, const QString &language = QStringLiteral("en"))
        : scope(&root, language, {language})
    {
        page = new Page(*env.container, &root);
        root.resize(600, 800);
        root.show();
        if (!QTest::qWaitForWindowExposed(&root))
            qWarning("page window was not exposed");
    }
    QLineEdit *field(const char *name) const { return page->template findChild<LocalPasswordField *>(name)->edit(); }
    QToolButton *eye(const char *name) const
    {
        return page->template findChild<LocalPasswordField *>(name)->eyeButton();
    }
    QLabel *label(const char *name) const { return page->template findChild<QLabel *>(name); }
    QString shownText(const char *name) const
    {
        QLabel *l = label(name);
        return l->isVisible() ? l->text() : QString();
    }
    QPushButton *button(const char *name) const { return page->template findChild<QPushButton *>(name); }
    bool showsLabel(const QString &text) const
    {
        for (QLabel *l : page->template findChildren<QLabel *>()) {
            if (l->text() == text && l->isVisible())
                return true;
        }
        return false;
    }

    QWidget root;
    LocalizationScope scope;
    Page *page;
};

} // namespace

class TestLocalPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setupValidation_data();
    void setupValidation();
    void setupCreatesVault();
    void setupShowsFailureText();
    void loginWrongPasswordClearedByTyping();
    void loginFieldKeepsEveryKeyAfterError_data();
    void loginFieldKeepsEveryKeyAfterError();
    void entryPagesSpeakTheLanguage_data();
    void entryPagesSpeakTheLanguage();
    void loginEmptyAndEyeButton();
    void formsStandOnTheCardsOfTheOtherScreens_data();
    void formsStandOnTheCardsOfTheOtherScreens();
    void loginSwitchToServer();
    void modePickerStoresFirstChoiceOnly();
    void vaultModeProviderRereadsAfterInvalidation();
};

void TestLocalPages::setupValidation_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("passwordError");
    QTest::addColumn<QString>("confirmError");
    QTest::newRow("empty") << ""
                           << ""
                           << "Enter your password"
                           << "";
    QTest::newRow("empty, confirmation typed") << ""
                                               << "x"
                                               << "Enter your password"
                                               << "Passwords do not match";
    QTest::newRow("seven characters") << "1234567"
                                      << "1234567"
                                      << "Password must be at least 8 characters"
                                      << "";
    QTest::newRow("mismatch") << "12345678"
                              << "12345679"
                              << ""
                              << "Passwords do not match";
    QTest::newRow("trailing blank differs") << "12345678"
                                            << "12345678 "
                                            << ""
                                            << "Passwords do not match";
    QTest::newRow("four astral characters are eight units") << "😀😀😀😀"
                                                            << "😀😀😀"
                                                            << ""
                                                            << "Passwords do not match";
}

void TestLocalPages::setupValidation()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, passwordError);
    QFETCH(QString, confirmError);
    LocalTestEnv env;
    Shown<LocalSetupPage> ui(env);
    ui.field("passwordField")->setText(password);
    ui.field("confirmField")->setText(confirmation);
    ui.button("submitButton")->click();
    QCOMPARE(ui.shownText("passwordError"), passwordError);
    QCOMPARE(ui.shownText("confirmError"), confirmError);
    QVERIFY(std::holds_alternative<LocalAuthIdle>(env.authState()));
    QVERIFY(!env.setting("standalone_salt"));
}

void TestLocalPages::setupCreatesVault()
{
    LocalTestEnv env;
    Shown<LocalSetupPage> ui(env);
    QCOMPARE(ui.field("passwordField")->echoMode(), QLineEdit::Password);
    ui.eye("passwordField")->click();
    QCOMPARE(ui.field("passwordField")->echoMode(), QLineEdit::Normal);
    QCOMPARE(ui.field("confirmField")->echoMode(), QLineEdit::Password);

    QTest::keyClicks(ui.field("passwordField"), kLocalVaultPassword);
    QTest::keyClicks(ui.field("confirmField"), kLocalVaultPassword);
    ui.button("submitButton")->click();
    QVERIFY(std::holds_alternative<LocalAuthLoading>(env.authState()));
    QVERIFY(!ui.button("submitButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<LocalAuthDone>(env.authState()), 30000);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                .match(env.setting("standalone_salt").value_or(QString()))
                .hasMatch());
    QCOMPARE(env.setting("vault_mode"), QStringLiteral("standalone"));
    QVERIFY(std::holds_alternative<LocalVaultLoaded>(env.vaultState()));
}

void TestLocalPages::setupShowsFailureText()
{
    LocalTestEnv env;
    Shown<LocalSetupPage> ui(env);
    QCOMPARE(ui.shownText("authError"), QString());
    // A settings file that cannot be written makes the creation fail with the local-files message.
    QFile::remove(env.preferences->filePath());
    QVERIFY(QDir().mkpath(env.preferences->filePath()));
    QTest::keyClicks(ui.field("passwordField"), kLocalVaultPassword);
    QTest::keyClicks(ui.field("confirmField"), kLocalVaultPassword);
    ui.button("submitButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<LocalAuthError>(env.authState()), 30000);
    QCOMPARE(ui.shownText("authError"), QStringLiteral("The app's local files could not be read or written."));
    QVERIFY(ui.button("submitButton")->isEnabled());
}

void TestLocalPages::loginWrongPasswordClearedByTyping()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    env.vault().lock();
    Shown<LocalLoginPage> ui(env);
    QTest::keyClicks(ui.field("passwordField"), QStringLiteral("wrong password"));
    QTest::keyClick(ui.field("passwordField"), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<LocalAuthError>(env.authState()), 30000);
    QCOMPARE(ui.shownText("passwordError"), QStringLiteral("Incorrect password"));
    QVERIFY(ui.button("submitButton")->isEnabled());

    QTest::keyClick(ui.field("passwordField"), Qt::Key_Backspace);
    QCOMPARE(ui.shownText("passwordError"), QString());
    QVERIFY(std::holds_alternative<LocalAuthIdle>(env.authState()));

    ui.field("passwordField")->setText(kLocalVaultPassword);
    ui.button("submitButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<LocalAuthDone>(env.authState()), 30000);
}

void TestLocalPages::loginFieldKeepsEveryKeyAfterError_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("incorrect");
    QTest::newRow("en") << "en"
                        << "Incorrect password";
    QTest::newRow("de") << "de"
                        << "Falsches Passwort";
}

void TestLocalPages::loginFieldKeepsEveryKeyAfterError()
{
    QFETCH(QString, language);
    QFETCH(QString, incorrect);
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    env.vault().lock();
    // Through the gate that shows the login page, as the application does.
    Shown<LocalAuthGate> ui(env, language);
    QTRY_VERIFY(qobject_cast<LocalLoginPage *>(ui.page->screen()));
    QWidget *login = ui.page->screen();
    const auto field = [&] { return login->findChild<LocalPasswordField *>("passwordField")->edit(); };
    QTest::keyClicks(field(), QStringLiteral("wrong password"));
    QTest::keyClick(field(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<LocalAuthError>(env.authState()), 30000);
    QCOMPARE(login->findChild<QLabel *>("passwordError")->text(), incorrect);

    field()->selectAll();
    QTest::keyClicks(field(), kLocalVaultPassword);
    QCOMPARE(ui.page->screen(), login);
    QCOMPARE(field()->text(), kLocalVaultPassword);
    QVERIFY(std::holds_alternative<LocalAuthIdle>(env.authState()));
    QTest::keyClick(field(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<LocalAuthDone>(env.authState()), 30000);
}

void TestLocalPages::entryPagesSpeakTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts"); // mode picker, set-up, login
    QTest::newRow("en") << "en"
                        << QStringList{"Welcome to Olvarin",
                                       "Local vault",
                                       "Create local vault",
                                       "Password must be at least 8 characters",
                                       "Local vault",
                                       "Unlock",
                                       "Show"};
    QTest::newRow("de") << "de"
                        << QStringList{"Willkommen bei Olvarin",
                                       "Lokaler Tresor",
                                       "Lokalen Tresor erstellen",
                                       "Das Passwort muss mindestens 8 Zeichen lang sein",
                                       "Lokaler Tresor",
                                       "Entsperren",
                                       "Anzeigen"};
}

void TestLocalPages::entryPagesSpeakTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    LocalTestEnv env;
    {
        Shown<ModePickerPage> ui(env, language);
        QVERIFY(ui.showsLabel(texts[0]));
        QCOMPARE(ui.button("localCard")->findChild<QLabel *>("cardTitle")->text(), texts[1]);
        QCOMPARE(ui.button("localCard")->accessibleName(), texts[1]);
    }
    {
        Shown<LocalSetupPage> ui(env, language);
        QVERIFY(ui.showsLabel(texts[2]));
        ui.field("passwordField")->setText(QStringLiteral("1234567"));
        ui.button("submitButton")->click();
        QCOMPARE(ui.shownText("passwordError"), texts[3]);
        QVERIFY(!ui.field("passwordField")->accessibleName().isEmpty());
        QVERIFY(!ui.field("confirmField")->accessibleName().isEmpty());
    }
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    env.vault().lock();
    {
        Shown<LocalLoginPage> ui(env, language);
        QVERIFY(ui.showsLabel(texts[4]));
        QCOMPARE(ui.button("submitButton")->text(), texts[5]);
        QCOMPARE(ui.button("submitButton")->accessibleName(), texts[5]);
        QCOMPARE(ui.eye("passwordField")->accessibleName(), texts[6]);
        QCOMPARE(ui.field("passwordField")->accessibleName(), ui.label("passwordLabel")->text());
    }
}

void TestLocalPages::loginEmptyAndEyeButton()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    env.vault().lock();
    Shown<LocalLoginPage> ui(env);
    ui.button("submitButton")->click();
    QCOMPARE(ui.shownText("passwordError"), QStringLiteral("Enter your password"));
    QVERIFY(std::holds_alternative<LocalAuthIdle>(env.authState()));

    env.auth().login(QStringLiteral("bad one"));
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<LocalAuthError>(env.authState()), 30000);
    QCOMPARE(ui.shownText("passwordError"), QStringLiteral("Incorrect password"));
    ui.eye("passwordField")->click();
    QVERIFY(std::holds_alternative<LocalAuthIdle>(env.authState()));
    QCOMPARE(ui.field("passwordField")->echoMode(), QLineEdit::Normal);
}

void TestLocalPages::formsStandOnTheCardsOfTheOtherScreens_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<bool>("dark");
    for (const bool login : {false, true}) {
        for (const bool dark : {false, true})
            QTest::addRow("%s, %s", login ? "unlock" : "set-up", dark ? "dark" : "light") << login << dark;
    }
}

// The form's card is filled as the cards of the other screens are, not an old grey frame.
void TestLocalPages::formsStandOnTheCardsOfTheOtherScreens()
{
    QFETCH(bool, login);
    QFETCH(bool, dark);
    AppTheme::apply(qApp, dark);
    LocalTestEnv env;
    const auto cardFill = [](QWidget *page, QWidget &root) {
        page->resize(root.size());
        auto *card = page->findChild<QFrame *>("formCard");
        if (!card)
            return QColor();
        QTest::qWait(50);
        const QImage shot = root.grab().toImage();
        return shot.pixelColor(card->mapTo(&root, QPoint(card->width() / 2, 6)) * shot.devicePixelRatio());
    };
    QColor fill;
    if (login) {
        awaitTask(env.auth().createVault(kLocalVaultPassword));
        env.vault().lock();
        Shown<LocalLoginPage> ui(env);
        fill = cardFill(ui.page, ui.root);
    } else {
        Shown<LocalSetupPage> ui(env);
        fill = cardFill(ui.page, ui.root);
    }
    const QColor card = AppTheme::schemeFor(dark).surfaceContainerLow;
    QVERIFY2(std::abs(fill.red() - card.red()) <= 2 && std::abs(fill.green() - card.green()) <= 2
                 && std::abs(fill.blue() - card.blue()) <= 2,
             qPrintable(fill.name() + QStringLiteral(" where a card is ") + card.name()));
}

void TestLocalPages::loginSwitchToServer()
{
    LocalTestEnv env;
    awaitTask(env.auth().createVault(kLocalVaultPassword));
    env.vault().lock();
    QCOMPARE(awaitTask(env.container->future(vaultModeProvider)), std::optional<VaultMode>(VaultMode::Local));
    Shown<LocalLoginPage> ui(env);
    ui.button("switchToServerButton")->click();
    QTRY_COMPARE(env.setting("vault_mode"), QStringLiteral("server"));
    QCOMPARE(awaitTask(env.container->future(vaultModeProvider)), std::optional<VaultMode>(VaultMode::Server));
    QVERIFY(env.setting("standalone_salt"));
}

void TestLocalPages::modePickerStoresFirstChoiceOnly()
{
    LocalTestEnv env;
    QCOMPARE(awaitTask(env.container->future(vaultModeProvider)), std::nullopt);
    Shown<ModePickerPage> ui(env);
    QCOMPARE(ui.button("localCard")->findChild<QLabel *>("cardTitle")->text(), QStringLiteral("Local vault"));
    ui.button("localCard")->click();
    ui.button("serverCard")->click();
    QVERIFY(ui.page->isBusy());
    QTRY_COMPARE(env.setting("vault_mode"), QStringLiteral("standalone"));
    QCOMPARE(awaitTask(env.container->future(vaultModeProvider)), std::optional<VaultMode>(VaultMode::Local));
    QTest::qWait(50);
    QCOMPARE(env.setting("vault_mode"), QStringLiteral("standalone"));
}

void TestLocalPages::vaultModeProviderRereadsAfterInvalidation()
{
    LocalTestEnv env;
    // A stored text of neither mode reads as no choice; the store's kept texts stay as they were.
    env.preferences->setValue("sv_vault_mode", "something else");
    QCOMPARE(awaitTask(env.container->future(vaultModeProvider)), std::optional<VaultMode>());
    env.preferences->setValue("sv_vault_mode", "server");
    QCOMPARE(awaitTask(env.container->future(vaultModeProvider)), std::optional<VaultMode>());
    env.container->invalidate(vaultModeProvider);
    QCOMPARE(awaitTask(env.container->future(vaultModeProvider)), std::optional<VaultMode>(VaultMode::Server));
}

OLVARIN_TEST(TestLocalPages)
#include "tst_local_pages.moc"
