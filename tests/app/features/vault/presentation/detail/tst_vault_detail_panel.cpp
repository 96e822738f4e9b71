#include "app/features/reprompt/reprompt_test_env.h"

#include "core/failure_text.h"
#include "core/l10n/locale_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/snack_bar.h"
#include "features/totp/presentation/totp_widget.h"
#include "features/vault/presentation/detail/attachment_section.h"
#include "features/vault/domain/item_details_schema.h"
#include "features/vault/presentation/detail/detail_header.h"
#include "features/vault/presentation/detail/detail_sections.h"
#include "features/vault/presentation/detail/url_safety_marks.h"
#include "features/vault/presentation/detail/vault_detail_panel.h"
#include "support/fake_clipboard.h"
#include "support/fake_vault_store.h"
#include "test_main/olvarin_test.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

const QString kMask12(12, QChar(0x2022));
const QString kMask8(8, QChar(0x2022));
const QString kMask32(32, QChar(0x2022));

class ScriptedUrlSafety : public UrlSafetyMarks
{
public:
    QHash<QString, std::optional<UrlThreatType>> flagged;
    bool isUrlFlagged(const QString &url) const override { return flagged.contains(url); }
    std::optional<UrlThreatType> threatTypeFor(const QString &url) const override { return flagged.value(url); }
};

VaultItem login(const QString &id, int reprompt = 0)
{
    VaultItem item;
    item.id = id;
    item.name = QStringLiteral("Item ") + id;
    item.type = CipherType::Login;
    item.reprompt = reprompt;
    LoginDetails d;
    d.username = QStringLiteral("alice");
    d.password = QStringLiteral("hunter2");
    item.login = d;
    return item;
}

} // namespace

class TestVaultDetailPanel : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeVaultStore> store; // the vault the panel reads, and where the item's own changes go
    std::shared_ptr<FakeClipboard> clipboard;
    std::shared_ptr<ScriptedUrlSafety> safety;
    std::unique_ptr<RepromptTestEnv> env;
    VaultDetailPanel *panel = nullptr;

    void show(const VaultItem &item)
    {
        store->items.removeIf([&](const VaultItem &held) { return held.id == item.id; });
        store->items.append(item);
        panel->setItem(item);
    }
    QWidget *row(const QString &key) const { return panel->findChild<QWidget *>(QStringLiteral("field_") + key); }
    QString value(const QString &key) const
    {
        QWidget *r = row(key);
        return r ? r->findChild<QLabel *>("value")->text() : QString();
    }
    void click(const QString &key, const char *button)
    {
        QWidget *r = row(key);
        QVERIFY2(r, qPrintable(key));
        r->findChild<QToolButton *>(button)->click();
    }
    QToolButton *headerButton(const char *name) const
    {
        return panel->findChild<QWidget *>("detailHeader")->findChild<QToolButton *>(name);
    }
    // Answers the open re-prompt with the password (a wrong one keeps it open).
    static void answerReprompt(const QString &password)
    {
        RepromptDialog *dialog = RepromptTestEnv::openDialog();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->field(), password);
        QTest::keyClick(dialog->field(), Qt::Key_Return);
    }
    static void cancelReprompt()
    {
        RepromptDialog *dialog = RepromptTestEnv::openDialog();
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>("repromptCancel")->click();
        QTRY_VERIFY(!RepromptTestEnv::findDialog());
    }

    template<typename Details, std::size_t N>
    void checkPageOfTable(CipherType type, const DetailsField<Details> (&rows)[N],
                          std::optional<Details> VaultItem::*slot)
    {
        VaultItem item;
        item.id = QStringLiteral("1");
        item.name = QStringLiteral("Item");
        item.type = type;
        Details values;
        for (std::size_t i = 0; i < N; ++i)
            values.*rows[i].member = QStringLiteral("value %1").arg(i);
        item.*slot = values;
        show(item);
        const auto l = AppLocalizations::of(panel);
        QVERIFY(l);
        const auto keyOf = [&](const FieldScreens &screens) {
            return screens.pageKey ? QString::fromLatin1(screens.pageKey) : ((*l).*screens.label)();
        };
        for (std::size_t i = 0; i < N; ++i) {
            const FieldScreens &screens = rows[i].screens;
            const QString shown = QStringLiteral("value %1").arg(i);
            if (screens.page == FieldOnPage::Own)
                continue;
            if (screens.page == FieldOnPage::Absent) {
                for (const QLabel *label : panel->findChildren<QLabel *>())
                    QVERIFY2(label->text() != shown, rows[i].name);
                continue;
            }
            const QString key = keyOf(screens);
            QVERIFY2(row(key), rows[i].name);
            QCOMPARE(row(key)->findChild<QLabel *>("label")->text(), ((*l).*screens.label)());
            const bool secret = screens.page == FieldOnPage::Secret;
            QCOMPARE(value(key) == shown, !secret);
            QCOMPARE(bool(row(key)->findChild<QToolButton *>("reveal")), secret);
            if (screens.page == FieldOnPage::Plain) {
                QVERIFY2(!row(key)->findChild<QToolButton *>("copy"), rows[i].name);
                continue;
            }
            click(key, "copy");
            QTRY_COMPARE(clipboard->text(), shown);
        }
        for (std::size_t i = 0; i < N; ++i)
            values.*rows[i].member = QString();
        item.*slot = values;
        show(item);
        for (std::size_t i = 0; i < N; ++i) {
            if (rows[i].screens.page != FieldOnPage::Own && rows[i].screens.page != FieldOnPage::Absent)
                QVERIFY2(!row(keyOf(rows[i].screens)), rows[i].name);
        }
    }

