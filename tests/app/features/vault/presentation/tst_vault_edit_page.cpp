#include "edit_page_fixture.h"

#include "core/widgets/snack_bar.h"
#include "features/vault/domain/item_details_schema.h"
#include "features/vault/presentation/edit/custom_fields_editor.h"
#include "features/vault/presentation/edit/edit_field.h"
#include "features/vault/presentation/edit/folder_picker_field.h"
#include "features/vault/presentation/edit/password_expiry_field.h"
#include "features/vault/presentation/edit/reprompt_toggle.h"
#include "features/vault/presentation/edit/tags_editor.h"
#include "support/await_task.h"
#include "test_main/olvarin_test.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <qcoro/qcorotimer.h>

namespace {

// A hook of the store that records what it was given and can fail.
struct SaveRecorder
{
    QList<VaultItem> items;
    std::optional<QString> failWith;

    FakeVaultStore::StoreHook action()
    {
        return [this](VaultItem item) -> QCoro::Task<> {
            items.append(item);
            if (failWith)
                throw CodedException(*failWith);
            co_return;
        };
    }
};

VaultItem loginItem(const QString &id = QStringLiteral("item-1"))
{
    VaultItem item = VaultEditPage::blankItem(CipherType::Login);
    item.id = id;
    item.name = QStringLiteral("Mail");
    item.login->username = QStringLiteral("ann");
    item.login->password = QStringLiteral("pw");
    item.login->uris = {QStringLiteral("https://mail.example")};
    return item;
}

QList<EditField *> uriRowsOf(QWidget *page)
{
    return page->findChildren<EditField *>(QStringLiteral("uri"));
}

QCoro::Task<> tick()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5);
    co_await timer;
}

// Opens the editor on an item of the kind of the table with every value set, changes every
// field the table makes the editor's, saves, and checks the fields and what was saved.
template<typename Details, std::size_t N>
void checkFormOfTable(CipherType type, const DetailsField<Details> (&rows)[N], std::optional<Details> VaultItem::*slot,
                      const char *groupName)
{
    EditPageFixture f;
    SaveRecorder recorder;
    VaultItem item;
    item.id = QStringLiteral("item-1");
    item.name = QStringLiteral("Item");
    item.type = type;
    Details values;
    for (std::size_t i = 0; i < N; ++i)
        values.*rows[i].member = QStringLiteral("old %1").arg(i);
    item.*slot = values;
    VaultEditPage *page = f.open(item, recorder.action());
    const auto l = AppLocalizations::of(page);
    QVERIFY(l);
    int fieldsOfTable = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const FieldScreens &screens = rows[i].screens;
        if (screens.form == FieldInForm::Own)
            ++fieldsOfTable;
        if (screens.form != FieldInForm::Edited)
            continue;
        ++fieldsOfTable;
        auto *field = page->findChild<EditField *>(
            QString::fromLatin1(screens.formKey ? screens.formKey : rows[i].name));
        QVERIFY2(field, rows[i].name);
        QCOMPARE(field->label(), ((*l).*screens.label)());
        QCOMPARE(field->text(), QStringLiteral("old %1").arg(i));
        field->setText(QStringLiteral("  new %1 ").arg(i));
    }
    // The login's addresses have fields of their own below the table's.
    QList<EditField *> fields = childNamed<QWidget>(page, QString::fromLatin1(groupName))->findChildren<EditField *>();
    fields.removeIf([](const EditField *field) { return field->objectName() == QLatin1String("uri"); });
    QCOMPARE(fields.size(), fieldsOfTable);

    awaitTask(page->save());
    QCOMPARE(recorder.items.size(), 1);
    const Details saved = *(recorder.items.first().*slot);
    for (std::size_t i = 0; i < N; ++i) {
        const bool edited = rows[i].screens.form == FieldInForm::Edited;
        QCOMPARE(saved.*rows[i].member, (edited ? QStringLiteral("new %1") : QStringLiteral("old %1")).arg(i));
    }
}

} // namespace

class TestVaultEditPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nameCheck_data();
    void nameCheck();
    void savesThroughTheVaultStore_data();
    void savesThroughTheVaultStore();
    void textValuesTrimmedButPasswordsKept();
    void detailsFieldsEditTheirOwnValues_data();
    void detailsFieldsEditTheirOwnValues();
    void uriRows_data();
    void uriRows();
    void uriRowControls();
    void keepsWhatTheFormDoesNotShow_data();
    void keepsWhatTheFormDoesNotShow();
    void repromptForEveryType_data();
    void repromptForEveryType();
    void cardAndIdentityFields();
    void tags();
    void failedSaveKeepsEverything();
    void closingWhileSavingShowsNothing();
    void passwordExpiry();
    void passwordExpiryBounds_data();
    void passwordExpiryBounds();
    void sshPrivateKeyRoundTrip();
};

void TestVaultEditPage::nameCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved"); // empty: nothing is saved
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "   \t"
                                 << "";
    QTest::newRow("blanks around") << "  x  "
                                   << "x";
}

void TestVaultEditPage::nameCheck()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    EditPageFixture f;
    SaveRecorder recorder;
    VaultEditPage *page = f.open(loginItem(), recorder.action());
    QPointer<VaultEditPage> alive(page);
    editFieldNamed(page, "name")->setText(typed);
    awaitTask(page->save());
    if (saved.isEmpty()) {
        QVERIFY(recorder.items.isEmpty());
        QVERIFY(alive && page->isVisible());
        QCOMPARE(editFieldNamed(page, "name")->errorText(), QStringLiteral("Required field"));
    } else {
        QCOMPARE(recorder.items.size(), 1);
        QCOMPARE(recorder.items.first().name, saved);
        QTRY_VERIFY(!alive);
    }
}

void TestVaultEditPage::savesThroughTheVaultStore_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<QString>("route");
    QTest::newRow("new item, server vault") << "" << false << "create";
    QTest::newRow("existing item, server vault") << "item-1" << false << "save";
    QTest::newRow("new item, held by the store") << "" << true << "action";
    QTest::newRow("existing item, held by the store") << "item-1" << true << "action";
}

void TestVaultEditPage::savesThroughTheVaultStore()
{
    QFETCH(QString, id);
    QFETCH(bool, withAction);
    QFETCH(QString, route);
    EditPageFixture f;
    SaveRecorder recorder;
    VaultEditPage *page = f.open(loginItem(id), withAction ? recorder.action() : FakeVaultStore::StoreHook());
    const VaultBrowsing browsing(f.store); // as the vault page's, under the editor
    QPointer<VaultEditPage> alive(page);
    awaitTask(page->save());
    QCOMPARE(f.store->stored.size(), 1);
    QCOMPARE(recorder.items.size(), route == "action" ? 1 : 0);
    QCOMPARE(f.repo->created.size(), route == "create" ? 1 : 0);
    QCOMPARE(f.repo->saved.size(), route == "save" ? 1 : 0);
    QTRY_VERIFY(!alive);
    if (route == "create") {
        // The created item is in the vault state, selected.
        const ServerVaultState state = f.state();
        const auto *loaded = std::get_if<ServerVaultStateLoaded>(&state);
        QVERIFY(loaded);
        QCOMPARE(browsing.selection().selectedItemId, std::optional<QString>("created-1"));
        QCOMPARE(f.repo->created.first().name, QStringLiteral("Mail"));
    }
}

void TestVaultEditPage::textValuesTrimmedButPasswordsKept()
{
    EditPageFixture f;
    SaveRecorder recorder;
    VaultEditPage *page = f.open(loginItem(), recorder.action());
    // The password starts masked; the eye shows it.
    QCOMPARE(editFieldNamed(page, "password")->lineEdit()->echoMode(), QLineEdit::Password);
    page->findChild<QToolButton *>("passwordEye")->click();
    QCOMPARE(editFieldNamed(page, "password")->lineEdit()->echoMode(), QLineEdit::Normal);
    editFieldNamed(page, "username")->setText("  bob  ");
    editFieldNamed(page, "password")->setText("  ");
    editFieldNamed(page, "totp")->setText(" otpauth://totp/x?secret=AB ");
    editFieldNamed(page, "notes")->setText(" \n  \t");
    awaitTask(page->save());
    QCOMPARE(recorder.items.size(), 1);
    const VaultItem &item = recorder.items.first();
    QCOMPARE(item.login->username, std::optional<QString>("bob"));
    QCOMPARE(item.login->password, std::optional<QString>("  "));
    QCOMPARE(item.login->totp, std::optional<QString>("otpauth://totp/x?secret=AB"));
    QCOMPARE(item.notes, std::nullopt);

    // Emptied values become absent; notes keep their inner lines.
    EditPageFixture g;
    SaveRecorder second;
    page = g.open(loginItem(), second.action());
    editFieldNamed(page, "username")->setText("");
    editFieldNamed(page, "password")->setText("");
    editFieldNamed(page, "notes")->setText("  line 1\nline 2  ");
    awaitTask(page->save());
    QCOMPARE(second.items.first().login->username, std::nullopt);
    QCOMPARE(second.items.first().login->password, std::nullopt);
    QCOMPARE(second.items.first().notes, std::optional<QString>("line 1\nline 2"));
}

