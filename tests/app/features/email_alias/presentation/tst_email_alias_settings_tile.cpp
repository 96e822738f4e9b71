/*
 * Checks the settings card for the alias service: what it shows for a stored configuration, and
 * how saving, removing and a failed save change both the card and the store. Each case builds the
 * fixture, places the card in its root widget and works through the card's own controls. The card
 * loads its configuration after it is shown, so a case has to let the event loop run before it
 * checks or edits anything.
 */
#include "features/email_alias/presentation/email_alias_settings_tile.h"

#include "alias_screen_fixture.h"
#include "support/child_named.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A small view of the card that looks its children up by name on each call, so a reading reflects
// the current state. It does not own the tile; the fixture's root does.
struct Card
{
    EmailAliasSettingsTile *tile;

    QString subtitle() const { return childNamed<QLabel>(tile, "cardSubtitle")->text(); }
    // isHidden() reports the label's own state, whereas isVisible() would also depend on whether
    // its ancestors are shown.
    bool markShown() const { return !childNamed<QLabel>(tile, "configuredMark")->isHidden(); }
    QLineEdit *key() const { return childNamed<QLineEdit>(tile, "apiKeyField"); }
    QPushButton *button(const char *name) const { return childNamed<QPushButton>(tile, QString::fromLatin1(name)); }
};

// Meant to be called once per fixture, because a widget that already has a layout does not accept
// a second one.
Card showCard(AliasScreenFixture &f)
{
    auto *tile = new EmailAliasSettingsTile(*f.container, f.root.get());
    f.root->setLayout(new QVBoxLayout);
    f.root->layout()->addWidget(tile);
    tile->show();
    // The key field and buttons are checked for visibility and typed into, so the card must be
    // open.
    tile->setExpanded(true);
    return Card{tile};
}

} // namespace

class TestEmailAliasSettingsTile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsTheStoredConfiguration()
    {
        AliasScreenFixture f(QStringLiteral("addy"), QStringLiteral("K-9"));
        Card card = showCard(f);
        QTRY_COMPARE(card.tile->chosenProvider(), EmailAliasProvider::Addy); // read after its first frame
        QCOMPARE(card.subtitle(), QStringLiteral("AnonAddy"));
        QVERIFY(card.markShown());
        QVERIFY(card.button("addySegment")->isChecked());
        QCOMPARE(card.key()->text(), QStringLiteral("K-9"));
        // The stored key is loaded into the field but displayed masked.
        QCOMPARE(card.key()->echoMode(), QLineEdit::Password);
        QCOMPARE(card.key()->accessibleName(), QStringLiteral("API Key"));
        QCOMPARE(card.key()->placeholderText(), QStringLiteral("Paste your API key here"));
        QVERIFY(card.button("clearConfiguration")->isVisible());
    }

    void savingABlankKeyLeavesTheConfigurationIncomplete()
    {
        AliasScreenFixture f;
        Card card = showCard(f);
        // A fixed wait is used because an empty configuration changes nothing on the card that a
        // QTRY macro could wait for.
        QTest::qWait(50); // its first frame reads the (empty) configuration
        QCOMPARE(card.subtitle(), QStringLiteral("Generate disposable addresses with SimpleLogin or AnonAddy"));
        QVERIFY(!card.markShown());
        QVERIFY(!card.button("clearConfiguration")->isVisible());
        // SimpleLogin is the preselected choice when no provider is stored.
        QCOMPARE(card.tile->chosenProvider(), EmailAliasProvider::Simplelogin);

        card.button("addySegment")->click();
        // Three blanks count as no key: the provider is saved, but no keychain entry is made and
        // the card stays unmarked.
        QTest::keyClicks(card.key(), "   ");
        card.button("saveConfiguration")->click();
        QTRY_VERIFY(card.tile->isSaved());
        QCOMPARE(card.button("saveConfiguration")->text(), QStringLiteral("Configuration saved"));
        QCOMPARE(f.store.setting("email_alias_provider"), std::optional<QString>("addy"));
        QVERIFY(!f.store.keychain->entries().contains(QStringLiteral("sv_email_alias_api_key")));
        // The subtitle names a provider only once the configuration is complete, so saving "addy"
        // alone leaves the general text.
        QCOMPARE(card.subtitle(), QStringLiteral("Generate disposable addresses with SimpleLogin or AnonAddy"));
        QVERIFY(!card.markShown());
        // The saved note lasts 2 s on the fake clock, after which the button can offer saving
        // again.
        f.clock->advance(2s);
        QVERIFY(!card.tile->isSaved());
        QCOMPARE(card.button("saveConfiguration")->text(), QStringLiteral("Save"));
    }

    void removingKeepsTheChoiceAndEmptiesTheKey()
    {
        AliasScreenFixture f(QStringLiteral("addy"), QStringLiteral("K"));
        Card card = showCard(f);
        QTRY_COMPARE(card.key()->text(), QStringLiteral("K"));
        card.button("clearConfiguration")->click();
        // Removal finishes through the event loop, and the emptied field is the sign that it is
        // done.
        QTRY_VERIFY(card.key()->text().isEmpty());
        QCOMPARE(f.store.setting("email_alias_provider"), std::optional<QString>(""));
        QVERIFY(!f.store.keychain->entries().contains(QStringLiteral("sv_email_alias_api_key")));
        // The store no longer names a provider, but the card keeps the user's choice, so a new key
        // can be entered without choosing again.
        QCOMPARE(card.tile->chosenProvider(), EmailAliasProvider::Addy);
        QVERIFY(!card.markShown());
        QVERIFY(!card.button("clearConfiguration")->isVisible());
    }

    void aFailedSaveSaysSoAndCanBeTriedAgain()
    {
        AliasScreenFixture f;
        Card card = showCard(f);
        QTest::qWait(50);
        // Set only after the card has loaded, so it is the save that fails and not the first read.
        f.store.keychain->setFailing(true);
        QTest::keyClicks(card.key(), "K");
        card.button("saveConfiguration")->click();
        // Waits for the attempt to end, whatever its result; the checks below then establish that
        // it failed.
        QTRY_VERIFY(!card.tile->isSaving());
        QVERIFY(!card.tile->isSaved());
        QVERIFY(card.button("saveConfiguration")->isEnabled());
        QVERIFY(!awaitTask(f.container->future(emailAliasConfigProvider)).isConfigured());
        f.store.keychain->setFailing(false);
        // The key is not typed again: the failed save must have left "K" in the field for this
        // click to succeed.
        card.button("saveConfiguration")->click();
        QTRY_VERIFY(card.tile->isSaved());
        QCOMPARE(card.subtitle(), QStringLiteral("SimpleLogin"));
    }
};

OLVARIN_TEST(TestEmailAliasSettingsTile)
#include "tst_email_alias_settings_tile.moc"
