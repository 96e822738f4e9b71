/*
 * Pins down the value types of the vault: items, their custom fields and the lighter shells made
 * from them. The tests cover the mapping between wire numbers and enums, the defaults of a new
 * item, what copyWith() changes or keeps, and which facts a shell takes over from its item. Most
 * of them start from fullLogin(), whose fields are filled so that a value lost in a copy shows up
 * as a difference. No test depends on state left by another.
 */
#include "features/vault/domain/vault_collection.h"
#include "features/vault/domain/vault_folder.h"
#include "features/vault/domain/vault_item.h"
#include "features/vault/domain/vault_item_shell.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

namespace {

// Has a folder, notes and a deletion date, so that clearing them is a visible change, but no card,
// and it is neither a favorite nor asks for a reprompt.
VaultItem fullLogin()
{
    VaultItem item;
    item.id = "id-1";
    item.type = CipherType::Login;
    item.name = "Mail";
    item.folderId = "folder-1";
    item.organizationId = "org-1";
    item.collectionIds = {"col-1"};
    item.attachments = {AttachmentItem{"att-1", "a.txt", 12, "12 Bytes", QByteArray(64, 'k')}};
    item.notes = "note";
    item.fields = {CustomField{"pin", "1234", CustomFieldType::Hidden, std::nullopt}};
    item.tags = {"work"};
    // Filled by position, so the order here must follow the members of LoginDetails. Two addresses
    // are given so that the shell test can tell that the first one is taken.
    item.login = LoginDetails{"me", "pw", std::nullopt, {"https://a.example", "https://b.example"}, {}};
    item.revisionDate = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    item.deletedDate = QDateTime(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC);
    return item;
}

} // namespace

class TestVaultItemModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One number is read through both mappings, which are unrelated: 3 is a card as an item type
    // and a linked field as a field type. A number without a meaning falls back to Login or Text,
    // so 4 gives Identity but Text, and 7, 9 and -1 give both fallbacks.
    void wireNumbers_data()
    {
        QTest::addColumn<int>("wire");
        QTest::addColumn<int>("cipherType");
        QTest::addColumn<int>("fieldType");
        QTest::newRow("0") << 0 << int(CipherType::Login) << int(CustomFieldType::Text);
        QTest::newRow("1") << 1 << int(CipherType::Login) << int(CustomFieldType::Hidden);
        QTest::newRow("2") << 2 << int(CipherType::SecureNote) << int(CustomFieldType::Boolean);
        QTest::newRow("3") << 3 << int(CipherType::Card) << int(CustomFieldType::Linked);
        QTest::newRow("4") << 4 << int(CipherType::Identity) << int(CustomFieldType::Text);
        QTest::newRow("5") << 5 << int(CipherType::SshKey) << int(CustomFieldType::Text);
        QTest::newRow("7") << 7 << int(CipherType::Login) << int(CustomFieldType::Text);
        QTest::newRow("9") << 9 << int(CipherType::Login) << int(CustomFieldType::Text);
        QTest::newRow("-1") << -1 << int(CipherType::Login) << int(CustomFieldType::Text);
    }
    void wireNumbers()
    {
        QFETCH(int, wire);
        QFETCH(int, cipherType);
        QFETCH(int, fieldType);
        QCOMPARE(int(cipherTypeFromWire(wire)), cipherType);
        QCOMPARE(int(customFieldTypeFromWire(wire)), fieldType);
        // The way back to the wire, matching rows "5" and "3" above; these two checks don't depend
        // on the row.
        QCOMPARE(cipherTypeToWire(CipherType::SshKey), 5);
        QCOMPARE(customFieldTypeToWire(CustomFieldType::Linked), 3);
    }

    void itemCopyClearsOnlyClearableFields()
    {
        const VaultItem item = fullLogin();

        // A member left out of the patch means "keep", which is why an empty patch yields an equal
        // item.
        QCOMPARE(item.copyWith({}), item);

        // For these three members nullopt is a value of its own and clears the field, unlike
        // leaving the member out. An empty std::optional<QString> does the same as a bare nullopt.
        const VaultItem cleared = item.copyWith(
            {.folderId = std::nullopt, .notes = std::optional<QString>(), .deletedDate = std::nullopt});
        QVERIFY(!cleared.folderId);
        QVERIFY(!cleared.notes);
        QVERIFY(!cleared.deletedDate);
        QCOMPARE(cleared.login, item.login);

        // An absent login, card, identity or SSH key part keeps the old one.
        const VaultItem kept = item.copyWith({.login = std::nullopt, .card = std::nullopt});
        QCOMPARE(kept.login, item.login);
        QVERIFY(!kept.card);

        // An empty tag list counts as a given value and removes the tags, whereas the notes, not
        // mentioned here, stay.
        const VaultItem moved = item.copyWith(
            {.name = "Other", .folderId = "folder-2", .favorite = true, .reprompt = 1, .tags = QStringList{}});
        QCOMPARE(moved.name, QString("Other"));
        QCOMPARE(moved.folderId, std::optional<QString>("folder-2"));
        QVERIFY(moved.favorite);
        QVERIFY(moved.needsReprompt());
        QVERIFY(moved.tags.isEmpty());
        QCOMPARE(moved.notes, item.notes);

        // Fields no copy may change.
        for (const VaultItem &copy : {cleared, kept, moved}) {
            QCOMPARE(copy.id, item.id);
            QCOMPARE(copy.type, item.type);
            QCOMPARE(copy.organizationId, item.organizationId);
            QCOMPARE(copy.collectionIds, item.collectionIds);
            QCOMPARE(copy.attachments, item.attachments);
            QCOMPARE(copy.revisionDate, item.revisionDate);
        }
    }

    void newItemDefaults()
    {
        // Members not named here take their defaults, so this shows what code creating an item
        // gets without setting anything.
        const VaultItem item{.type = CipherType::Card, .name = "Visa"};
        QVERIFY(item.id.isEmpty());
        QVERIFY(item.collectionIds.isEmpty() && item.attachments.isEmpty() && item.fields.isEmpty()
                && item.tags.isEmpty());
        QVERIFY(!item.favorite);
        QCOMPARE(item.reprompt, 0);
        QVERIFY(!item.needsReprompt());
    }

    void customFieldCopy()
    {
        const CustomField field{"name", "value", CustomFieldType::Linked, 7};
        // Here nullopt clears the name and value, while the type and linked id, left out of the
        // patch, survive.
        const CustomField cleared = field.copyWith({.value = std::nullopt, .name = std::nullopt});
        QVERIFY(!cleared.name && !cleared.value);
        QCOMPARE(cleared.type, CustomFieldType::Linked);
        QCOMPARE(cleared.linkedId, std::optional<int>(7));
        // Changing the type away from Linked doesn't drop the linked id: 7 is still there on the
        // Text field.
        const CustomField retyped = field.copyWith({.type = CustomFieldType::Text});
        QCOMPARE(retyped.type, CustomFieldType::Text);
        QCOMPARE(retyped.name, field.name);
        QCOMPARE(retyped.linkedId, field.linkedId);
    }

    void shellFromItem_data()
    {
        QTest::addColumn<VaultItem>("item");
        // An invalid QVariant stands for "the shell has no first address", which a plain string
        // column couldn't tell from an empty text.
        QTest::addColumn<QVariant>("firstUri");
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<bool>("hasUsername");

        const VaultItem login = fullLogin();
        QTest::newRow("login") << login << QVariant("https://a.example") << true << true;
        VaultItem emptyPassword = login;
        // An empty password is present but must count as none; the username is missing altogether.
        // Both flags end up false.
        emptyPassword.login->password = QString("");
        emptyPassword.login->username = std::nullopt;
        emptyPassword.login->uris = {};
        QTest::newRow("empty password, no uris") << emptyPassword << QVariant() << false << false;
        VaultItem card = login;
        card.type = CipherType::Card;
        // The card starts as a copy of the login item, so the login details have to be taken out
        // for the flags and address to come out empty.
        card.login = std::nullopt;
        card.card = CardDetails{"A B", "Visa", "4111", "1", "2030", "123"};
        QTest::newRow("card") << card << QVariant() << false << false;
    }
    void shellFromItem()
    {
        QFETCH(VaultItem, item);
        QFETCH(QVariant, firstUri);
        QFETCH(bool, hasPassword);
        QFETCH(bool, hasUsername);
        const VaultItemShell shell = VaultItemShell::fromItem(item);
        // QCOMPARE leaves the function on a mismatch, so the address below is dereferenced only
        // when the shell has one.
        QCOMPARE(shell.firstUri.has_value(), firstUri.isValid());
        if (firstUri.isValid())
            QCOMPARE(*shell.firstUri, firstUri.toString());
        QCOMPARE(shell.hasPassword, hasPassword);
        QCOMPARE(shell.hasUsername, hasUsername);
        QCOMPARE(shell.id, item.id);
        QCOMPARE(shell.type, item.type);
        QCOMPARE(shell.folderId, item.folderId);
        QCOMPARE(shell.organizationId, item.organizationId);
        QCOMPARE(shell.collectionIds, item.collectionIds);
        QCOMPARE(shell.revisionDate, item.revisionDate);
        QCOMPARE(shell.deletedDate, item.deletedDate);
        QCOMPARE(shell.tags, item.tags);
    }

    // The shell starts with a deletion date. Clearing it with nullopt takes the item out of the
    // trash; setting only the favorite flag must leave it in place.
    void shellCopy()
    {
        const VaultItemShell shell = VaultItemShell::fromItem(fullLogin());
        const VaultItemShell restored = shell.copyWith({.deletedDate = std::nullopt});
        QVERIFY(!restored.deletedDate);
        QCOMPARE(restored.favorite, shell.favorite);
        const VaultItemShell starred = shell.copyWith({.favorite = true});
        QVERIFY(starred.favorite);
        QCOMPARE(starred.deletedDate, shell.deletedDate);
        QCOMPARE(starred.firstUri, shell.firstUri);
    }
};

OLVARIN_TEST_GUILESS(TestVaultItemModels)
#include "tst_vault_item_models.moc"
