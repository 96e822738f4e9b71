/*
 * Checks that destroying the owner of the provider container takes a copied secret off the
 * clipboard but spares text put there later. Each row copies through the service, may then write
 * to the clipboard directly, and deletes the owner. The clipboard and clock are held by shared
 * pointers here as well, so they can still be inspected once the container is gone.
 */
#include "core/services/secret_clipboard.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "test_main/olvarin_test.h"

#include <QPointer>
#include <QtTest>

using namespace std::chrono_literals;

class TestSecretClipboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Quitting ends the window, and with it the root container the window owns: a secret still
    // on the clipboard goes, text the user copied since stays.
    void quittingTakesTheSecretOffTheClipboard_data()
    {
        QTest::addColumn<QStringList>("copied");     // through the service, in order
        QTest::addColumn<QString>("userCopiedThen"); // empty: nothing
        QTest::addColumn<QString>("left");
        QTest::newRow("the secret") << QStringList{"hunter2"} << ""
                                    << "";
        QTest::newRow("the later of two secrets") << QStringList{"first", "second"} << ""
                                                  << "";
        QTest::newRow("the user's text since") << QStringList{"hunter2"} << "meeting at 10"
                                               << "meeting at 10";
        // The loop below does not run for this row, so the service is never read and teardown has
        // to leave the clipboard alone.
        QTest::newRow("nothing copied") << QStringList{} << "meeting at 10"
                                        << "meeting at 10";
    }
    void quittingTakesTheSecretOffTheClipboard()
    {
        QFETCH(QStringList, copied);
        QFETCH(QString, userCopiedThen);
        QFETCH(QString, left);
        auto clipboard = std::make_shared<FakeClipboard>();
        auto clock = std::make_shared<FakeClock>();
        auto *window = new QObject;
        QPointer<ProviderContainer> container = new ProviderContainer(
            {clipboardProvider.overrideWithValue(clipboard), clockProvider.overrideWithValue(clock)}, window);
        for (const QString &text : copied) {
            container->read(secretClipboardProvider).copy(text);
            clock->advance(5s);
        }
        if (!userCopiedThen.isEmpty())
            clipboard->setText(userCopiedThen);
        delete window;
        // The QPointer turns null only if the container died with its parent, which shows that the
        // cleanup ran through that deletion.
        QVERIFY(!container);
        QCOMPARE(clipboard->text(), left);
        // No timer may stay behind to act after its service is gone.
        QCOMPARE(clock->activeTimers(), 0);
    }
};

OLVARIN_TEST_GUILESS(TestSecretClipboard)
#include "tst_secret_clipboard.moc"
