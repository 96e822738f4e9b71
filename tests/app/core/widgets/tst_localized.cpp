/*
 * Checks that a page class and a plain label both take their texts from the localization scope
 * above them and follow it when its locale changes. The page is rendered through its retranslate
 * override, the label through a bound callback. Both are tried built under the scope and moved
 * under it later.
 */
#include "core/widgets/localization_scope.h"
#include "core/widgets/localized.h"
#include "core/widgets/localized_page.h"
#include "test_main/olvarin_test.h"

#include <QLabel>
#include <QtTest>

namespace {

class SamplePage : public LocalizedPage
{
public:
    // Binding is left to this constructor because a virtual call from the base constructor would
    // not reach the retranslate below. The fields already have their initial values here, so a
    // render during binding is not overwritten.
    explicit SamplePage(QWidget *parent = nullptr) : LocalizedPage(parent) { bindScope(); }
    QString text;
    int renders = 0;
    bool catalogueDuringRender = false;

protected:
    void retranslate(const AppLocalizations &l) override
    {
        text = l.lockScreenUnlock();
        ++renders;
        // Compares addresses: during a render, localizations() has to return the very catalogue
        // that was passed in.
        catalogueDuringRender = localizations() == &l;
    }
};

} // namespace

class TestLocalized : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pagesAndPlainWidgetsRenderUnderTheirScopeAndFollowIt_data()
    {
        QTest::addColumn<bool>("builtUnderScope");
        QTest::newRow("built under the scope") << true;
        QTest::newRow("placed under it later") << false;
    }
    void pagesAndPlainWidgetsRenderUnderTheirScopeAndFollowIt()
    {
        QFETCH(bool, builtUnderScope);
        QWidget root;
        auto *scope = new LocalizationScope(&root, QStringLiteral("de"), {});
        auto *page = new SamplePage(builtUnderScope ? &root : nullptr);
        auto *label = new QLabel(builtUnderScope ? &root : nullptr);
        bindLocalizations(label, [label](const AppLocalizations &l) { label->setText(l.lockScreenUnlock()); });
        if (!builtUnderScope) {
            QCOMPARE(page->renders, 0);
            page->setParent(&root);
            label->setParent(&root);
        }
        QCOMPARE(page->text, QStringLiteral("Entsperren"));
        QCOMPARE(label->text(), QStringLiteral("Entsperren"));
        QVERIFY(page->catalogueDuringRender);

        scope->setPreferredLocale(QStringLiteral("en"));
        QCOMPARE(page->text, QStringLiteral("Unlock"));
        QCOMPARE(label->text(), QStringLiteral("Unlock"));
        // One render for German and one for English, so neither binding nor reparenting may render
        // twice.
        QCOMPARE(page->renders, 2);
    }
};

OLVARIN_TEST(TestLocalized)
#include "tst_localized.moc"
