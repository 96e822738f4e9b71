/*
 * Drives the TOTP widget with a clock and a clipboard that the tests control, so codes, countdown
 * and clearing come out the same on each run. make() puts both fakes into a provider container,
 * then builds a root widget with the locale scope and the TOTP widget under it; a test moves the
 * clock and reads labels, ring and code back. These objects are fields, so the tests reach clock
 * and clipboard without passing them around, and cleanup() drops them in a fixed order. Expected
 * codes are written out for 59 s or computed with generateTotp().
 */
#include "core/widgets/localization_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "features/totp/presentation/totp_ring.h"
#include "features/totp/presentation/totp_widget.h"
#include "foundation/state/state.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

const QString kSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// Fixed to UTC, so the result does not depend on the machine's time zone. at(59000) is 59 s after
// the epoch, the last whole second of the 30 s step that began at 30 s.
QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace

class TestTotpWidget : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeClipboard> clipboard;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;

    // The returned widget belongs to root, so a test needs no delete of its own. The time has to
    // be given here because the widget works out its first code while it is being built.
    TotpWidget *make(const QString &totp, qint64 ms, const QString &locale = QStringLiteral("en"))
    {
        clock = std::make_shared<FakeClock>(at(ms));
        clipboard = std::make_shared<FakeClipboard>();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            clockProvider.overrideWithValue(clock),
            clipboardProvider.overrideWithValue(clipboard),
        });
        root = std::make_unique<QWidget>();
        // The scope is in place before the widget is constructed; groupedSecretInLanguages()
        // relies on the locale reaching the copy button's name.
        new LocalizationScope(root.get(), locale);
        auto *w = new TotpWidget(*container, totp, root.get());
        // isVisible() is true only when the ancestors are shown too, so without this the checks on
        // totpRow and totpInvalid would tell nothing.
        root->show();
        return w;
    }
    // The label's text with its grouping space, "287 082", where code() gives the bare digits.
    static QString shown(TotpWidget *w) { return w->findChild<QLabel *>("totpCode")->text(); }
    // Both the code label's role and the ring's colour have to be the error one; either alone
    // gives false.
    static bool isErrorColoured(TotpWidget *w)
    {
        const QColor error = AppTheme::scheme().error;
        return ColorRoles::role(w->findChild<QLabel *>("totpCode")) == QLatin1String(ColorRoles::kErrorText)
               && w->findChild<TotpRing *>()->color() == error;
    }

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. The root goes first, taking
    // the widget with it while the container it was built on still exists.
    void cleanup()
    {
        root.reset();
        container.reset();
    }

    void shownCode_data()
    {
        QTest::addColumn<QString>("totp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare secret") << kSecret << QStringLiteral("287 082");
        QTest::newRow("lower-case secret") << kSecret.toLower() << QStringLiteral("287 082");
        QTest::newRow("uri, same secret")
            << QStringLiteral("otpauth://totp/Acme:me?secret=%1&issuer=Acme").arg(kSecret) << QStringLiteral("287 082");
        // The lengths cut the same number from the left: 94287082 for eight digits, 4287082 for
        // seven, 287082 for six. Grouping leaves four digits after the space for eight and seven,
        // and three for six.
        QTest::newRow("eight digits") << QStringLiteral("otpauth://totp/x?secret=%1&digits=8").arg(kSecret)
                                      << QStringLiteral("9428 7082");
        QTest::newRow("seven digits") << QStringLiteral("otpauth://totp/x?secret=%1&digits=7").arg(kSecret)
                                      << QStringLiteral("428 7082");
        QTest::newRow("secret in groups")
            << QStringLiteral("GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ") << QStringLiteral("287 082");
        QTest::newRow("uri, secret in groups")
            << QStringLiteral("otpauth://totp/x?secret=GEZD%20GNBV%20GY3T%20QOJQ%20GEZD%20GNBV%20GY3T%20QOJQ")
            << QStringLiteral("287 082");
        // Only spaces are dropped, so the hyphen stays and no code can be made. The row is still
        // shown, with dashes in it; the invalid line is kept for input without a secret.
        QTest::newRow("secret with a hyphen") << QStringLiteral("GEZDGNBV-GY3TQOJQ") << QStringLiteral("--- ---");
    }
    void shownCode()
    {
        QFETCH(QString, totp);
        QFETCH(QString, expected);
        TotpWidget *w = make(totp, 59000);
        QCOMPARE(shown(w), expected);
        QVERIFY(w->findChild<QWidget *>("totpRow")->isVisible());
        QVERIFY(!w->findChild<QWidget *>("totpInvalid")->isVisible());
        QCOMPARE(w->findChild<QLabel *>("totpHeading")->text(), QStringLiteral("TOTP"));
    }

    // The grouped form sites display, in the window's language: spaces are no part of the secret,
    // anything else outside the alphabet still gives no code.
    void groupedSecretInLanguages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("copyTip");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Copy");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("Kopieren");
    }
    void groupedSecretInLanguages()
    {
        QFETCH(QString, locale);
        QFETCH(QString, copyTip);
        TotpWidget *w = make(QStringLiteral("JBSW Y3DP EHPK 3PXP"), 59000, locale);
        // The ungrouped secret with SHA-1, a 30 s period and 6 digits has to give the same code,
        // which also pins these values as the defaults for a bare secret.
        QCOMPARE(w->code(), generateTotp(QStringLiteral("JBSWY3DPEHPK3PXP"), 59000, TotpAlgorithm::Sha1, 30, 6));
        QVERIFY(shown(w) != QStringLiteral("--- ---"));
        auto *copy = w->findChild<QToolButton *>();
        QVERIFY(copy);
        QCOMPARE(copy->accessibleName(), copyTip);
        w = make(QStringLiteral("JBSW.Y3DP"), 59000, locale);
        QCOMPARE(shown(w), QStringLiteral("--- ---"));
    }

    // Input that yields no secret at all: the whole row gives way to the invalid line, unlike a
    // secret with wrong characters, which keeps the row and shows dashes.
    void missingSecretShowsInvalidLine_data()
    {
        QTest::addColumn<QString>("totp");
        QTest::newRow("uri without secret") << QStringLiteral("otpauth://totp/x?issuer=Acme");
        QTest::newRow("unparsable uri") << QStringLiteral("otpauth://totp/x y?secret=%zz");
        QTest::newRow("empty secret") << QStringLiteral("otpauth://totp/x?secret=");
    }
    void missingSecretShowsInvalidLine()
    {
        QFETCH(QString, totp);
        TotpWidget *w = make(totp, 59000);
        auto *invalid = w->findChild<QLabel *>("totpInvalid");
        QVERIFY(invalid->isVisible());
        QCOMPARE(invalid->text(), QStringLiteral("Invalid or unrecognized TOTP secret"));
        QVERIFY(!w->findChild<QWidget *>("totpRow")->isVisible());
    }

    // Countdown, warning colour and the new code at the period boundary.
    void countdownAndRollover()
    {
        // 20 s into a step: remaining reads 30 until the first tick, then counts down.
        TotpWidget *w = make(kSecret, 20000);
        // The code of the step from 0 s to 30 s, compared again at 25 s, where it must be the
        // same, and at 30 s, where it must differ.
        const QString first = w->code();
        QCOMPARE(w->remaining(), 30);
        clock->advance(1s);
        // 21 s into the step, so 30 - 21 = 9.
        QCOMPARE(w->remaining(), 9);
        QVERIFY(!isErrorColoured(w));
        clock->advance(3s); // 24 s: 6 left
        QCOMPARE(w->remaining(), 6);
        QVERIFY(!isErrorColoured(w));
        clock->advance(1s); // 5 left
        QCOMPARE(w->remaining(), 5);
        // The colour changes between 6 and 5 seconds left; the check at 24 s pins the other side
        // of that limit.
        QVERIFY(isErrorColoured(w));
        QCOMPARE(w->code(), first);
        clock->advance(5s); // 30 s: a new step
        QCOMPARE(w->remaining(), 30);
        QVERIFY(!isErrorColoured(w));
        QCOMPARE(w->code(), generateTotp(kSecret, 30000, TotpAlgorithm::Sha1, 30, 6));
        QVERIFY(w->code() != first);
        QCOMPARE(w->findChild<TotpRing *>()->text(), QStringLiteral("30"));
    }

    // Ticks that land between whole seconds still bring the new code with the new step.
    void offsetTicksFollowTheStep()
    {
        // Starting at 58.5 s puts each tick on a half second, so no tick falls on the boundary at
        // 60 s itself. The tick at 59.5 s is still in step 0, the one at 60.5 s is in step 1 and
        // has the full 60 s left.
        TotpWidget *w = make(QStringLiteral("otpauth://totp/x?secret=%1&period=60").arg(kSecret), 58500);
        clock->advance(1s); // 59.5 s
        QCOMPARE(w->code(), generateTotp(kSecret, 0, TotpAlgorithm::Sha1, 60, 6));
        clock->advance(1s); // 60.5 s
        QCOMPARE(w->code(), generateTotp(kSecret, 60000, TotpAlgorithm::Sha1, 60, 6));
        QCOMPARE(w->remaining(), 60);
    }

    void copyPutsDigitsWithoutSpaceAndMarksFor2s()
    {
        TotpWidget *w = make(kSecret, 59000);
        auto *copy = w->findChild<QToolButton *>("totpCopy");
        QCOMPARE(copy->toolTip(), QStringLiteral("Copied to clipboard"));
        copy->click();
        QCOMPARE(clipboard->text(), QStringLiteral("287082"));
        QVERIFY(w->isCopied());
        clock->advance(1900ms);
        QVERIFY(w->isCopied());
        clock->advance(200ms);
        QVERIFY(!w->isCopied());
        // A code leaves the clipboard as every copied secret does, 30 s after the copy.
        QCOMPARE(clipboard->lastContent(), Clipboard::Content::Secret);
        // 1.9 + 0.2 + 27 = 29.1 s since the copy, so the code is still there; one more second
        // makes 30.1 s and it is gone.
        clock->advance(27s);
        QCOMPARE(clipboard->text(), QStringLiteral("287082"));
        clock->advance(1s);
        QCOMPARE(clipboard->text(), QString());
    }

    void copyWithoutCodeDoesNothing()
    {
        // With the space dropped, the 1 and the 8 are still outside the Base32 alphabet, so there
        // is no code to copy.
        TotpWidget *w = make(QStringLiteral("NOT BASE18"), 59000);
        // Text put there beforehand shows that the click neither overwrites nor clears the
        // clipboard.
        clipboard->setText(QStringLiteral("before"));
        w->findChild<QToolButton *>("totpCopy")->click();
        QCOMPARE(clipboard->text(), QStringLiteral("before"));
        QVERIFY(!w->isCopied());
    }

    void newTextParsesAtOnceSameTextKeepsState()
    {
        TotpWidget *w = make(kSecret, 20000);
        clock->advance(1s);
        QCOMPARE(w->remaining(), 9);
        // The code is computed inside setTotp(), without waiting for a tick. The timer count of 1
        // here and after the repeated text shows that the running ticker is kept and no second one
        // is added.
        w->setTotp(QStringLiteral("otpauth://totp/x?secret=%1&digits=8").arg(kSecret));
        QCOMPARE(w->code().size(), 8);
        QCOMPARE(w->remaining(), 9); // kept until the next tick
        QCOMPARE(clock->activeTimers(), 1);
        w->setTotp(w->totp());
        QCOMPARE(clock->activeTimers(), 1);
    }

    void tickerStopsWithTheView()
    {
        TotpWidget *w = make(kSecret, 20000);
        QCOMPARE(clock->activeTimers(), 1);
        // Deleting a child takes it out of its parent's list, so root does not delete it a second
        // time.
        delete w;
        QCOMPARE(clock->activeTimers(), 0);
        // Five ticks would fall due here; one still registered would run on a deleted widget.
        clock->advance(5s);
    }
};

OLVARIN_TEST(TestTotpWidget)
#include "tst_totp_widget.moc"
