/*
 * Checks that the re-prompt gate says yes only after a matching biometric check or a verified
 * password. The first tests call verifyPassword() directly, with the stored vault mode choosing
 * between the server's check and the local vault's verifier. The others go through start(), which
 * shows the root window and launches authenticate() without waiting; the test then drives the
 * dialog and waits until the optional answer is filled. An empty answer means the gate is still
 * asking, which is different from a false one.
 */
#include "reprompt_test_env.h"

#include "features/local_vault/data/local_crypto.h"
#include "support/clipped_texts.h"
#include "support/dialog_driver.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Turns the gate's result into something a test can poll: `answer` stays empty until
// authenticate() finishes. The references are used after the first suspension, so gate and answer
// must outlive the task.
QCoro::Task<> authenticateInto(RepromptGate &gate, QWidget *context, std::optional<bool> &answer)
{
    auto task = gate.authenticate(context);
    answer = co_await task;
}

// A local vault's salt and verifier for `password`, as the local set-up stores them.
std::pair<QString, QString> localVault(const QString &password, const LocalKdfParams &kdf = {})
{
    // The salt is random, so two calls with the same password give different pairs; salt and
    // verifier have to be stored together.
    const QString salt = LocalCrypto::generateSaltHex();
    const SecureBytes material = LocalCrypto::deriveKeyMaterial(password, salt, kdf);
    // Only the first 32 bytes of the derived material go into the verifier.
    return {salt, LocalCrypto::verifierFor(SecureBytes::fromByteArray(material.toByteArray().left(32)))};
}

} // namespace

// Runs each case against its own environment, so a stored vault mode, a scripted device or an open
// window does not carry over to the next test or data row.
class TestRepromptGate : public QObject
{
    Q_OBJECT

    std::unique_ptr<RepromptTestEnv> env;

    // Returns while the gate may still be waiting for the user. The task moves into `keep`, which
    // callers declare after `answer`, so it is released before the variable it writes to.
    void start(std::optional<bool> &answer, std::vector<QCoro::Task<>> &keep)
    {
        env->root->show();
        keep.push_back(authenticateInto(env->gate(), env->root.get(), answer));
    }

private Q_SLOTS:
    void init() { env = std::make_unique<RepromptTestEnv>(); }
    void cleanup() { env.reset(); }

    // A missing mode and an unknown one such as "odd" both fall to the server's check. The
    // trailing-space row shows that the input is not trimmed: "correct horse " differs from the
    // accepted password by one character.
    void serverModeCheck_data()
    {
        QTest::addColumn<std::optional<QString>>("mode");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("expected");
        const std::optional<QString> none;
        const std::optional<QString> server(QStringLiteral("server"));
        QTest::newRow("server, right") << server << QStringLiteral("correct horse") << true;
        QTest::newRow("server, wrong") << server << QStringLiteral("wrong") << false;
        QTest::newRow("server, trailing space kept") << server << QStringLiteral("correct horse ") << false;
        QTest::newRow("server, empty") << server << QString() << false;
        QTest::newRow("no mode stored, right") << none << QStringLiteral("correct horse") << true;
        QTest::newRow("other mode, right")
            << std::optional<QString>(QStringLiteral("odd")) << QStringLiteral("correct horse") << true;
    }
    void serverModeCheck()
    {
        QFETCH(std::optional<QString>, mode);
        QFETCH(QString, password);
        QFETCH(bool, expected);
        // Without a mode nothing is written, which leaves the storage as on a fresh install.
        if (mode)
            awaitTask(env->signIn.storage->saveVaultMode(*mode));
        QCOMPARE(awaitTask(env->gate().verifyPassword(password)), expected);
    }