private Q_SLOTS:
    void init()
    {
        store = std::make_shared<FakeVaultStore>();
        clipboard = std::make_shared<FakeClipboard>();
        safety = std::make_shared<ScriptedUrlSafety>();
        env = std::make_unique<RepromptTestEnv>(std::vector<Override>{
            vaultStoreProvider.overrideWithValue(store),
            clipboardProvider.overrideWithValue(clipboard),
            urlSafetyMarksProvider.overrideWithValue(safety),
        });
        store->load({});
        panel = new VaultDetailPanel(*env->container, env->root.get());
        panel->resize(700, 800);
        env->root->show();
    }
    void cleanup()
    {
        env.reset();
        panel = nullptr;
    }

    void masks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("password") << 0;
        QTest::newRow("hidden custom field") << 1;
        QTest::newRow("ssh private key") << 2;
    }
    void masks()
    {
        QFETCH(int, kind);
        VaultItem item = login(QStringLiteral("1"));
        if (kind == 0) {
            item.login->username.reset();
            show(item);
            QCOMPARE(value(QStringLiteral("password")), kMask12);
            QVERIFY(!row(QStringLiteral("username")));
        } else if (kind == 1) {
            item.fields = {CustomField{
                QStringLiteral("pin"), QStringLiteral("a very long hidden value"), CustomFieldType::Hidden, {}}};
            show(item);
            QCOMPARE(panel->findChild<QWidget *>("customField0")->findChild<QLabel *>("value")->text(), kMask8);
        } else {
            item.type = CipherType::SshKey;
            item.login.reset();
            item.sshKey = SshKeyDetails{QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nabc"),
                                        QStringLiteral("ssh-ed25519 AAAA"), QStringLiteral("SHA256:xyz")};
            show(item);
            QCOMPARE(panel->findChild<QLabel *>("privateKey")->text(), kMask32);
            QCOMPARE(panel->findChild<QLabel *>("publicKey")->text(), QStringLiteral("ssh-ed25519 AAAA"));
            QCOMPARE(value(QStringLiteral("fingerprint")), QStringLiteral("SHA256:xyz"));
        }
    }

    void detailsRowsShowAndCopyTheirOwnValues_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("login") << int(CipherType::Login);
        QTest::newRow("card") << int(CipherType::Card);
        QTest::newRow("identity") << int(CipherType::Identity);
        QTest::newRow("ssh key") << int(CipherType::SshKey);
    }
    // Each value of a kind that the page shows as a row stands in its row, labelled from the
    // catalogue, masked when secret, with a copy button that copies that value unless it is plain;
    // the values the page does not show appear nowhere; a blank value has no row.
    void detailsRowsShowAndCopyTheirOwnValues()
    {
        QFETCH(int, type);
        switch (CipherType(type)) {
        case CipherType::Login: checkPageOfTable(CipherType::Login, kLoginTextFields, &VaultItem::login); break;
        case CipherType::Card: checkPageOfTable(CipherType::Card, kCardFields, &VaultItem::card); break;
        case CipherType::Identity: checkPageOfTable(CipherType::Identity, kIdentityFields, &VaultItem::identity); break;
        case CipherType::SshKey: checkPageOfTable(CipherType::SshKey, kSshKeyFields, &VaultItem::sshKey); break;
        case CipherType::SecureNote: break;
        }
    }

    void copyGoesToClipboardWithBanner()
    {
        show(login(QStringLiteral("1")));
        click(QStringLiteral("password"), "copy");
        QTRY_COMPARE(clipboard->text(), QStringLiteral("hunter2"));
        QVERIFY(panel->isBannerShown());
        QCOMPARE(panel->findChild<QLabel *>("copiedText")->text(), QStringLiteral("Copied to clipboard"));
        QCOMPARE(panel->copiedField(), std::optional<QString>(QStringLiteral("password")));
        // A second copy 2 s later does not postpone the first copy's hiding.
        env->signIn.clock->advance(2s);
        click(QStringLiteral("username"), "copy");
        QTRY_COMPARE(clipboard->text(), QStringLiteral("alice"));
        env->signIn.clock->advance(1s);
        QVERIFY(!panel->isBannerShown());
        QVERIFY(!panel->findChild<QWidget *>("copiedBanner")
                || !panel->findChild<QWidget *>("copiedBanner")->isVisible());
    }

    void revealAndHideWithoutReprompt()
    {
        show(login(QStringLiteral("1")));
        click(QStringLiteral("password"), "reveal");
        QTRY_COMPARE(value(QStringLiteral("password")), QStringLiteral("hunter2"));
        click(QStringLiteral("password"), "reveal");
        QTRY_COMPARE(value(QStringLiteral("password")), kMask12);
        QVERIFY(!RepromptTestEnv::findDialog());
    }

    // A selection goes to the X11 primary selection, which the clipboard service never empties:
    // a shown secret leaves only through its copy button.
    void shownSecretsCannotBeSelected_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("secret");
        QTest::newRow("password") << QStringLiteral("password") << QStringLiteral("hunter2");
        QTest::newRow("hidden custom field") << QStringLiteral("field") << QStringLiteral("1234");
        QTest::newRow("ssh private key") << QStringLiteral("key") << QStringLiteral("PRIVATE");
        QTest::newRow("one-time code") << QStringLiteral("totp") << QString();
    }
    void shownSecretsCannotBeSelected()
    {
        QFETCH(QString, kind);
        QFETCH(QString, secret);
        VaultItem item = login(QStringLiteral("1"));
        item.login->totp = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
        item.fields = {CustomField{QStringLiteral("pin"), QStringLiteral("1234"), CustomFieldType::Hidden, {}}};
        if (kind == QLatin1String("key")) {
            item.type = CipherType::SshKey;
            item.login.reset();
            item.sshKey = SshKeyDetails{QStringLiteral("PRIVATE"), QStringLiteral("ssh-ed25519 AAAA"), std::nullopt};
        }
        show(item);
        QLabel *label = nullptr;
        if (kind == QLatin1String("password")) {
            click(QStringLiteral("password"), "reveal");
            label = row(QStringLiteral("password"))->findChild<QLabel *>("value");
        } else if (kind == QLatin1String("field")) {
            panel->findChild<QWidget *>("customField0")->findChild<QToolButton *>("reveal")->click();
            QTRY_VERIFY(panel->findChild<QWidget *>("customField0")->findChild<QLabel *>("value")->text() == secret);
            label = panel->findChild<QWidget *>("customField0")->findChild<QLabel *>("value");
        } else if (kind == QLatin1String("key")) {
            panel->findChild<QToolButton *>("togglePrivateKey")->click();
            QTRY_VERIFY(panel->findChild<QLabel *>("privateKey")->text() == secret);
            label = panel->findChild<QLabel *>("privateKey");
        } else {
            label = panel->findChild<QLabel *>("totpCode");
            QVERIFY(label);
            secret = panel->findChild<TotpWidget *>()->code();
        }
        QVERIFY(label);
        QTRY_COMPARE(label->text().remove(QLatin1Char(' ')), secret);
        QCOMPARE(label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard),
                 Qt::TextInteractionFlags());
    }

    // The acceptance flow: ask on first copy, keep focus after a wrong password, copy after the
    // right one, do not ask again on the same item, ask again after another item was shown.
    void repromptOncePerShownItem()
    {
        const VaultItem protectedItem = login(QStringLiteral("1"), 1);
        show(protectedItem);
        click(QStringLiteral("password"), "copy");
        RepromptDialog *dialog = RepromptTestEnv::openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("repromptTitle")->text(), QStringLiteral("Verification required"));
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTest::keyClicks(dialog->field(), QStringLiteral("nope"));
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QTRY_COMPARE(dialog->findChild<QLabel *>("repromptError")->text(), QStringLiteral("Incorrect password"));
        QTRY_VERIFY(!dialog->isBusy());
        QVERIFY(dialog->field()->hasFocus());
        QVERIFY(clipboard->text().isEmpty());
        QTest::keyClicks(dialog->field(), QStringLiteral("correct horse"));
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QTRY_COMPARE(clipboard->text(), QStringLiteral("hunter2"));

        // Further actions on the same item do not ask, also after the vault state changed.
        panel->setItem(protectedItem);
        click(QStringLiteral("username"), "copy");
        QTRY_COMPARE(clipboard->text(), QStringLiteral("alice"));
        click(QStringLiteral("password"), "reveal");
        QTRY_COMPARE(value(QStringLiteral("password")), QStringLiteral("hunter2"));
        QVERIFY(!RepromptTestEnv::findDialog());

        // Another item, then this one again: asks again, and everything is hidden again.
        show(login(QStringLiteral("2")));
        show(protectedItem);
        QCOMPARE(value(QStringLiteral("password")), kMask12);
        click(QStringLiteral("username"), "copy");
        cancelReprompt();
        QTest::qWait(20);
        QCOMPARE(clipboard->text(), QStringLiteral("alice"));
        QCOMPARE(clipboard->copied.size(), 2);
    }

    void cancelledRepromptDoesNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("copy") << QStringLiteral("copy");
        QTest::newRow("reveal") << QStringLiteral("reveal");
        QTest::newRow("edit") << QStringLiteral("edit");
        QTest::newRow("quick fill") << QStringLiteral("quickFill");
        QTest::newRow("open url") << QStringLiteral("openUrl");
        QTest::newRow("open uri row") << QStringLiteral("openUri");
        QTest::newRow("custom field copy") << QStringLiteral("fieldCopy");
        QTest::newRow("custom field reveal") << QStringLiteral("fieldReveal");
    }
    void cancelledRepromptDoesNothing()
    {
        QFETCH(QString, action);
        VaultItem item = login(QStringLiteral("1"), 1);
        item.login->uris = {QStringLiteral("https://example.com")};
        item.fields = {CustomField{QStringLiteral("pin"), QStringLiteral("1234"), CustomFieldType::Hidden, {}}};
        show(item);
        int signals_ = 0;
        connect(panel, &VaultDetailPanel::editRequested, this, [&] { ++signals_; });
        connect(panel, &VaultDetailPanel::quickFillRequested, this, [&] { ++signals_; });
        connect(panel, &VaultDetailPanel::launchRequested, this, [&] { ++signals_; });
        const auto trigger = [&] {
            if (action == QLatin1String("copy"))
                click(QStringLiteral("password"), "copy");
            else if (action == QLatin1String("reveal"))
                click(QStringLiteral("password"), "reveal");
            else if (action == QLatin1String("openUri"))
                panel->findChild<QWidget *>("uriRow")->findChild<QToolButton *>("openUri")->click();
            else if (action == QLatin1String("fieldCopy"))
                panel->findChild<QWidget *>("customField0")->findChild<QToolButton *>("copy")->click();
            else if (action == QLatin1String("fieldReveal"))
                panel->findChild<QWidget *>("customField0")->findChild<QToolButton *>("reveal")->click();
            else
                headerButton(action.toLatin1().constData())->click();
        };
        trigger();
        cancelReprompt();
        QTest::qWait(20);
        QCOMPARE(signals_, 0);
        QVERIFY(clipboard->copied.isEmpty());
        QVERIFY(!panel->isBannerShown());
        QCOMPARE(value(QStringLiteral("password")), kMask12);
        QCOMPARE(panel->findChild<QWidget *>("customField0")->findChild<QLabel *>("value")->text(), kMask8);

        // After a verified re-prompt the same action goes through.
        const auto fieldValue = [&] {
            return panel->findChild<QWidget *>("customField0")->findChild<QLabel *>("value")->text();
        };
        const auto done = [&] {
            if (action == QLatin1String("copy"))
                return clipboard->text() == QLatin1String("hunter2");
            if (action == QLatin1String("reveal"))
                return value(QStringLiteral("password")) == QLatin1String("hunter2");
            if (action == QLatin1String("fieldCopy"))
                return clipboard->text() == QLatin1String("1234");
            if (action == QLatin1String("fieldReveal"))
                return fieldValue() == QLatin1String("1234");
            return signals_ == 1;
        };
        trigger();
        answerReprompt(QStringLiteral("correct horse"));
        QTRY_VERIFY(done());
    }

    // The favourite button is a toggle: checked for a favourite, so that a screen reader says
    // whether the item is one, with the star filled.
    void favouriteButtonTellsItsState_data()
    {
        QTest::addColumn<bool>("favorite");
        QTest::newRow("favourite") << true;
        QTest::newRow("not a favourite") << false;
    }
    void favouriteButtonTellsItsState()
    {
        QFETCH(bool, favorite);
        VaultItem item = login(QStringLiteral("1"));
        item.favorite = favorite;
        show(item);
        QToolButton *button = headerButton("favorite");
        QVERIFY(button->isCheckable());
        QCOMPARE(button->isChecked(), favorite);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Favorite"));
        QVERIFY(iface->state().checkable);
        QCOMPARE(bool(iface->state().checked), favorite);
        // A filled star covers far more of its square than the outline.
        const QImage star = button->icon().pixmap(20).toImage().convertToFormat(QImage::Format_ARGB32);
        int covered = 0;
        for (int y = 0; y < star.height(); ++y)
            for (int x = 0; x < star.width(); ++x)
                covered += qAlpha(star.pixel(x, y)) > 128;
        QCOMPARE(covered > star.width() * star.height() / 4, favorite);
    }

    // A screen reader presses (or toggles) the star through its accessible actions, as a mouse
    // click does; the star offered them and did nothing.
    void favouriteAnswersTheAccessibleActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("press") << QAccessibleActionInterface::pressAction();
        QTest::newRow("toggle") << QAccessibleActionInterface::toggleAction();
    }
    void favouriteAnswersTheAccessibleActions()
    {
        QFETCH(QString, action);
        show(login(QStringLiteral("1")));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(headerButton("favorite"));
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        QVERIFY2(actions->actionNames().contains(action), qPrintable(actions->actionNames().join(u',')));
        actions->doAction(action);
        QTRY_COMPARE(store->favoriteToggled, QStringList{"1"});
    }

    void favouriteAndTrashNeverAsk()
    {
        show(login(QStringLiteral("1"), 1));
        headerButton("favorite")->click();
        QTRY_COMPARE(store->favoriteToggled, QStringList{"1"});
        headerButton("moveToTrash")->click();
        QTRY_COMPARE(store->trashed, QStringList{"1"});
        QVERIFY(!RepromptTestEnv::findDialog());
    }

    void trashMessages_data()
    {
        QTest::addColumn<QString>("action"); // the header button, in a trashed item's header but for moveToTrash
        QTest::addColumn<QString>("failingCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("asError");
        QTest::newRow("move to trash") << QStringLiteral("moveToTrash") << QString() << QStringLiteral("Moved to Trash")
                                       << false;
        QTest::newRow("restore") << QStringLiteral("restore") << QString() << QStringLiteral("Item restored") << false;
        // The item stays where it was, and the person reads why in their language.
        const auto localizations = lookupAppLocalizations(QStringLiteral("en"));
        const AppLocalizations &en = *localizations;
        const QString code = FakeVaultStore::kFailingCode;
        const QString failure = failureTextOfCode(en, code);
        QTest::newRow("move to trash fails") << QStringLiteral("moveToTrash") << code << failure << true;
        QTest::newRow("restore fails") << QStringLiteral("restore") << code << failure << true;
        QTest::newRow("delete forever fails") << QStringLiteral("deleteForever") << code << failure << true;
        // Sent, its answer lost: it may well be done, and the next sync tells; no error is shown.
        const QString unconfirmed = QStringLiteral("write_unconfirmed");
        QTest::newRow("move to trash unanswered")
            << QStringLiteral("moveToTrash") << unconfirmed << failureTextOfCode(en, unconfirmed) << false;
        QTest::newRow("delete forever unanswered")
            << QStringLiteral("deleteForever") << unconfirmed << failureTextOfCode(en, unconfirmed) << false;
    }
    void trashMessages()
    {
        QFETCH(QString, action);
        QFETCH(QString, failingCode);
        QFETCH(QString, message);
        QFETCH(bool, asError);
        VaultItem item = login(QStringLiteral("1"));
        if (action != QLatin1String("moveToTrash"))
            item.deletedDate = QDateTime::currentDateTimeUtc();
        if (!failingCode.isEmpty()) {
            store->failingId = item.id;
            store->failingCode = failingCode;
        }
        show(item);
        headerButton(action.toLatin1().constData())->click();
        if (action == QLatin1String("deleteForever")) {
            QDialog *dialog = nullptr;
            QTRY_VERIFY(dialog = panel->findChild<QDialog *>());
            dialog->findChild<QPushButton *>("confirm")->click();
        }
        const QStringList &asked = action == QLatin1String("moveToTrash") ? store->trashed
                                   : action == QLatin1String("restore")   ? store->restored
                                                                          : store->deletedForever;
        QTRY_COMPARE(asked, QStringList{"1"});
        SnackBar *snack = nullptr;
        QTRY_VERIFY((snack = env->root->window()->findChild<SnackBar *>()) && snack->isVisible());
        QCOMPARE(snack->text(), message);
        QCOMPARE(snack->isError(), asError);
    }

    // A card's expiry as the language writes a month and year, with a two-digit month in every
    // language, whether the item holds "7" or "07", "2030" or "30"; what reads as no month and
    // year shows as stored.
    void cardExpiry_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en") << "en"
                            << "7"
                            << "2030"
                            << "07/2030";
        QTest::newRow("de") << "de"
                            << "7"
                            << "2030"
                            << "07.2030";
        QTest::newRow("fr") << "fr"
                            << "7"
                            << "2030"
                            << "07/2030";
        // Spanish writes "7/2030" by its own pattern; a card's month has two digits.
        QTest::newRow("es") << "es"
                            << "7"
                            << "2030"
                            << "07/2030";
        QTest::newRow("it") << "it"
                            << "12"
                            << "2030"
                            << "12/2030";
        QTest::newRow("pt") << "pt"
                            << "7"
                            << "2030"
                            << "07/2030";
        QTest::newRow("two-digit year") << "de"
                                        << "07"
                                        << "30"
                                        << "07.2030";
        QTest::newRow("no such month") << "en"
                                       << "13"
                                       << "2030"
                                       << "13 / 2030";
        QTest::newRow("only a year") << "en"
                                     << ""
                                     << "2030"
                                     << "2030";
    }
    void cardExpiry()
    {
        QFETCH(QString, language);
        QFETCH(QString, month);
        QFETCH(QString, year);
        const auto l = lookupAppLocalizations(language);
        const auto stored = [](const QString &v) { return v.isEmpty() ? std::nullopt : std::optional(v); };
        CardDetails card;
        card.expMonth = stored(month);
        card.expYear = stored(year);
        QTEST(cardExpiryText(*l, card), "shown");
    }

    void expiry_data()
    {
        QTest::addColumn<qint64>("offsetSeconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("30 days 23 hours")
            << qint64((30 * 24 + 23) * 3600) << QStringLiteral("Expires in 30 days") << QStringLiteral("orange");
        QTest::newRow("one minute ago") << qint64(-60) << QStringLiteral("Expired") << QStringLiteral("error");
        QTest::newRow("31 days") << qint64(31 * 24 * 3600) << QStringLiteral("date") << QStringLiteral("variant");
        QTest::newRow("in an hour") << qint64(3600) << QStringLiteral("Expires in 0 days") << QStringLiteral("orange");
    }
    void expiry()
    {
        QFETCH(qint64, offsetSeconds);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        VaultItem item = login(QStringLiteral("1"));
        const QDateTime expiry = env->signIn.clock->now().addSecs(offsetSeconds);
        item.login->passwordExpiresAt = expiry;
        show(item);
        auto *label = panel->findChild<QLabel *>("expiryText");
        QVERIFY(label);
        const QString shown = text == QLatin1String("date") ? LocaleFormat::date(
                                  *lookupAppLocalizations(QStringLiteral("en")), expiry.toLocalTime().date())
                                                            : text;
        QCOMPARE(label->text(), QStringLiteral("Password expiry: ") + shown);
        // The text's colour is the role it names, which the application's style sheet colours.
        const char *expected = colour == QLatin1String("orange")  ? ColorRoles::kWarningText
                               : colour == QLatin1String("error") ? ColorRoles::kErrorText
                                                                  : ColorRoles::kMuted;
        QCOMPARE(ColorRoles::role(label), QLatin1String(expected));
    }

    void headerActionsByState_data()
    {
        QTest::addColumn<bool>("trashed");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("active") << false << QStringList{"favorite", "moveToTrash", "edit", "openUrl", "quickFill"}
                                << QStringList{"restore", "deleteForever"};
        QTest::newRow("trashed") << true << QStringList{"favorite", "restore", "deleteForever"}
                                 << QStringList{"moveToTrash", "edit"};
    }
    void headerActionsByState()
    {
        QFETCH(bool, trashed);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        VaultItem item = login(QStringLiteral("1"));
        item.login->uris = {QStringLiteral("https://example.com")};
        if (trashed)
            item.deletedDate = QDateTime::currentDateTimeUtc();
        show(item);
        for (const QString &name : present)
            QVERIFY2(headerButton(name.toLatin1().constData()), qPrintable(name));
        for (const QString &name : absent)
            QVERIFY2(!headerButton(name.toLatin1().constData()), qPrintable(name));
        if (trashed) {
            QCOMPARE(headerButton("restore")->toolTip(), QStringLiteral("Restore"));
            QCOMPARE(headerButton("deleteForever")->toolTip(), QStringLiteral("Delete Forever"));
        }
    }

    void quickFillAndOpenUrlOnlyWhereTheyApply()
    {
        VaultItem item = login(QStringLiteral("1"));
        item.login->username.reset();
        item.login->password.reset();
        show(item);
        QVERIFY(!headerButton("quickFill"));
        QVERIFY(!headerButton("openUrl"));
        VaultItem note;
        note.id = QStringLiteral("2");
        note.type = CipherType::SecureNote;
        note.notes = QStringLiteral("remember");
        show(note);
        QVERIFY(!headerButton("quickFill"));
        QVERIFY(!headerButton("openUrl"));
        QCOMPARE(panel->findChild<QLabel *>("notesText")->text(), QStringLiteral("remember"));
    }

    void deleteForeverAsksFirst()
    {
        VaultItem item = login(QStringLiteral("1"));
        item.deletedDate = QDateTime::currentDateTimeUtc();
        show(item);
        headerButton("deleteForever")->click();
        QDialog *dialog = nullptr;
        QTRY_VERIFY(dialog = panel->findChild<QDialog *>());
        QCOMPARE(dialog->findChild<QLabel *>("dialogText")->text(),
                 QStringLiteral("This will permanently delete \"Item 1\". This action cannot be undone."));
        dialog->reject();
        QTest::qWait(20);
        QVERIFY(store->deletedForever.isEmpty());
        headerButton("deleteForever")->click();
        QTRY_VERIFY(dialog = panel->findChild<QDialog *>());
        dialog->findChild<QPushButton *>("confirm")->click();
        QTRY_COMPARE(store->deletedForever, QStringList{"1"});
        headerButton("restore")->click();
        QTRY_COMPARE(store->restored, QStringList{"1"});
    }

    void organisationBadgeAndFolder()
    {
        VaultItem item = login(QStringLiteral("1"));
        item.organizationId = QStringLiteral("org");
        item.folderId = QStringLiteral("f1");
        show(item);
        QCOMPARE(panel->findChild<QLabel *>("orgBadge")->text(), QStringLiteral("Organization"));
        QVERIFY(!panel->findChild<QLabel *>("folderName"));
        store->v.contents.folders = {VaultFolder{QStringLiteral("f1"), QStringLiteral("Work")}};
        store->v.contents.collections = {
            VaultCollection{QStringLiteral("c1"), QStringLiteral("Shared"), QStringLiteral("org")}};
        store->publish();
        QCOMPARE(panel->findChild<QLabel *>("orgBadge")->text(), QStringLiteral("Shared"));
        QCOMPARE(panel->findChild<QLabel *>("folderName")->text(), QStringLiteral("Work"));
        QCOMPARE(panel->findChild<QLabel *>("detailType")->text(), QStringLiteral("Login"));
    }

    void narrowHeaderPutsButtonsUnderTitle()
    {
        show(login(QStringLiteral("1")));
        auto *header = panel->findChild<DetailHeader *>();
        header->resize(479, header->height());
        QTRY_VERIFY(!header->isOneRow());
        header->resize(480, header->height());
        QTRY_VERIFY(header->isOneRow());
    }

    void cardRows()
    {
        VaultItem item;
        item.id = QStringLiteral("c");
        item.type = CipherType::Card;
        item.card = CardDetails{QStringLiteral("A. Holder"), QStringLiteral("Visa"), QStringLiteral("4111111111111111"),
                                QStringLiteral("07"),        std::nullopt,           QStringLiteral("123")};
        show(item);
        QCOMPARE(value(QStringLiteral("expiry")), QStringLiteral("07"));
        QCOMPARE(value(QStringLiteral("cardNumber")), kMask12);
        QCOMPARE(value(QStringLiteral("cvv")), kMask12);
        QCOMPARE(value(QStringLiteral("brand")), QStringLiteral("Visa"));
        QVERIFY(!row(QStringLiteral("brand"))->findChild<QToolButton *>("copy"));
        click(QStringLiteral("cvv"), "reveal");
        QTRY_COMPARE(value(QStringLiteral("cvv")), QStringLiteral("123"));
        QCOMPARE(value(QStringLiteral("cardNumber")), kMask12);
        click(QStringLiteral("cardNumber"), "copy");
        QTRY_COMPARE(clipboard->text(), QStringLiteral("4111111111111111"));
    }

    void identityShowsOnlyItsSixteenFields()
    {
        VaultItem item;
        item.id = QStringLiteral("i");
        item.type = CipherType::Identity;
        IdentityDetails d;
        d.ssn = QStringLiteral("123-45-6789");
        d.address3 = QStringLiteral("third line");
        item.identity = d;
        show(item);
        auto *section = panel->findChild<QWidget *>("identitySection");
        QVERIFY(section);
        QVERIFY(section->findChildren<QLabel *>("value").isEmpty());
        d.email = QStringLiteral("me@example.com");
        d.licenseNumber = QStringLiteral("L-1");
        item.identity = d;
        show(item);
        QCOMPARE(value(QStringLiteral("Email")), QStringLiteral("me@example.com"));
        click(QStringLiteral("License number"), "copy");
        QTRY_COMPARE(clipboard->text(), QStringLiteral("L-1"));
        QCOMPARE(panel->copiedField(), std::optional<QString>(QStringLiteral("License number")));
    }

    void customFields()
    {
        VaultItem item = login(QStringLiteral("1"), 1);
        item.fields = {
            CustomField{QStringLiteral("flag"), QStringLiteral("TRUE"), CustomFieldType::Boolean, {}},
            CustomField{QStringLiteral("on"), QStringLiteral("true"), CustomFieldType::Boolean, {}},
            CustomField{QStringLiteral("empty secret"), std::nullopt, CustomFieldType::Hidden, {}},
            CustomField{std::nullopt, QStringLiteral("plain"), CustomFieldType::Text, {}},
        };
        show(item);
        const auto field = [&](int i) { return panel->findChild<QWidget *>(QStringLiteral("customField%1").arg(i)); };
        QCOMPARE(field(0)->findChild<QCheckBox *>("value")->text(), QStringLiteral("false"));
        QVERIFY(!field(0)->findChild<QCheckBox *>("value")->isChecked());
        QCOMPARE(field(1)->findChild<QCheckBox *>("value")->text(), QStringLiteral("true"));
        QVERIFY(!field(1)->findChild<QToolButton *>("copy"));
        QVERIFY(!field(2)->findChild<QToolButton *>("copy"));
        QVERIFY(field(3)->findChildren<QLabel *>().first()->text() == QStringLiteral("\u2014"));
        // Revealing the empty hidden field asks once and then shows a dash; hiding never asks.
        field(2)->findChild<QToolButton *>("reveal")->click();
        answerReprompt(QStringLiteral("correct horse"));
        QTRY_COMPARE(field(2)->findChild<QLabel *>("value")->text(), QStringLiteral("\u2014"));
        field(2)->findChild<QToolButton *>("reveal")->click();
        QTRY_COMPARE(field(2)->findChild<QLabel *>("value")->text(), kMask8);
        QVERIFY(!RepromptTestEnv::findDialog());
        // A field copy shows its own message, not the banner.
        field(3)->findChild<QToolButton *>("copy")->click();
        QTRY_COMPARE(clipboard->text(), QStringLiteral("plain"));
        QVERIFY(!panel->isBannerShown());
    }

    void anotherItemHidesEverything()
    {
        VaultItem item;
        item.id = QStringLiteral("k");
        item.type = CipherType::SshKey;
        item.sshKey = SshKeyDetails{QStringLiteral("PRIVATE"), std::nullopt, std::nullopt};
        item.fields = {CustomField{QStringLiteral("pin"), QStringLiteral("1234"), CustomFieldType::Hidden, {}}};
        show(item);
        panel->findChild<QToolButton *>("togglePrivateKey")->click();
        QTRY_COMPARE(panel->findChild<QLabel *>("privateKey")->text(), QStringLiteral("PRIVATE"));
        panel->findChild<QWidget *>("customField0")->findChild<QToolButton *>("reveal")->click();
        QTRY_COMPARE(panel->findChild<QWidget *>("customField0")->findChild<QLabel *>("value")->text(),
                     QStringLiteral("1234"));
        show(login(QStringLiteral("other")));
        show(item);
        QCOMPARE(panel->findChild<QLabel *>("privateKey")->text(), kMask32);
        QCOMPARE(panel->findChild<QWidget *>("customField0")->findChild<QLabel *>("value")->text(), kMask8);
    }

    void urlSafetyMarks()
    {
        VaultItem item = login(QStringLiteral("1"));
        item.login->uris = {QStringLiteral("https://good.example"), QStringLiteral("https://bad.example"),
                            QStringLiteral("host-only")};
        show(item);
        QVERIFY(panel->findChildren<QWidget *>("threatShield").isEmpty());
        safety->flagged.insert(QStringLiteral("https://bad.example"), UrlThreatType::Phishing);
        Q_EMIT safety->changed();
        const QList<QWidget *> rows = panel->findChildren<QWidget *>("uriRow");
        QCOMPARE(rows.size(), 3);
        QVERIFY(!rows[0]->findChild<QWidget *>("threatShield"));
        QCOMPARE(rows[1]->findChild<QWidget *>("threatShield")->toolTip(), QStringLiteral("Phishing site"));
        QCOMPARE(rows[1]->findChild<QLabel *>("threatText")->text(), QStringLiteral("Phishing site"));
        QCOMPARE(ColorRoles::role(rows[1]->findChild<QLabel *>("uriText")), QLatin1String(ColorRoles::kErrorText));
        int launches = 0;
        QString launched;
        connect(panel, &VaultDetailPanel::launchRequested, this, [&](const QString &uri) {
            ++launches;
            launched = uri;
        });
        rows[2]->findChild<QToolButton *>("openUri")->click();
        QTRY_COMPARE(launches, 1);
        QCOMPARE(launched, QStringLiteral("host-only"));
    }

    void totpShownUnderPasswordWithoutReprompt()
    {
        VaultItem item = login(QStringLiteral("1"), 1);
        item.login->totp = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
        show(item);
        auto *totp = panel->findChild<TotpWidget *>();
        QVERIFY(totp);
        QVERIFY(totp->isVisible());
        QCOMPARE(totp->code().size(), 6);
        // Redraws keep the same code view.
        click(QStringLiteral("username"), "copy");
        answerReprompt(QStringLiteral("correct horse"));
        QTRY_VERIFY(panel->isBannerShown());
        QCOMPARE(panel->findChild<TotpWidget *>(), totp);
    }

    // In the application the catalogue's root is the main window's central widget, not the
    // window itself; the dialog still shows every text, in the window's language, and a wrong
    // password shows the message rather than a failure to find the catalogue.
    void repromptTextsInsideTheHostWindow_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("texts"); // title, cancel, verify, field, error
        QTest::newRow("en") << QStringLiteral(
            "en") << QStringList{"Verification required", "Cancel", "Verify", "Master password", "Incorrect password"};
        QTest::newRow("de") << QStringLiteral("de")
                            << QStringList{QStringLiteral("Bestätigung erforderlich"), "Abbrechen",
                                           QStringLiteral("Bestätigen"), "Master-Passwort", "Falsches Passwort"};
    }
    void repromptTextsInsideTheHostWindow()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, texts);
        QMainWindow host;
        auto *central = new QWidget;
        new LocalizationScope(central, locale);
        host.setCentralWidget(central);
        auto *hosted = new VaultDetailPanel(*env->container, central);
        host.resize(800, 700);
        host.show();
        const VaultItem item = login(QStringLiteral("9"), 1);
        store->items.append(item);
        hosted->setItem(item);
        hosted->findChild<QWidget *>(QStringLiteral("field_password"))->findChild<QToolButton *>("copy")->click();
        RepromptDialog *dialog = RepromptTestEnv::openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), texts[0]);
        QCOMPARE(dialog->findChild<QLabel *>("repromptTitle")->text(), texts[0]);
        QVERIFY(!dialog->findChild<QLabel *>("repromptSubtitle")->text().isEmpty());
        QCOMPARE(dialog->findChild<QPushButton *>("repromptCancel")->text(), texts[1]);
        QCOMPARE(dialog->findChild<QPushButton *>("repromptVerify")->text(), texts[2]);
        QCOMPARE(dialog->field()->accessibleName(), texts[3]);
        QTest::keyClicks(dialog->field(), QStringLiteral("nope"));
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QTRY_COMPARE(dialog->findChild<QLabel *>("repromptError")->text(), texts[4]);
        QTRY_VERIFY(!dialog->isBusy());
        QVERIFY(clipboard->text().isEmpty());
        cancelReprompt();
        QVERIFY(clipboard->text().isEmpty());
    }

    // The menu-bar icon asks through the gate with a context inside the window, not the window.
    void gateTextsForAContextInsideTheHostWindow()
    {
        QMainWindow host;
        auto *central = new QWidget;
        new LocalizationScope(central, QStringLiteral("de"));
        host.setCentralWidget(central);
        auto *context = new QWidget(central);
        host.show();
        std::optional<bool> answer;
        auto asking = [](RepromptGate &gate, QWidget *w, std::optional<bool> &out) -> QCoro::Task<> {
            out = co_await gate.authenticate(w);
        }(env->gate(), context, answer);
        RepromptDialog *dialog = RepromptTestEnv::openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QPushButton *>("repromptCancel")->text(), QStringLiteral("Abbrechen"));
        dialog->findChild<QPushButton *>("repromptCancel")->click();
        QTRY_COMPARE(answer, std::optional<bool>(false));
    }

    // One section for the panel's life: it follows the item shown, after every render.
    void attachmentSectionFollowsTheItem()
    {
        VaultItem withFiles = login("1");
        withFiles.attachments = {{"a1", "report.pdf", 3, "3 B", QByteArray(64, 'k')}};
        show(withFiles);
        AttachmentSection *section = panel->attachmentSection();
        QVERIFY(section && section->isVisibleTo(panel));
        QVERIFY(section->findChild<QWidget *>("attachment_a1"));
        QVERIFY(!section->findChild<QLabel *>("noAttachments"));

        show(login("2"));
        QCOMPARE(panel->attachmentSection(), section);
        QVERIFY(section->isVisibleTo(panel));
        QVERIFY(!section->findChild<QWidget *>("attachment_a1"));
        QCOMPARE(section->findChild<QLabel *>("noAttachments")->text(), QStringLiteral("—"));
        click("password", "reveal");
        QCOMPARE(panel->attachmentSection(), section);

        VaultDetailPanel::Features local;
        local.attachments = false;
        auto *without = new VaultDetailPanel(*env->container, local, env->root.get());
        without->setItem(withFiles);
        QVERIFY(!without->attachmentSection());
    }
};

OLVARIN_TEST(TestVaultDetailPanel)
#include "l10n/app_localizations.h"
#include "tst_vault_detail_panel.moc"