void TestVaultEditPage::detailsFieldsEditTheirOwnValues_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("login") << int(CipherType::Login);
    QTest::newRow("card") << int(CipherType::Card);
    QTest::newRow("identity") << int(CipherType::Identity);
    QTest::newRow("ssh key") << int(CipherType::SshKey);
}

// Each value of a kind that the editor edits has its field, labelled from the catalogue, holding
// its own value and saving into its own value, trimmed; the values it keeps have no field and
// come back from the save as they were, and so do those of the fields it makes its own when
// nobody touched them.
void TestVaultEditPage::detailsFieldsEditTheirOwnValues()
{
    QFETCH(int, type);
    switch (CipherType(type)) {
    case CipherType::Login:
        checkFormOfTable(CipherType::Login, kLoginTextFields, &VaultItem::login, "loginFields");
        break;
    case CipherType::Card: checkFormOfTable(CipherType::Card, kCardFields, &VaultItem::card, "cardFields"); break;
    case CipherType::Identity:
        checkFormOfTable(CipherType::Identity, kIdentityFields, &VaultItem::identity, "identityFields");
        break;
    case CipherType::SshKey:
        checkFormOfTable(CipherType::SshKey, kSshKeyFields, &VaultItem::sshKey, "sshKeyFields");
        break;
    case CipherType::SecureNote: break;
    }
}

void TestVaultEditPage::uriRows_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("saved");
    QTest::newRow("blank rows dropped, address trimmed")
        << QStringList{"", " https://a ", "   "} << QStringList{"https://a"};
    QTest::newRow("all empty") << QStringList{"", " "} << QStringList{};
    QTest::newRow("order kept") << QStringList{"ssh://b", "https://a"} << QStringList{"ssh://b", "https://a"};
}

void TestVaultEditPage::uriRows()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, saved);
    EditPageFixture f;
    SaveRecorder recorder;
    VaultItem item = loginItem();
    item.login->uris.clear();
    VaultEditPage *page = f.open(item, recorder.action());
    // A login without addresses opens with one empty row.
    QCOMPARE(uriRowsOf(page).size(), 1);
    QCOMPARE(uriRowsOf(page).first()->text(), QString());
    for (int i = 1; i < typed.size(); ++i)
        page->findChild<QPushButton *>("addUri")->click();
    const QList<EditField *> rows = uriRowsOf(page);
    QCOMPARE(rows.size(), typed.size());
    for (int i = 0; i < typed.size(); ++i)
        rows[i]->setText(typed[i]);
    awaitTask(page->save());
    QCOMPARE(recorder.items.first().login->uris, saved);
}

void TestVaultEditPage::uriRowControls()
{
    EditPageFixture f;
    SaveRecorder recorder;
    VaultItem item = loginItem();
    item.login->uris = {"https://a", "https://b", "https://c"};
    VaultEditPage *page = f.open(item, recorder.action());
    const auto removeButtons = [&] {
        int visible = 0;
        for (EditField *row : uriRowsOf(page))
            visible += !row->findChild<QToolButton *>("removeUri")->isHidden();
        return visible;
    };
    QCOMPARE(removeButtons(), 3);
    QList<EditField *> rows = uriRowsOf(page);
    QCOMPARE(rows[2]->label(), QStringLiteral("URL 3"));
    rows[1]->findChild<QToolButton *>("removeUri")->click();
    QTRY_COMPARE(uriRowsOf(page).size(), 2);
    rows = uriRowsOf(page);
    QCOMPARE(rows[0]->text(), QStringLiteral("https://a"));
    QCOMPARE(rows[1]->text(), QStringLiteral("https://c"));
    QCOMPARE(rows[1]->label(), QStringLiteral("URL 2"));
    rows[0]->findChild<QToolButton *>("removeUri")->click();
    QTRY_COMPARE(uriRowsOf(page).size(), 1);
    // The last row cannot be removed.
    QCOMPARE(removeButtons(), 0);
    page->findChild<QPushButton *>("addUri")->click();
    QCOMPARE(uriRowsOf(page).size(), 2);
    QCOMPARE(uriRowsOf(page).last()->text(), QString());
    QCOMPARE(uriRowsOf(page).first()->text(), QStringLiteral("https://c"));
    QCOMPARE(removeButtons(), 2);
}

