#include "core/widgets/localization_scope.h"
#include "features/vault/presentation/edit/edit_field.h"
#include "features/vault/presentation/edit/uri_help_dialog.h"
#include "features/vault/presentation/edit/uri_template_dialog.h"
#include "test_main/olvarin_test.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

namespace {

int indexOf(const QString &scheme)
{
    for (int i = 0; i < kUriTemplates.size(); ++i) {
        if (kUriTemplates[i].scheme == scheme)
            return i;
    }
    return -1;
}

} // namespace

class TestUriTemplateDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;
    // The URIs the open dialog handed back.
    QStringList chosen;

    UriTemplateDialog *open()
    {
        root = std::make_unique<QWidget>();
        new LocalizationScope(root.get(), QStringLiteral("en"));
        root->resize(800, 700);
        root->show();
        chosen.clear();
        return UriTemplateDialog::ask(root.get(), [this](const QString &uri) { chosen.append(uri); });
    }
    static QPushButton *ok(QDialog *d) { return d->findChild<QPushButton *>(QStringLiteral("ok")); }
    static QPushButton *chip(QDialog *d, const QString &scheme)
    {
        return d->findChild<QPushButton *>(QStringLiteral("template_") + scheme);
    }
    static QLineEdit *input(QDialog *d, UriTemplateField field)
    {
        auto *f = d->findChild<EditField *>(QStringLiteral("input_%1").arg(int(field)));
        return f ? f->lineEdit() : nullptr;
    }
    static QStringList inputLabels(QDialog *d)
    {
        QStringList labels;
        for (auto field :
             {UriTemplateField::Host, UriTemplateField::Port, UriTemplateField::Username, UriTemplateField::DeviceId}) {
            if (auto *f = d->findChild<EditField *>(QStringLiteral("input_%1").arg(int(field))))
                labels << f->label();
        }
        return labels;
    }

