/*
 * Drives the page, its contact cards and its dialogs as a user would, finding widgets by object
 * name and clicking them. The proof is in two places: the texts and buttons on screen, and the
 * requests that reached the local server. A test sets the server's answers before open(), which
 * loads the list, and registers a handler for a coming dialog before the click that leads to it.
 * Replies arrive through the event loop, so expected results are polled, and a short wait precedes
 * checks that nothing was sent.
 */
#include "emergency_access_env.h"

#include "core/widgets/localization_scope.h"
#include "features/auth/domain/account_vault.h"
#include "features/emergency_access/domain/emergency_access_notifier.h"
#include "features/emergency_access/presentation/emergency_access_page.h"
#include "features/emergency_access/presentation/emergency_contact_card.h"
#include "features/emergency_access/presentation/invite_contact_dialog.h"
#include "features/lock/domain/lock_notifier.h"
#include "core/widgets/snack_bar.h"
#include "l10n/app_localizations.h"
#include "support/dialog_driver.h"
#include "support/fake_clipboard.h"
#include "test_main/olvarin_test.h"

#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// The widgets are members of the derived struct, so root and all its children are destroyed before
// the container and the server in the base.
struct PageFixture : EmergencyAccessEnv
{
    QWidget root;
    // Owned by root as its child; root has to be declared before it, since the constructor passes
    // its address.
    LocalizationScope *scope;
    EmergencyAccessPage *page = nullptr;

    // The fixture is signed in from the start. A test for the signed-out state deletes the tokens
    // before open().
    explicit PageFixture(const QString &language = QStringLiteral("en"), std::vector<Override> extra = {})
        : EmergencyAccessEnv(true, std::move(extra)), scope(new LocalizationScope(&root, language))
    {
        root.resize(900, 700);
    }
    // Ends when the load is over, with a list or with an error, so it serves the failure tests
    // too. What the server should answer must be set before.
    void open()
    {
        root.show();
        page = EmergencyAccessPage::open(&root, *container);
        QTRY_VERIFY(!container->read(emergencyAccessProvider).isLoading());
    }
    // Names the buttons of one card, counted from 0 in the order of the records. The index must be
    // below the number of cards.
    QStringList buttonsOf(int card)
    {
        QStringList names;
        const auto cards = page->findChildren<EmergencyContactCard *>();
        for (QPushButton *button : cards.at(card)->findChildren<QPushButton *>())
            names << button->objectName();
        return names;
    }
};

} // namespace

class TestEmergencyAccessPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsActionsThatFitEachState()
    {
        PageFixture f;
        // Two accepted contacts differ in nothing but the key, to show that the key decides
        // whether confirming is offered.
        f.serve({contactRecord("invited", 0), contactRecord("accepted-no-key", 1),
                 contactRecord("accepted", 1, cryptoVectors()["rsaPublicKeySpki"].toString()),
                 contactRecord("recovering", 3)});
        f.open();
        // The count comes first because buttonsOf() indexes into the same cards.
        QCOMPARE(f.page->findChildren<EmergencyContactCard *>().size(), 4);
        QCOMPARE(f.buttonsOf(0), QStringList{"removeButton"});
        // Without a key there is nothing to wrap the user key for, so this accepted contact can
        // only be removed.
        QCOMPARE(f.buttonsOf(1), QStringList{"removeButton"});
        QCOMPARE(f.buttonsOf(2), (QStringList{"confirmButton", "removeButton"}));
        QCOMPARE(f.buttonsOf(3), (QStringList{"approveButton", "rejectButton", "removeButton"}));
        const QStringList badges = [&] {
            QStringList texts;
            for (auto *badge : f.page->findChildren<QLabel *>("statusBadge"))
                texts << badge->text();
            return texts;
        }();
        // Cards 1 and 2 carry the same badge although their buttons differ.
        QCOMPARE(badges, (QStringList{"Invited", "Accepted", "Accepted", "Recovery in progress"}));
    }

    // A started recovery counts the days until the server approves it by itself; once that time
    // has come the count read "0 days until approval", and "-1 days" a day later while the server
    // had not approved yet.
    void approvalChipCountsDaysThenSaysTheWaitIsOver_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<QString>("shown");
        // 169,200 seconds, an hour less than two days, still read as two.
        QTest::newRow("two days left") << "en" << qint64(47 * 3600) << "2 days until approval";
        QTest::newRow("an hour left") << "en" << qint64(3600) << "1 day until approval";
        // The contact's own count is 0 for 30 minutes ahead, yet the chip says 1 while time
        // remains.
        QTest::newRow("half an hour left") << "en" << qint64(1800) << "1 day until approval";
        // A minute past the time the count can be 0 as well, so the chip has to go by the time
        // itself to tell this row from the one above.
        QTest::newRow("just over") << "en" << qint64(-60) << "Waiting period over";
        QTest::newRow("a day after") << "en" << qint64(-25 * 3600) << "Waiting period over";
        // The other languages check that both the finished wait and the plural come from the
        // catalogue.
        QTest::newRow("German, over") << "de" << qint64(-3600) << "Wartezeit abgelaufen";
        QTest::newRow("Portuguese, two days left")
            << "pt" << qint64(47 * 3600) << QString::fromUtf8("2 dias até à aprovação");
    }
    void approvalChipCountsDaysThenSaysTheWaitIsOver()
    {
        QFETCH(QString, language);
        QFETCH(qint64, secondsLeft);
        const QDateTime now(QDate(2027, 3, 5), QTime(12, 0), Qt::UTC);
        EmergencyContact contact;
        contact.status = EmergencyAccessStatus::RecoveryInitiated;
        contact.recoveryValidAt = now.addSecs(secondsLeft);
        // The card takes the time and the texts as arguments, so it is built here without a page,
        // a server or a clock.
        EmergencyContactCard card(contact, now, *lookupAppLocalizations(language));
        QWidget *chip = card.findChild<QWidget *>(QStringLiteral("approvalCountdown"));
        QVERIFY(chip);
        // Read through the accessible name, which covers what a screen reader is told.
        QTEST(chip->accessibleName(), "shown");
    }

    void emptyListAndErrorTexts()
    {
        PageFixture f;
        f.serve({});
        f.open();
        QCOMPARE(f.page->findChild<QLabel *>("emptyState")->text(), QStringLiteral("No trusted contacts configured"));

        PageFixture signedOut;
        // The constructor has saved tokens, so they are deleted before the page opens; its very
        // first load then fails. No answers are set for this server because the load has to stop
        // before a request.
        awaitTask(signedOut.store.storage->deleteTokens());
        signedOut.open();
        QCOMPARE(signedOut.page->findChild<QLabel *>("errorText")->text(),
                 QStringLiteral("Error: You are not signed in. Sign in and try again."));
        // The invitation stays possible after a failed load.
        QVERIFY(signedOut.page->findChild<QPushButton *>("addContactButton")->isVisible());
    }

    // Headed and framed as the other form dialogs are: it had no heading and the toolkit's 11 px
    // margins.
    void inviteDialogHasTheFormDialogsHeadingAndMargins()
    {
        PageFixture f;
        f.serve({});
        f.open();
        // On the stack with the page as parent. Declared after the fixture, the dialog is
        // destroyed first and leaves its parent's children, so the page does not delete it a
        // second time. The tests below rely on the same order.
        InviteContactDialog dialog(*f.container, f.page);
        auto *heading = dialog.findChild<QLabel *>("dialogTitle");
        QVERIFY(heading);
        QCOMPARE(heading->text(), QStringLiteral("Add trusted contact"));
        // The window title and the heading must not drift apart.
        QCOMPARE(dialog.windowTitle(), heading->text());
        const QMargins margins = dialog.layout()->contentsMargins();
        QCOMPARE(margins.left(), 24);
        QCOMPARE(margins.right(), 24);
    }

    void inviteDialogValidatesOnSubmit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        // The dialog asks for an @ and for nothing behind it.
        QTest::newRow("a@ passes") << "Ada"
                                   << "a@" << true;
        QTest::newRow("no @ refused") << "Ada"
                                      << "ada.example.com" << false;
        // The name is measured without its outer spaces, so three spaces are as good as none.
        QTest::newRow("spaces-only name refused") << "   "
                                                  << "ada@example.com" << false;
        QTest::newRow("empty email refused") << "Ada"
                                             << "" << false;
    }
    void inviteDialogValidatesOnSubmit()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(bool, valid);
        PageFixture f;
        f.serve({});
        f.open();
        InviteContactDialog dialog(*f.container, f.page);
        dialog.findChild<QLineEdit *>("nameField")->setText(name);
        dialog.findChild<QLineEdit *>("emailField")->setText(email);
        // Called directly instead of by the send button, so a valid row does not send an
        // invitation.
        QCOMPARE(dialog.validate(), valid);
        if (!valid) {
            QStringList shown;
            for (QLabel *label : dialog.findChildren<QLabel *>())
                if (label->isVisibleTo(&dialog) && label->property("role") == "error-text")
                    shown << label->text();
            // One faulty field gives one message; the field in order stays unmarked.
            QCOMPARE(shown.size(), 1);
            // The table does not say which field is at fault, so either sentence will do.
            QVERIFY(shown.first() == "Invalid email" || shown.first() == "Required field");
        }
    }

    // Defaults: read-only, seven days; the token is shown once, in the sheet that follows.
    void inviteWithDefaultsThenShowsTokenOnce()
    {
        PageFixture f;
        f.serve({contactRecord("c1", 0)});
        f.open();
        bool tokenShown = false;
        // openInviteDialog() returns while the dialog is still open, so this handler runs from the
        // event loop. The handler for the token sheet is set inside it, right after the send click
        // and before the server's reply can be processed.
        whenDialogShows(QString(), [&tokenShown](QDialog *dialog) {
            QCOMPARE(dialog->findChild<QComboBox *>("waitChoice")->currentText(), QStringLiteral("7 days"));
            // The spaces around the name have to be gone in the request compared below.
            dialog->findChild<QLineEdit *>("nameField")->setText(QStringLiteral(" Ada "));
            dialog->findChild<QLineEdit *>("emailField")->setText(QStringLiteral("ada@example.com"));
            dialog->findChild<QPushButton *>("sendButton")->click();
            whenDialogShows(QStringLiteral("emergencyTokenSheet"), [&tokenShown](QDialog *sheet) {
                const QLabel *token = sheet->findChild<QLabel *>("monospaceBox");
                // Copied only by its button: a selection would outlive the clipboard's clearing.
                tokenShown = token->text() == QStringLiteral("invite-token-XYZ")
                             && !(token->textInteractionFlags()
                                  & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
                sheet->accept();
            });
        });
        f.page->openInviteDialog();
        // The flag is a local captured by reference, so the test stays here until the handler of
        // the sheet has set it.
        QTRY_VERIFY(tokenShown);
        // findChild() also finds hidden widgets, so this passes only when the sheet that held the
        // token is deleted.
        QTRY_VERIFY(!f.page->findChild<QDialog *>("emergencyTokenSheet")); // closed, and gone
        const QList<TestHttpRequest> posts = f.requestsTo("POST");
        QCOMPARE(posts.size(), 1);
        // "View" and 7 were never chosen in the dialog; they are what its untouched controls send.
        QCOMPARE(posts[0].json().object(), (QJsonObject{{"GranteeName", "Ada"},
                                                        {"GranteeEmail", "ada@example.com"},
                                                        {"AccessType", "View"},
                                                        {"WaitTimeDays", 7}}));
    }

    // The one-time token is copied to be pasted elsewhere soon; like every secret copied, it
    // leaves the clipboard with the lock, or 30 s later, unless the user copied other text since.
    void copiedTokenLeavesTheClipboard_data()
    {
        QTest::addColumn<QString>("then"); // "wait", "lock" or "copy other, lock"
        QTest::addColumn<QString>("left");
        // The "left" column is what the clipboard must hold at the end, where an empty string
        // means it was cleared.
        QTest::newRow("30 s later") << "wait"
                                    << "";
        QTest::newRow("lock") << "lock"
                              << "";
        QTest::newRow("other text, then lock") << "copy other, lock"
                                               << "notes";
    }
    void copiedTokenLeavesTheClipboard()
    {
        QFETCH(QString, then);
        QFETCH(QString, left);
        // The test keeps a pointer to the same fake that the container hands out, so it can read
        // it and also play the user who copies something else.
        auto clipboard = std::make_shared<FakeClipboard>();
        PageFixture f(QStringLiteral("en"),
                      {clipboardProvider.overrideWithValue(clipboard),
                       accountVaultProvider.overrideWithValue(std::make_shared<NoAccountVault>())});
        f.serve({contactRecord("c1", 0)});
        f.open();
        whenDialogShows(QString(), [](QDialog *dialog) {
            dialog->findChild<QLineEdit *>("nameField")->setText(QStringLiteral("Ada"));
            dialog->findChild<QLineEdit *>("emailField")->setText(QStringLiteral("ada@example.com"));
            dialog->findChild<QPushButton *>("sendButton")->click();
            whenDialogShows(QStringLiteral("emergencyTokenSheet"), [](QDialog *sheet) {
                // The sheet closes right after the copy, so the clearing must not depend on the
                // sheet still being there.
                sheet->findChild<QPushButton *>("copyTokenButton")->click();
                sheet->accept();
            });
        });
        f.page->openInviteDialog();
        // Copying happens after a round trip to the server, hence the polling.
        QTRY_COMPARE(clipboard->text(), QStringLiteral("invite-token-XYZ"));
        // The token must be marked as a secret when it is copied, unlike the plain text a user
        // copies.
        QCOMPARE(clipboard->lastContent(), Clipboard::Content::Secret);
        if (then == QLatin1String("wait")) {
            // Moves the fake clock by the full 30 seconds at once, so the test does not wait in
            // real time.
            f.clock->advance(std::chrono::seconds(30));
        } else {
            // The clipboard then holds the user's text, and the lock must leave "notes" in place.
            if (then.startsWith(QLatin1String("copy other")))
                clipboard->setText(QStringLiteral("notes"));
            f.container->read(lockNotifierProvider.notifier).lock();
        }
        // Compared without polling: the clearing has to be done by the time advance() or lock()
        // returns.
        QCOMPARE(clipboard->text(), left);
    }

    // A server without the route: the dialog reads the catalogue's sentence for the status, in
    // the window's language, never the server's page text, and the message covers no field.
    void inviteToAServerWithoutTheRouteReadsAsASentence()
    {
        PageFixture f(QStringLiteral("de"));
        f.serve({});
        f.open();
        // Replaces the answers after the page has loaded. The list still works while the
        // invitation gets a 404 with an English text that must not surface.
        f.server.setHandler([](const TestHttpRequest &request) {
            if (request.method == "GET")
                return TestHttpResponse::json(QJsonDocument(QJsonObject{{QStringLiteral("Data"), QJsonArray()}}));
            return TestHttpResponse::json(
                404,
                R"({"message":"404 Not Found: The requested URL was not found on the server. If you entered the URL manually please check your spelling and try again."})");
        });
        InviteContactDialog dialog(*f.container, f.page);
        dialog.show();
        // The checks below compare positions, which are settled only once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QLineEdit *>("nameField")->setText(QStringLiteral("Ada"));
        dialog.findChild<QLineEdit *>("emailField")->setText(QStringLiteral("ada@example.com"));
        dialog.findChild<QPushButton *>("sendButton")->click();
        SnackBar *bar = nullptr;
        // The assignment sits inside the condition, so the search is repeated until the bar exists
        // and the pointer is then ready for use. Ten seconds replace the macro's default of five.
        QTRY_VERIFY_WITH_TIMEOUT((bar = dialog.findChild<SnackBar *>()) != nullptr, 10000);
        const auto de = lookupAppLocalizations(QStringLiteral("de"));
        // Built from the catalogue's own functions, so a reworded translation does not break the
        // test.
        QCOMPARE(bar->text(), de->emergencyError(de->failureServerNotFound()));
        // Polled because the bar may still be on its way to its place when it is first found.
        QTRY_VERIFY(bar->isVisible() && dialog.rect().contains(bar->geometry()));
        for (QLineEdit *field : dialog.findChildren<QLineEdit *>()) {
            // Hidden line edits take no room on screen. The others are mapped to the dialog's
            // coordinates, as a field may sit inside a nested widget.
            if (field->isVisible())
                QVERIFY(!bar->geometry().intersects(QRect(field->mapTo(&dialog, QPoint()), field->size())));
        }
    }

    // A lock takes the page, and its open dialog, away: the waiting action ends without a request
    // and without touching the page, also when the dialog was answered just before.
    void pageGoneWhileItsDialogIsOpen_data()
    {
        QTest::addColumn<QString>("cardButton");
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("yesButton"); // pressed before the page goes; none: left open
        QTest::newRow("removal, open") << "removeButton"
                                       << "emergencyRemoveDialog"
                                       << "";
        QTest::newRow("removal, confirmed") << "removeButton"
                                            << "emergencyRemoveDialog"
                                            << "confirmRemoveButton";
        QTest::newRow("fingerprint, open") << "confirmButton"
                                           << "emergencyFingerprintDialog"
                                           << "";
        QTest::newRow("fingerprint, matched") << "confirmButton"
                                              << "emergencyFingerprintDialog"
                                              << "fingerprintMatchesButton";
        // An empty card button means that the dialog is opened from the page itself, and its name
        // is then not used.
        QTest::newRow("invitation, open") << ""
                                          << ""
                                          << "";
    }
    void pageGoneWhileItsDialogIsOpen()
    {
        QFETCH(QString, cardButton);
        QFETCH(QString, dialogName);
        QFETCH(QString, yesButton);
        PageFixture f;
        f.serve({contactRecord("c1", 1, cryptoVectors()["rsaPublicKeySpki"].toString())});
        // With a strong key and an unlocked vault a confirmation could go through, so the absence
        // of a request is due to the page being gone.
        f.unlock();
        f.open();
        // A QPointer turns null when its object is deleted, which makes the later check on the
        // dialog possible.
        QPointer<QDialog> dialog;
        if (cardButton.isEmpty()) {
            f.page->openInviteDialog();
            dialog = f.page->findChild<InviteContactDialog *>();
        } else {
            f.page->findChild<EmergencyContactCard *>()->findChild<QPushButton *>(cardButton)->click();
            dialog = f.page->findChild<QDialog *>(dialogName);
        }
        QVERIFY(dialog && dialog->isVisible());
        // The page is deleted straight after this click, with no turn of the event loop started
        // here in between. An action that waits for the answer then resumes, if at all, without
        // its page.
        if (!yesButton.isEmpty())
            dialog->findChild<QPushButton *>(yesButton)->click();
        delete f.page;
        f.page = nullptr;
        // The dialog belongs to the page and has to die with it.
        QVERIFY(!dialog);
        // Gives queued work time to run, so a request sent by mistake would reach the server
        // before the checks.
        QTest::qWait(50);
        QVERIFY(f.requestsTo("POST").isEmpty());
        QVERIFY(f.requestsTo("DELETE").isEmpty());
        // No dialog may reappear under the window that remains either.
        QVERIFY(!f.root.findChild<QDialog *>());
    }

    // The user key goes to the contact's key only after the grantor vouched for its fingerprint.
    void confirmAsksForTheFingerprintFirst()
    {
        PageFixture f;
        const QString key = cryptoVectors()["rsaPublicKeySpki"].toString();
        f.serve({contactRecord("c1", 1, key)});
        f.unlock();
        f.open();
        // First round: the user turns the fingerprint down, and nothing may be sent.
        whenDialogShows(QStringLiteral("emergencyFingerprintDialog"), [](QDialog *dialog) { dialog->reject(); });
        f.page->findChild<QPushButton *>("confirmButton")->click();
        QTest::qWait(50);
        QVERIFY(f.requestsTo("POST").isEmpty());

        QString fingerprintShown;
        // A handler is set anew for the second round. The text is copied inside it because the
        // dialog is gone by the time it is compared.
        whenDialogShows(QStringLiteral("emergencyFingerprintDialog"), [&](QDialog *dialog) {
            fingerprintShown = dialog->findChild<QLabel *>("monospaceBox")->text();
            dialog->findChild<QPushButton *>("fingerprintMatchesButton")->click();
        });
        f.page->findChild<QPushButton *>("confirmButton")->click();
        QTRY_COMPARE(f.requestsTo("POST").size(), 1);
        // The fingerprint covers the decoded key, not its base64 text, so the expected value is
        // computed from the bytes.
        QCOMPARE(fingerprintShown, emergencyKeyFingerprint(QByteArray::fromBase64(key.toLatin1())));
    }

    // A key too short to guard the vault key is refused before the fingerprint is compared.
    void confirmRefusesAWeakKeyBeforeTheFingerprint()
    {
        PageFixture f;
        f.serve({contactRecord("c1", 1, QString::fromLatin1(kWeakGranteeKey))});
        // Unlocked, so that a locked vault cannot be the cause of the refusal.
        f.unlock();
        f.open();
        // Fires once, inside the fingerprint dialog's loop if one is shown, else after the click.
        auto fingerprintAsked = std::make_shared<bool>(false);
        // The flag is shared with the timer's lambda, so it stays valid even if the test returns
        // before the timer fires. A dialog found here is rejected, so that it cannot block the
        // test.
        QTimer::singleShot(0, [fingerprintAsked] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QDialog *>(widget);
                    dialog && dialog->isVisible() && dialog->objectName() == "emergencyFingerprintDialog") {
                    *fingerprintAsked = true;
                    dialog->reject();
                }
            }
        });
        f.page->findChild<QPushButton *>("confirmButton")->click();
        SnackBar *snack = nullptr;
        QTRY_VERIFY((snack = f.root.window()->findChild<SnackBar *>()));
        // The name comes from the same helper as the served record, so %1 becomes "Ada c1".
        QCOMPARE(snack->text(),
                 QStringLiteral(
                     "The key of %1 is shorter than 2,048 bits and is refused: it would not keep your vault safe.")
                     .arg(EmergencyContact::fromJson(contactRecord("c1", 1)).granteeName));
        QTest::qWait(50);
        // Checked after the wait, when the timer has had its turn; before that, false would prove
        // nothing.
        QVERIFY(!*fingerprintAsked);
        QVERIFY(f.requestsTo("POST").isEmpty());
    }

    // The failure reads in the page's language (Italian here), from the catalogue.
    void lockedVaultFailureShowsInTheUsersLanguage()
    {
        // unlock() is left out on purpose: the vault has to be locked when the confirmation is
        // tried.
        PageFixture f(QStringLiteral("it"));
        f.serve({contactRecord("c1", 1, cryptoVectors()["rsaPublicKeySpki"].toString())});
        f.open();
        // The user vouches for the fingerprint, so the flow gets as far as the notifier, which
        // then refuses.
        whenDialogShows(QStringLiteral("emergencyFingerprintDialog"),
                        [](QDialog *dialog) { dialog->findChild<QPushButton *>("fingerprintMatchesButton")->click(); });
        f.page->findChild<QPushButton *>("confirmButton")->click();
        QTRY_VERIFY(f.root.window()->findChild<QLabel *>());
        // The macro evaluates its expression again on every poll, so the lambda searches the
        // labels anew each time. It looks for the sentence within the text, as the message may put
        // words around it.
        QTRY_VERIFY([&] {
            for (QLabel *label : f.root.findChildren<QLabel *>())
                if (label->text().contains("La cassaforte è bloccata. Sbloccala e riprova."))
                    return true;
            return false;
        }());
        QVERIFY(f.requestsTo("POST").isEmpty());
    }

    void everyControlHasAName()
    {
        PageFixture f;
        // Status 3 brings three buttons to the card, more than the other states tested here.
        f.serve({contactRecord("c1", 3)});
        f.open();
        // A button's text is enough, since Qt reports it as the accessible name when none is set.
        // The object name in the message tells which button failed.
        for (QPushButton *button : f.page->findChildren<QPushButton *>())
            QVERIFY2(!button->accessibleName().isEmpty() || !button->text().isEmpty(),
                     qPrintable(button->objectName()));
    }
};

// Unlike the data tests, these create widgets and need the variant with a GUI.
OLVARIN_TEST(TestEmergencyAccessPage)
#include "tst_emergency_access_page.moc"