void TestVaultEditPage::keepsWhatTheFormDoesNotShow_data()
{
    QTest::addColumn<int>("type");
    for (CipherType t :
         {CipherType::Login, CipherType::SecureNote, CipherType::Card, CipherType::Identity, CipherType::SshKey})
        QTest::newRow(qPrintable(QStringLiteral("type %1").arg(int(t)))) << int(t);
}

void TestVaultEditPage::keepsWhatTheFormDoesNotShow()
{
    QFETCH(int, type);
    VaultItem item = VaultEditPage::blankItem(CipherType(type), QStringLiteral("f1"));
    item.id = QStringLiteral("id-7");
    item.name = QStringLiteral("Item");
    item.organizationId = QStringLiteral("org-1");
    item.collectionIds = {"c1", "c2"};
    item.attachments = {AttachmentItem{"att-1", "a.txt", 10, "10 B", QByteArray(64, 7)}};
    item.favorite = true;
    item.revisionDate = QDateTime(QDate(2024, 2, 29), QTime(8, 15), Qt::UTC);
    item.deletedDate = QDateTime(QDate(2025, 1, 2), QTime(3, 4), Qt::UTC);
    item.fields = {CustomField{"pin", "1234", CustomFieldType::Hidden, std::nullopt},
                   CustomField{"link", std::nullopt, CustomFieldType::Linked, 100}};
    item.tags = {"work", "home"};
    item.notes = QStringLiteral("note");
    // The details of every type, also those the item's type does not use.
    item.login = LoginDetails{"u", "p", "t", {"https://x"}, QDateTime(QDate(2026, 6, 1), QTime(0, 0))};
    item.card = CardDetails{"Ann", "Visa", "4111", "02", "2030", "123"};
    item.identity = IdentityDetails{"Dr",        "Ann",  "B",     "Cole",  "Street 1", "Floor 2",
                                    "Back door", "Rome", "RM",    "00100", "IT",       "ACME",
                                    "ann@x",     "555",  "SSN-9", "annc",  "P-123",    "L-456"};
    item.sshKey = SshKeyDetails{"-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n-----END OPENSSH PRIVATE KEY-----\n",
                                "ssh-ed25519 AAAA", "SHA256:xyz"};

    EditPageFixture f({{VaultFolder{"f1", "Work"}}});
    SaveRecorder recorder;
    VaultEditPage *page = f.open(item, recorder.action());
    QCOMPARE(page->findChild<FolderPickerField *>()->text(), QStringLiteral("Work"));
    awaitTask(page->save());
    QCOMPARE(recorder.items.size(), 1);
    // Saving an untouched form gives the item back unchanged.
    QCOMPARE(recorder.items.first(), item);
}

void TestVaultEditPage::repromptForEveryType_data()
{
    keepsWhatTheFormDoesNotShow_data();
}

void TestVaultEditPage::repromptForEveryType()
{
    QFETCH(int, type);
    EditPageFixture f;
    SaveRecorder recorder;
    VaultItem item = VaultEditPage::blankItem(CipherType(type));
    item.name = QStringLiteral("x");
    VaultEditPage *page = f.open(item, recorder.action());
    auto *toggle = page->findChild<RepromptToggle *>();
    QVERIFY(toggle && !toggle->value());
    toggle->findChild<QCheckBox *>("switch")->click();
    awaitTask(page->save());
    QCOMPARE(recorder.items.first().reprompt, 1);

    item.reprompt = 1;
    page = f.open(item, recorder.action());
    toggle = page->findChild<RepromptToggle *>();
    QVERIFY(toggle->value());
    toggle->setValue(false);
    awaitTask(page->save());
    QCOMPARE(recorder.items.last().reprompt, 0);
}