    // Adds the stored pieces one at a time: with neither salt nor verifier, and with the salt
    // alone, even the right password must be refused, and only the full pair lets it through.
    void localModeCheck()
    {
        awaitTask(env->signIn.storage->saveVaultMode(QStringLiteral("standalone")));
        // No local vault stored: every password is refused.
        QVERIFY(!awaitTask(env->gate().verifyPassword(QStringLiteral("correct horse"))));
        // Made with the default costs, and no record is written to the vault file here, so the
        // check has to work from the settings alone.
        const auto [salt, verifier] = localVault(QStringLiteral("local secret"));
        awaitTask(env->signIn.storage->saveStandaloneSalt(salt));
        QVERIFY(!awaitTask(env->gate().verifyPassword(QStringLiteral("local secret")))); // verifier still missing
        awaitTask(env->signIn.storage->saveStandaloneVerifier(verifier));
        QVERIFY(awaitTask(env->gate().verifyPassword(QStringLiteral("local secret"))));
        QVERIFY(!awaitTask(env->gate().verifyPassword(QStringLiteral("local secret "))));
        // The server's password means nothing to the local vault.
        QVERIFY(!awaitTask(env->gate().verifyPassword(QStringLiteral("correct horse"))));
    }

    // A vault file made with other key-derivation costs is checked with the file's own costs.
    void localModeUsesTheVaultFilesRecord()
    {
        awaitTask(env->signIn.storage->saveVaultMode(QStringLiteral("standalone")));
        const LocalKdfParams cheap{2, 15 * 1024, 1}; // the cheapest costs a file may record
        const auto [salt, verifier] = localVault(QStringLiteral("local secret"), cheap);
        // The verifier was derived with the cheap costs. Deriving with the defaults would give
        // other key material, and the right password would be refused below.
        awaitTask(env->db->writeVaultMeta(salt, verifier, cheap));
        awaitTask(env->signIn.storage->saveStandaloneSalt(salt));
        awaitTask(env->signIn.storage->saveStandaloneVerifier(verifier));
        QVERIFY(awaitTask(env->gate().verifyPassword(QStringLiteral("local secret"))));
        QVERIFY(!awaitTask(env->gate().verifyPassword(QStringLiteral("other"))));
    }

    // A match must settle the answer on its own; the reason text is compared because the user sees
    // it in the platform's prompt.
    void biometricMatchAnswersWithoutDialog()
    {
        env->biometrics->available = true;
        std::optional<bool> answer;
        std::vector<QCoro::Task<>> keep;
        start(answer, keep);
        // The QTRY macros run the event loop while they wait, which the suspended coroutine needs
        // in order to go on.
        QTRY_VERIFY(answer.has_value());
        QVERIFY(*answer);
        QCOMPARE(env->biometrics->lastReason, QStringLiteral("Verify with biometrics to access this item"));
        QVERIFY(!RepromptTestEnv::findDialog());
    }

