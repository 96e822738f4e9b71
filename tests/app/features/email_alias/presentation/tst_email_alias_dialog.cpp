/*
 * Drives the alias dialog by clicking its real widgets, on its own and from the vault editor, with
 * a local server answering its requests. The dialog asks for an alias as soon as it opens, so
 * handlers and configuration must be in place before it is shown. Network results arrive through
 * the event loop and are awaited with QTRY macros, while effects of a click that need no answer
 * are checked at once. Time in the copy test moves only by the fake clock.
 */
#include "features/email_alias/presentation/email_alias_dialog.h"
#include "features/email_alias/presentation/email_alias_settings_tile.h"
#include "features/email_alias/presentation/info_banner.h"
#include "features/vault/presentation/edit/edit_field.h"
#include "features/vault/presentation/edit/vault_edit_page.h"

#include "alias_screen_fixture.h"
#include "support/child_named.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// False both for a missing widget and for a hidden one. isVisible() also needs each ancestor to be
// visible, so the dialog must be on screen.
bool shown(QWidget *parent, const char *name)
{
    QWidget *w = childNamed<QWidget>(parent, QString::fromLatin1(name));
    return w && w->isVisible();
}

// The banner must exist, as its pointer is used unchecked; the callers test shown() first.
QString bannerText(QWidget *parent, const char *name)
{
    return childNamed<InfoBanner>(parent, QString::fromLatin1(name))->text();
}

} // namespace

class TestEmailAliasDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void makesAnAliasOnOpeningAndHandsItBack()
    {
        AliasScreenFixture f(QStringLiteral("simplelogin"), QStringLiteral("K"));
        QString chosen;
        // The callback writes to the local chosen by reference, so chosen has to stay in scope for
        // as long as the dialog can call it.
        EmailAliasDialog *dialog = EmailAliasDialog::ask(*f.container, f.root.get(), [&](QString a) { chosen = a; });
        // Nothing has been clicked yet: opening the dialog is what starts the first request.
        QTRY_COMPARE(dialog->alias(), std::optional<QString>("first@simplelogin.com"));
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(childNamed<QLabel>(dialog, "providerChip")->text(), QStringLiteral("SimpleLogin"));
        QCOMPARE(childNamed<QLabel>(dialog, "aliasText")->text(), QStringLiteral("first@simplelogin.com"));
        QVERIFY(shown(dialog, "regenerate"));

        // Replaced between the two requests, so the second address can only come from the new one.
        f.server.setHandler([](const TestHttpRequest &) {
            return TestHttpResponse::json(201, R"({"email":"second@simplelogin.com"})");
        });
        childNamed<QPushButton>(dialog, "regenerate")->click();
        // Checked straight after the click, without running the event loop, so the answer cannot
        // have arrived yet.
        QVERIFY(dialog->isBusy());
        QVERIFY(!shown(dialog, "regenerate")); // one request at a time
        QVERIFY(shown(dialog, "use"));         // still offers the alias made before
        QTRY_COMPARE(dialog->alias(), std::optional<QString>("second@simplelogin.com"));
        childNamed<QPushButton>(dialog, "use")->click();
        // The callback gets the alias shown last, not the first one made.
        QCOMPARE(chosen, QStringLiteral("second@simplelogin.com"));
        QVERIFY(!dialog->isVisible());
    }

    void aRefusedKeyShowsTheProviderErrorAndCanBeTriedAgain()
    {
        AliasScreenFixture f(QStringLiteral("addy"), QStringLiteral("bad"));
        // Must come before the dialog is shown, since the fixture's own handler would otherwise
        // answer the opening request with an alias.
        f.server.setHandler(
            [](const TestHttpRequest &) { return TestHttpResponse::json(401, R"({"message":"Unauthenticated."})"); });
        // The root widget is the parent and deletes the dialog when the fixture ends.
        auto *dialog = new EmailAliasDialog(*f.container, f.root.get());
        dialog->show();
        QTRY_COMPARE(dialog->errorKind(), EmailAliasDialog::ErrorKind::ApiError);
        QVERIFY(shown(dialog, "errorBanner"));
        QCOMPARE(bannerText(dialog, "errorBanner"),
                 QStringLiteral("Error contacting the provider. Check your API key."));
        // No alias has been made yet, so there is nothing to hand back; after a failed first
        // request only trying again is offered.
        QVERIFY(!shown(dialog, "use"));

        f.server.setHandler([](const TestHttpRequest &) {
            return TestHttpResponse::json(201, R"({"data":{"email":"ok@anonaddy.me"}})");
        });
        childNamed<QPushButton>(dialog, "regenerate")->click();
        QTRY_COMPARE(dialog->alias(), std::optional<QString>("ok@anonaddy.me"));
        // A later success must also take the earlier error off the screen.
        QVERIFY(!shown(dialog, "errorBanner"));
    }

    void aProviderWithoutKeyIsNotConfigured()
    {
        AliasScreenFixture f(QStringLiteral("addy"));
        auto *dialog = new EmailAliasDialog(*f.container, f.root.get());
        dialog->show();
        QTRY_COMPARE(dialog->errorKind(), EmailAliasDialog::ErrorKind::NotConfigured);
        // The provider is known even though its key is missing, so its chip is still shown.
        QCOMPARE(childNamed<QLabel>(dialog, "providerChip")->text(), QStringLiteral("AnonAddy"));
        QVERIFY(shown(dialog, "notConfiguredBanner"));
        QCOMPARE(bannerText(dialog, "notConfiguredBanner"),
                 QStringLiteral("Configure a provider in Settings → Email Alias before generating."));
        QVERIFY(!shown(dialog, "regenerate"));
        QVERIFY(!shown(dialog, "use"));
        // The missing key is noticed before any request, so the server's log stays empty.
        QVERIFY(f.server.requests().isEmpty());
    }

    // The service can be set up from the dialog itself; "New alias" then works with the new key.
    void settingsReachedFromTheDialogTakeEffectAtOnce()
    {
        AliasScreenFixture f;
        auto *dialog = new EmailAliasDialog(*f.container, f.root.get());
        dialog->show();
        QTRY_COMPARE(dialog->errorKind(), EmailAliasDialog::ErrorKind::NotConfigured);
        // With no provider stored there is no name to put on the chip, unlike in the case above.
        QVERIFY(!shown(dialog, "providerChip"));
        childNamed<QToolButton>(dialog, "aliasSettings")->click();
        // The settings tile opens inside the dialog, so it is found among the dialog's children.
        auto *tile = dialog->findChild<EmailAliasSettingsTile *>();
        QVERIFY(tile && tile->isVisible());
        childNamed<QPushButton>(tile, "addySegment")->click();
        // The blanks around the key are typed on purpose: "  NEWKEY " has to be sent as "Bearer
        // NEWKEY", which the last check confirms.
        QTest::keyClicks(childNamed<QLineEdit>(tile, "apiKeyField"), "  NEWKEY ");
        childNamed<QPushButton>(tile, "saveConfiguration")->click();
        // Saving finishes later, through the event loop; a new alias requested before that could
        // still meet the old configuration.
        QTRY_VERIFY(tile->isSaved());
        QVERIFY(shown(dialog, "regenerate"));
        childNamed<QPushButton>(dialog, "regenerate")->click();
        // This is the address the fixture returns on the Addy path, so the provider chosen in the
        // tile is the one that was asked.
        QTRY_COMPARE(dialog->alias(), std::optional<QString>("first@anonaddy.me"));
        QCOMPARE(f.server.requests().last().header("Authorization"), QByteArray("Bearer NEWKEY"));
    }

    void theCopyMarkLastsTwoSecondsFromTheFirstCopy()
    {
        AliasScreenFixture f(QStringLiteral("simplelogin"), QStringLiteral("K"));
        auto *dialog = new EmailAliasDialog(*f.container, f.root.get());
        dialog->show();
        QTRY_VERIFY(dialog->alias());
        auto *copy = childNamed<QToolButton>(dialog, "copy");
        QCOMPARE(copy->toolTip(), QStringLiteral("Copy"));
        copy->click();
        QCOMPARE(f.clipboard->text(), QStringLiteral("first@simplelogin.com"));
        // The alias is copied as plain content, not as a secret, which fits the last check: it is
        // still on the clipboard a minute later.
        QCOMPARE(f.clipboard->lastContent(), Clipboard::Content::Plain);
        QVERIFY(dialog->isCopied());
        f.clock->advance(1s);
        // The second copy comes 1 s after the first and must not extend the mark. It ends at 1 s +
        // 1 s = 2 s; a restarted timer would keep it until 3 s.
        copy->click();
        f.clock->advance(1s);
        QVERIFY(!dialog->isCopied());
        f.clock->advance(60s);
        QCOMPARE(f.clipboard->text(), QStringLiteral("first@simplelogin.com")); // never cleared
    }

    void theEditorPutsTheAliasIntoTheUsername()
    {
        AliasScreenFixture f(QStringLiteral("simplelogin"), QStringLiteral("K"));
        VaultItem item = VaultEditPage::blankItem(CipherType::Login);
        item.name = QStringLiteral("Shop");
        // An existing username shows the difference between cancelling, which keeps it, and using
        // the alias, which replaces it.
        item.login->username = QStringLiteral("old@mail.example");
        item.login->password = QStringLiteral("secret");
        VaultEditPage *page = VaultEditPage::open(f.root.get(), *f.container, item);
        auto *button = childNamed<QToolButton>(page, "generateAlias");
        QCOMPARE(button->toolTip(), QStringLiteral("Generate email alias"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Generate email alias"));
        button->click();
        auto *dialog = page->findChild<EmailAliasDialog *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->alias());
        // An alias has already been made at this point, so cancelling must discard it and not
        // write it to the field.
        childNamed<QPushButton>(dialog, "cancel")->click();
        auto *username = childNamed<EditField>(page, "username");
        QCOMPARE(username->text(), QStringLiteral("old@mail.example"));

        button->click();
        // The first dialog may still be among the page's children, so finding one is not enough.
        // The lookup is repeated until it yields a dialog that is visible and holds an alias.
        QTRY_VERIFY((dialog = page->findChild<EmailAliasDialog *>()) && dialog->isVisible() && dialog->alias());
        childNamed<QPushButton>(dialog, "use")->click();
        QCOMPARE(username->text(), QStringLiteral("first@simplelogin.com"));
        // Only the username may change; the other login fields keep what the item had.
        QCOMPARE(childNamed<EditField>(page, "password")->text(), QStringLiteral("secret"));
    }
};

OLVARIN_TEST(TestEmailAliasDialog)
#include "tst_email_alias_dialog.moc"