void TestVaultEditPage::cardAndIdentityFields()
{
    EditPageFixture f;
    SaveRecorder recorder;
    VaultItem card = VaultEditPage::blankItem(CipherType::Card);
    card.name = QStringLiteral("Visa");
    VaultEditPage *page = f.open(card, recorder.action());
    QCOMPARE(editFieldNamed(page, "expMonth")->label(), QStringLiteral("Expiry month"));
    editFieldNamed(page, "cardholderName")->setText(" Ann Cole ");
    editFieldNamed(page, "number")->setText(" 4111 1111 ");
    // Month and year are free texts: nothing checks their range.
    editFieldNamed(page, "expMonth")->setText("13");
    editFieldNamed(page, "expYear")->setText("99");
    awaitTask(page->save());
    QCOMPARE(recorder.items.first().card, (std::optional<CardDetails>(CardDetails{"Ann Cole", std::nullopt, "4111 1111",
                                                                                  "13", "99", std::nullopt})));

    VaultItem person = VaultEditPage::blankItem(CipherType::Identity);
    person.name = QStringLiteral("Me");
    person.identity->ssn = QStringLiteral("SSN-1");
    person.identity->address3 = QStringLiteral("Annex");
    page = f.open(person, recorder.action());
    QCOMPARE(editFieldNamed(page, "state")->label(), QStringLiteral("State / Province"));
    editFieldNamed(page, "firstName")->setText(" Ann ");
    editFieldNamed(page, "email")->setText(" ann@example.org ");
    editFieldNamed(page, "identityUsername")->setText("annc");
    awaitTask(page->save());
    const IdentityDetails saved = *recorder.items.last().identity;
    QCOMPARE(saved.firstName, std::optional<QString>("Ann"));
    QCOMPARE(saved.email, std::optional<QString>("ann@example.org"));
    QCOMPARE(saved.username, std::optional<QString>("annc"));
    QCOMPARE(saved.ssn, std::optional<QString>("SSN-1"));
    QCOMPARE(saved.address3, std::optional<QString>("Annex"));
    QCOMPARE(saved.lastName, std::nullopt);
}

void TestVaultEditPage::tags()
{
    EditPageFixture f;
    SaveRecorder recorder;
    VaultItem item = loginItem();
    item.tags = {"home"};
    VaultEditPage *page = f.open(item, recorder.action());
    auto *editor = page->findChild<TagsEditor *>();
    QLineEdit *input = editor->input();
    const auto enter = [&](const QString &text) {
        input->setText(text);
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(input->text(), QString());
    };
    enter(" Work ");
    QCOMPARE(editor->tags(), (QStringList{"home", "work"}));
    enter("WORK");
    enter("   ");
    QCOMPARE(editor->tags(), (QStringList{"home", "work"}));
    input->setText("Travel");
    page->findChild<QToolButton *>("addTag")->click();
    QCOMPARE(editor->tags(), (QStringList{"home", "work", "travel"}));
    const QList<QToolButton *> chips = editor->findChildren<QToolButton *>("chip");
    QCOMPARE(chips.size(), 3);
    chips.first()->click();
    QCOMPARE(editor->tags(), (QStringList{"work", "travel"}));
    // A tag typed but not confirmed is not part of the item.
    input->setText("pending");
    awaitTask(page->save());
    QCOMPARE(recorder.items.first().tags, (QStringList{"work", "travel"}));
}

void TestVaultEditPage::failedSaveKeepsEverything()
{
    // A new item while the server vault is not loaded.
    EditPageFixture f(std::nullopt);
    VaultItem item = VaultEditPage::blankItem(CipherType::Login);
    VaultEditPage *page = f.open(item);
    QPointer<VaultEditPage> alive(page);
    editFieldNamed(page, "name")->setText("Bank");
    editFieldNamed(page, "password")->setText(" secret ");
    uriRowsOf(page).first()->setText("https://bank");
    page->findChild<CustomFieldsEditor *>()->addField();
    page->findChild<TagsEditor *>()->input()->setText("money");
    page->findChild<TagsEditor *>()->add();
    awaitTask(page->save());

    QVERIFY(alive && page->isVisible());
    auto *bar = f.root->findChild<SnackBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->text(), QStringLiteral("The vault is not loaded yet. Sync and try again."));
    QVERIFY(bar->isError());
    QCOMPARE(VaultEditPage::kErrorMessageMs, 10000);
    QVERIFY(!page->isSaving());
    QVERIFY(page->findChild<QPushButton *>("save")->isVisibleTo(page));
    QCOMPARE(editFieldNamed(page, "name")->text(), QStringLiteral("Bank"));
    QCOMPARE(editFieldNamed(page, "password")->text(), QStringLiteral(" secret "));
    QCOMPARE(uriRowsOf(page).first()->text(), QStringLiteral("https://bank"));
    QCOMPARE(page->findChild<CustomFieldsEditor *>()->rows().size(), 1);
    QCOMPARE(page->findChild<TagsEditor *>()->tags(), QStringList{"money"});

    // The same for a failing save action, which is offered again and then succeeds.
    EditPageFixture g;
    SaveRecorder recorder;
    recorder.failWith = QStringLiteral("disk_full");
    page = g.open(loginItem(), recorder.action());
    alive = page;
    awaitTask(page->save());
    // A code without a message of its own reads as the generic sentence.
    QCOMPARE(g.root->findChild<SnackBar *>()->text(), QStringLiteral("Something went wrong. Please try again."));
    QVERIFY(alive);
    recorder.failWith.reset();
    page->findChild<QPushButton *>("save")->click();
    QTRY_VERIFY(!alive);
    QCOMPARE(recorder.items.size(), 2);
    QCOMPARE(recorder.items[0], recorder.items[1]);
}