    // `prompts` counts the calls to authenticate(): 0 where the device reports no biometrics, 1
    // where it was asked and failed. The cancelled row keeps match true, so there only the
    // exception can lead to the dialog.
    void biometricFailureFallsBackToDialog_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("match");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<int>("prompts");
        QTest::newRow("no biometrics") << false << true << false << 0;
        QTest::newRow("no match") << true << false << false << 1;
        QTest::newRow("cancelled") << true << true << true << 1;
    }
    void biometricFailureFallsBackToDialog()
    {
        QFETCH(bool, available);
        QFETCH(bool, match);
        QFETCH(bool, fail);
        QFETCH(int, prompts);
        env->biometrics->available = available;
        env->biometrics->match = match;
        env->biometrics->fail = fail;
        std::optional<bool> answer;
        std::vector<QCoro::Task<>> keep;
        start(answer, keep);
        RepromptDialog *dialog = RepromptTestEnv::openDialog();
        QVERIFY(dialog);
        QCOMPARE(env->biometrics->prompts, prompts);
        QCOMPARE(dialog->findChild<QLabel *>("repromptTitle")->text(), QStringLiteral("Verification required"));
        // Cancelling also ends the pending task before the local variables go out of scope.
        dialog->findChild<QPushButton *>("repromptCancel")->click();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!*answer);
    }

    // Wrong and empty passwords keep the dialog open, emptied and focused; the right one closes it.
    void wrongThenRightPassword()
    {
        std::optional<bool> answer;
        std::vector<QCoro::Task<>> keep;
        start(answer, keep);
        RepromptDialog *dialog = RepromptTestEnv::openDialog();
        QVERIFY(dialog);
        // A widget has keyboard focus only in the active window, so the focus checks have to wait
        // for activation.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QLineEdit *field = dialog->field();
        QVERIFY(field->hasFocus());
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        auto *error = dialog->findChild<QLabel *>("repromptError");

        // First round: the field is still empty, and the click must show the error instead of
        // closing the dialog.
        dialog->findChild<QPushButton *>("repromptVerify")->click();
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Incorrect password"));
        // The window grows for the line: the explanation above keeps all its lines.
        QTRY_COMPARE(clippedLabels(dialog), QStringList());
        // At least the hinted height, so the error line itself is not squeezed either.
        QVERIFY(error->height() >= error->sizeHint().height());

        QTest::keyClicks(field, QStringLiteral("wrong"));
        QTest::keyClick(field, Qt::Key_Return);
        // The error is still visible from the first round and cannot signal that this check is
        // over, so the busy flag is awaited instead.
        QTRY_VERIFY(!dialog->isBusy());
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Incorrect password"));
        QCOMPARE(field->text(), QString());
        QVERIFY(field->hasFocus());
        // The gate is still asking: a wrong password must not settle the answer as false.
        QVERIFY(!answer);

        // The field was emptied after the failure, so these keys form the whole password and are
        // not appended to "wrong".
        QTest::keyClicks(field, QStringLiteral("correct horse"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(*answer);
        QTRY_VERIFY(!RepromptTestEnv::findDialog());
    }

    // Triggers the action twice, as it has to switch the echo mode both ways.
    void eyeShowsThePassword()
    {
        std::optional<bool> answer;
        std::vector<QCoro::Task<>> keep;
        start(answer, keep);
        RepromptDialog *dialog = RepromptTestEnv::openDialog();
        QVERIFY(dialog);
        dialog->findChild<QAction *>("repromptEye")->trigger();
        QCOMPARE(dialog->field()->echoMode(), QLineEdit::Normal);
        dialog->findChild<QAction *>("repromptEye")->trigger();
        QCOMPARE(dialog->field()->echoMode(), QLineEdit::Password);
        // Closes the dialog so that the task finishes while `answer` still exists.
        dialog->reject();
        QTRY_VERIFY(answer.has_value());
    }

    // Every way of closing the dialog other than a verified password is no.
    void closingAnswersNo_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << QStringLiteral("cancel");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("click outside") << QStringLiteral("outside");
        QTest::newRow("context goes away") << QStringLiteral("destroy");
    }
    void closingAnswersNo()
    {
        QFETCH(QString, how);
        std::optional<bool> answer;
        std::vector<QCoro::Task<>> keep;
        start(answer, keep);
        RepromptDialog *dialog = RepromptTestEnv::openDialog();
        QVERIFY(dialog);
        // The last row deletes the root window that the gate was given as context while the dialog
        // is open. The pointer in env is null from then on, which cleanup() copes with.
        if (how == QLatin1String("cancel"))
            dialog->findChild<QPushButton *>("repromptCancel")->click();
        else if (how == QLatin1String("escape"))
            pressEscape(dialog);
        else if (how == QLatin1String("outside"))
            QTest::mouseClick(env->root.get(), Qt::LeftButton, {}, QPoint(5, 5));
        else
            env->root.reset();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!*answer);
        QTRY_VERIFY(!RepromptTestEnv::findDialog());
    }

    // The gate keeps nothing: a second call asks again.
    void everyCallAsksAgain()
    {
        // Both rounds share one gate and use the right password, so a remembered success would
        // show as a missing dialog in the second round.
        for (int round = 0; round < 2; ++round) {
            std::optional<bool> answer;
            std::vector<QCoro::Task<>> keep;
            start(answer, keep);
            RepromptDialog *dialog = RepromptTestEnv::openDialog();
            QVERIFY(dialog);
            QTest::keyClicks(dialog->field(), QStringLiteral("correct horse"));
            QTest::keyClick(dialog->field(), Qt::Key_Return);
            QTRY_VERIFY(answer.has_value());
            QVERIFY(*answer);
            // The first dialog must be gone before the next round, or openDialog() could return
            // the old one.
            QTRY_VERIFY(!RepromptTestEnv::findDialog());
        }
    }
};

OLVARIN_TEST(TestRepromptGate)
#include "tst_reprompt_gate.moc"