private Q_SLOTS:
    void cleanup() { root.reset(); }

    void opensWithChipsOnly()
    {
        UriTemplateDialog *d = open();
        QCOMPARE(d->findChildren<QPushButton *>(QRegularExpression("^template_")).size(), 9);
        QVERIFY(!d->selectedTemplate());
        QVERIFY(inputLabels(d).isEmpty());
        QVERIFY(!ok(d)->isEnabled());
        QVERIFY(!d->findChild<QLabel *>("preview")->isVisibleTo(d));
        QCOMPARE(d->findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("URL from template"));
    }

    void okWaitsForANonBlankHost()
    {
        UriTemplateDialog *d = open();
        chip(d, "ssh")->click();
        QCOMPARE(inputLabels(d), QStringList({"Host / Address", "Port", "Username"}));
        QVERIFY(chip(d, "ssh")->isChecked());
        QVERIFY(!chip(d, "rdp")->isChecked());
        QCOMPARE(input(d, UriTemplateField::Port)->placeholderText(), QStringLiteral("22"));
        QVERIFY(!ok(d)->isEnabled());
        QTest::keyClicks(input(d, UriTemplateField::Host), "   ");
        QVERIFY(!ok(d)->isEnabled());
        QTest::keyClicks(input(d, UriTemplateField::Username), " bob ");
        QVERIFY(!ok(d)->isEnabled());
        QTest::keyClicks(input(d, UriTemplateField::Host), "srv ");
        QVERIFY(ok(d)->isEnabled());
        QCOMPARE(d->findChild<QLabel *>("preview")->text(), QStringLiteral("ssh://bob@srv"));
        QVERIFY(d->findChild<QLabel *>("preview")->isVisibleTo(d));

        ok(d)->click();
        QTRY_COMPARE(chosen, QStringList({"ssh://bob@srv"}));
    }

    void deviceTemplatesWaitForADeviceId()
    {
        UriTemplateDialog *d = open();
        chip(d, "teamviewer")->click();
        QCOMPARE(inputLabels(d), QStringList({"Device ID"}));
        QVERIFY(!ok(d)->isEnabled());
        QTest::keyClicks(input(d, UriTemplateField::DeviceId), "123");
        QVERIFY(ok(d)->isEnabled());
        QCOMPARE(d->build(), std::optional<QString>("teamviewer://control?device=123"));
    }

    void rdpLeavesTheHintedPortOut()
    {
        UriTemplateDialog *d = open();
        chip(d, "rdp")->click();
        QCOMPARE(input(d, UriTemplateField::Port)->placeholderText(), QStringLiteral("3389"));
        QTest::keyClicks(input(d, UriTemplateField::Host), "srv");
        QTest::keyClicks(input(d, UriTemplateField::Username), "bob");
        QCOMPARE(d->build(), std::optional<QString>("rdp://bob@srv"));
    }

    void switchingTemplateClearsTheInputs()
    {
        UriTemplateDialog *d = open();
        chip(d, "ssh")->click();
        QTest::keyClicks(input(d, UriTemplateField::Host), "srv");
        QTest::keyClicks(input(d, UriTemplateField::Port), "2222");
        QTest::keyClicks(input(d, UriTemplateField::Username), "bob");
        chip(d, "rdp")->click();
        QCOMPARE(d->selectedTemplate(), std::optional<int>(indexOf("rdp")));
        QVERIFY(chip(d, "rdp")->isChecked());
        QVERIFY(!chip(d, "ssh")->isChecked());
        for (auto field : {UriTemplateField::Host, UriTemplateField::Port, UriTemplateField::Username})
            QVERIFY(input(d, field)->text().isEmpty());
        QVERIFY(!ok(d)->isEnabled());
        QVERIFY(!d->findChild<QLabel *>("preview")->isVisibleTo(d));

        // Choosing the selected chip again also starts afresh.
        QTest::keyClicks(input(d, UriTemplateField::Host), "srv");
        chip(d, "rdp")->click();
        QVERIFY(chip(d, "rdp")->isChecked());
        QVERIFY(input(d, UriTemplateField::Host)->text().isEmpty());
        // A template with other fields drops the ones it lacks.
        chip(d, "anydesk")->click();
        QCOMPARE(inputLabels(d), QStringList({"Device ID"}));
    }

    void cancelGivesNothing()
    {
        UriTemplateDialog *d = open();
        chip(d, "https")->click();
        QTest::keyClicks(input(d, UriTemplateField::Host), "example.com");
        d->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCoreApplication::processEvents();
        QCOMPARE(chosen.size(), 0);
    }

    void controlsHaveAccessibleNames()
    {
        UriTemplateDialog *d = open();
        chip(d, "rdp")->click();
        for (QWidget *w : d->findChildren<QWidget *>()) {
            if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(d) && !qobject_cast<QAbstractButton *>(w))
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                QVERIFY2(!b->accessibleName().isEmpty() || !b->text().isEmpty(), qPrintable(b->objectName()));
        }
        QCOMPARE(input(d, UriTemplateField::Host)->accessibleName(), QStringLiteral("Host / Address"));
    }

    // Built like the other small dialogs: as large as its content (no empty room under the
    // buttons, nothing to resize), growing with a template's fields, with the catalogue's buttons
    // at the right, Cancel as text and OK filled.
    void fitsItsContentWithTheSharedButtons()
    {
        UriTemplateDialog *d = open();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        const auto verifyFitted = [d] {
            auto *scroll = d->findChild<QScrollArea *>(QStringLiteral("scroll"));
            QTRY_COMPARE(scroll->viewport()->height(), scroll->widget()->heightForWidth(scroll->viewport()->width()));
            QCOMPARE(d->minimumSize(), d->maximumSize());
            QCOMPARE(d->size(), d->minimumSize());
            int lowest = 0;
            for (QWidget *child : d->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (child->isVisible())
                    lowest = std::max(lowest, child->geometry().bottom() + 1);
            }
            QCOMPARE(d->height() - lowest, d->layout()->contentsMargins().bottom());
        };
        verifyFitted();
        const int chipsOnly = d->height();
        chip(d, "ssh")->click();
        QTest::keyClicks(input(d, UriTemplateField::Host), "srv");
        QTRY_VERIFY(d->height() > chipsOnly);
        verifyFitted();

        auto *cancel = d->findChild<QPushButton *>(QStringLiteral("cancel"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(cancel->property("variant").toString(), QStringLiteral("text"));
        QCOMPARE(ok(d)->text(), QStringLiteral("OK"));
        QVERIFY(ok(d)->isDefault());
        QVERIFY(cancel->geometry().right() < ok(d)->geometry().left());
        QVERIFY(!d->findChild<QDialogButtonBox *>());
    }

    void helpListsEveryTemplate()
    {
        root = std::make_unique<QWidget>();
        new LocalizationScope(root.get(), QStringLiteral("en"));
        root->show();
        auto *help = new UriHelpDialog(root.get());
        help->show();
        QCOMPARE(help->findChild<QLabel *>("dialogTitle")->text(), QStringLiteral("Supported URL formats"));
        QVERIFY(help->findChild<QLabel *>("helpBody")->text().contains(QStringLiteral("• rdp://user@hostname:3389")));
        for (const UriTemplate &t : kUriTemplates)
            QCOMPARE(help->findChild<QLabel *>(QStringLiteral("scheme_") + t.scheme)->text(),
                     t.scheme + QStringLiteral("://"));
        for (QWidget *w : help->findChildren<QWidget *>()) {
            // Labels and buttons are read by their own text.
            if (w->focusPolicy() != Qt::NoFocus && !qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLabel *>(w))
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->metaObject()->className()));
        }
        help->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!help->isVisible());
    }
};

OLVARIN_TEST(TestUriTemplateDialog)
#include "tst_uri_template_dialog.moc"