void TestVaultEditPage::closingWhileSavingShowsNothing()
{
    EditPageFixture f;
    bool release = false;
    bool finished = false;
    FakeVaultStore::StoreHook slow = [&](VaultItem) -> QCoro::Task<> {
        while (!release)
            co_await tick();
        finished = true;
        throw CodedException(QStringLiteral("late"));
    };
    QWidget sibling(f.root.get());
    VaultEditPage *page = f.open(loginItem(), slow);
    QPointer<VaultEditPage> alive(page);
    page->findChild<QPushButton *>("save")->click();
    QVERIFY(page->isSaving());
    QVERIFY(!page->findChild<QPushButton *>("save")->isVisibleTo(page));
    page->findChild<QToolButton *>("back")->click();
    QTRY_VERIFY(!alive);
    release = true;
    QTRY_VERIFY(finished);
    QTest::qWait(20);
    QVERIFY(!f.root->findChild<SnackBar *>());
    QVERIFY(f.root->isVisible());
}

void TestVaultEditPage::passwordExpiry()
{
    EditPageFixture f;
    SaveRecorder recorder;
    VaultEditPage *page = f.open(loginItem(), recorder.action());
    auto *expiry = page->findChild<PasswordExpiryField *>();
    QCOMPARE(expiry->text(), QStringLiteral("No expiry"));
    QVERIFY(expiry->findChild<QToolButton *>("clearExpiry")->isHidden());

    // Opening and cancelling the calendar stores nothing.
    QTest::mouseClick(expiry, Qt::LeftButton);
    QDialog *picker = visibleDialog(expiry, "expiryPicker");
    QVERIFY(picker);
    auto *calendar = picker->findChild<QCalendarWidget *>();
    QCOMPARE(calendar->selectedDate(), QDate(2026, 6, 3)); // 90 days after the fake clock's day
    picker->reject();
    QCoreApplication::processEvents();
    QCOMPARE(expiry->text(), QStringLiteral("No expiry"));

    QTest::mouseClick(expiry, Qt::LeftButton);
    picker = visibleDialog(expiry, "expiryPicker");
    picker->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2026, 4, 9));
    picker->accept();
    QTRY_COMPARE(expiry->text(), QStringLiteral("4/9/2026"));
    QVERIFY(!expiry->findChild<QToolButton *>("clearExpiry")->isHidden());
    awaitTask(page->save());
    QCOMPARE(recorder.items.first().login->passwordExpiresAt, QDateTime(QDate(2026, 4, 9), QTime(0, 0)));

    VaultItem dated = loginItem();
    dated.login->passwordExpiresAt = QDateTime(QDate(2027, 1, 1), QTime(0, 0));
    page = f.open(dated, recorder.action());
    expiry = page->findChild<PasswordExpiryField *>();
    QCOMPARE(expiry->text(), QStringLiteral("1/1/2027"));
    expiry->findChild<QToolButton *>("clearExpiry")->click();
    QCOMPARE(expiry->text(), QStringLiteral("No expiry"));
    awaitTask(page->save());
    QCOMPARE(recorder.items.last().login->passwordExpiresAt, std::nullopt);
}

