/*
 * Checks how the stored onboarding flag is read and how the page writes it. The provider reads the
 * flag from storage, and the page writes "true" there when the user finishes the last slide or
 * skips. Each test has its own storage and container, so a flag set by one is not seen by another.
 * Results of clicks are polled, because slides and storage change asynchronously.
 */
#include "core/widgets/localization_scope.h"
#include "features/onboarding/domain/onboarding_done_provider.h"
#include "features/onboarding/presentation/onboarding_page.h"
#include "support/await_task.h"
#include "support/test_storage.h"
#include "test_main/olvarin_test.h"

#include <QPushButton>
#include <QtTest>

class TestOnboardingPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void flagIsTrueOnlyForExactlyTrue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("done");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("capitalised") << "True" << false;
        QTest::newRow("one") << "1" << false;
        QTest::newRow("absent") << QString() << false;
    }
    void flagIsTrueOnlyForExactlyTrue()
    {
        QFETCH(QString, stored);
        QFETCH(bool, done);
        TestStorage store;
        // A null string stands for a flag that was never written, so the provider meets a missing
        // entry and not an empty one.
        if (!stored.isNull())
            store.setSetting("onboarding_done", stored);
        ProviderContainer container({secureStorageProvider.overrideWithValue(store.storage)});
        QCOMPARE(awaitTask(container.future(onboardingDoneProvider)), done);
    }

    void nextWalksTheSlidesThenCompletes()
    {
        TestStorage store;
        ProviderContainer container({secureStorageProvider.overrideWithValue(store.storage)});
        QWidget root;
        LocalizationScope scope(&root, QStringLiteral("en"));
        // The root widget owns the page and is declared after the container, so the page is
        // destroyed while the container it was given still exists.
        auto *page = new OnboardingPage(container, &root);
        root.resize(900, 700);
        root.show();
        auto *next = page->findChild<QPushButton *>(QStringLiteral("nextButton"));
        QVERIFY(next);
        QCOMPARE(next->text(), QString("Next"));
        // Clicks one time fewer than there are slides, which ends on the last index without
        // completing.
        for (int slide = 1; slide < OnboardingPage::kSlideCount; ++slide) {
            next->click();
            QTRY_COMPARE(page->currentIndex(), slide);
        }
        QTRY_COMPARE(next->text(), QString("Get started"));
        // Reaching the last slide must not store anything; only the click on "Get started" does.
        QCOMPARE(store.setting("onboarding_done"), std::optional<QString>());
        next->click();
        QTRY_COMPARE(store.setting("onboarding_done"), std::optional<QString>("true"));
        // The same container must show the new value, not just the storage.
        QTRY_VERIFY(container.read(onboardingDoneProvider).valueOrNull().value_or(false));
    }

    void skipCompletesFromTheFirstSlide()
    {
        TestStorage store;
        ProviderContainer container({secureStorageProvider.overrideWithValue(store.storage)});
        QWidget root;
        LocalizationScope scope(&root, QStringLiteral("de"));
        auto *page = new OnboardingPage(container, &root);
        auto *skip = page->findChild<QPushButton *>(QStringLiteral("skipButton"));
        // Only checks that the German label is there, so its wording can change freely.
        QVERIFY(skip && !skip->text().isEmpty());
        skip->click();
        QTRY_COMPARE(store.setting("onboarding_done"), std::optional<QString>("true"));
        QCOMPARE(page->currentIndex(), 0);
    }
};

OLVARIN_TEST(TestOnboardingPage)
#include "tst_onboarding_page.moc"