void TestVaultEditPage::passwordExpiryBounds_data()
{
    QTest::addColumn<QDateTime>("stored"); // invalid: none
    QTest::addColumn<QDate>("initial");
    const QDateTime now(QDate(2026, 3, 5), QTime(15, 30));
    QTest::newRow("none: 90 days ahead") << QDateTime() << QDate(2026, 6, 3);
    QTest::newRow("future date") << QDateTime(QDate(2030, 7, 1), QTime(0, 0)) << QDate(2030, 7, 1);
    QTest::newRow("expired: first selectable day") << QDateTime(QDate(2020, 1, 1), QTime(0, 0)) << QDate(2026, 3, 4);
    QTest::newRow("beyond the last day") << QDateTime(QDate(2200, 1, 1), QTime(0, 0)) << QDate(2100, 1, 1);
}

void TestVaultEditPage::passwordExpiryBounds()
{
    QFETCH(QDateTime, stored);
    QFETCH(QDate, initial);
    const QDateTime now(QDate(2026, 3, 5), QTime(15, 30));
    PasswordExpiryField field;
    field.setDate(stored.isValid() ? std::optional(stored) : std::nullopt);
    QDialog *picker = field.pick(now);
    auto *calendar = picker->findChild<QCalendarWidget *>();
    QCOMPARE(calendar->minimumDate(), QDate(2026, 3, 4));
    QCOMPARE(calendar->maximumDate(), QDate(2100, 1, 1));
    QCOMPARE(calendar->selectedDate(), initial);
    picker->reject();
}

void TestVaultEditPage::sshPrivateKeyRoundTrip()
{
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    if (keygen.isEmpty())
        QSKIP("ssh-keygen is not installed");
    QTemporaryDir dir;
    const QString keyPath = dir.filePath(QStringLiteral("id_test"));
    QProcess gen;
    gen.start(keygen, {"-q", "-t", "ed25519", "-N", "", "-C", "editor@test", "-f", keyPath});
    QVERIFY(gen.waitForFinished(120000) && gen.exitCode() == 0);
    QFile keyFile(keyPath);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QByteArray original = keyFile.readAll();
    QVERIFY(original.endsWith('\n'));
    QFile pubFile(keyPath + QStringLiteral(".pub"));
    QVERIFY(pubFile.open(QIODevice::ReadOnly));
    const QByteArray publicLine = pubFile.readAll().trimmed();

    EditPageFixture f;
    SaveRecorder recorder;
    VaultItem item = VaultEditPage::blankItem(CipherType::SshKey);
    item.name = QStringLiteral("deploy key");
    VaultEditPage *page = f.open(item, recorder.action());
    // Pasted into the empty field, then masked as soon as it is hidden again.
    EditField *privateKey = editFieldNamed(page, "privateKey");
    privateKey->textEdit()->setFocus();
    privateKey->textEdit()->insertPlainText(QString::fromUtf8(original));
    editFieldNamed(page, "publicKey")->setText(QString::fromUtf8(publicLine) + "\n");
    awaitTask(page->save());
    const SshKeyDetails saved = *recorder.items.first().sshKey;
    QCOMPARE(saved.privateKey->toUtf8(), original);
    QCOMPARE(saved.publicKey->toUtf8(), publicLine);

    // Written back out, OpenSSH still loads it.
    const QString roundTrip = dir.filePath(QStringLiteral("round_trip"));
    QFile out(roundTrip);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(saved.privateKey->toUtf8());
    out.close();
    QProcess derive;
    derive.start(keygen, {"-y", "-f", roundTrip});
    derive.closeWriteChannel();
    QVERIFY(derive.waitForFinished(120000));
    QCOMPARE(derive.exitCode(), 0);
    QCOMPARE(derive.readAllStandardOutput().trimmed(), publicLine);

    // Opened again, the stored key is masked and comes back unchanged.
    VaultItem stored = recorder.items.first();
    page = f.open(stored, recorder.action());
    privateKey = editFieldNamed(page, "privateKey");
    QVERIFY(privateKey->isMasked());
    QCOMPARE(privateKey->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("mask"));
    page->findChild<QToolButton *>("privateKeyEye")->click();
    QCOMPARE(privateKey->findChild<QStackedWidget *>()->currentWidget(), privateKey->textEdit());
    awaitTask(page->save());
    QCOMPARE(recorder.items.last().sshKey->privateKey->toUtf8(), original);
}

OLVARIN_TEST(TestVaultEditPage)
#include "tst_vault_edit_page.moc"
