/*
 * Checks that a stored item can be taken apart into its decoded record and a small JSON text of
 * extras, then put together again without an update noticing. The same list of look-ups runs over
 * the server's object and over the rebuilt one, and the two maps of path to value must be equal.
 * Comparing look-ups instead of objects lets the rebuilt item differ in key spelling or in values
 * no update reads. One test feeds it whole sync answers from fixture files, the other hand-made
 * items whose extras are also compared byte for byte.
 */
#include "features/server_vault/data/cipher_write_extras.h"
#include "features/server_vault/data/json_fields.h"
#include "support/json_look.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// A missing file ends the run. A file that is not valid JSON gives an empty object instead, which
// the check for an empty cipher list in the test then catches.
QJsonObject fixtureAnswer(const QString &path)
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(path));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The list is looked up through JsonFields because the fixtures spell their keys in both ways.
QList<QJsonObject> ciphersOf(const QJsonObject &answer)
{
    QList<QJsonObject> ciphers;
    for (const QJsonValue &cipher : JsonFields(answer, true).value("ciphers").toArray())
        ciphers.append(cipher.toObject());
    return ciphers;
}

// A value that was not found leaves no entry, so a value present on one side and absent on the
// other makes the maps differ. A null that is passed in is entered as a null.
void note(QJsonObject &seen, const QString &path, const QJsonValue &value)
{
    if (!value.isUndefined())
        seen.insert(path, value);
}

// The PascalCase name comes from the field table instead of being derived from the camelCase one,
// which matters for names such as SSN where more than the first letter changes.
template<typename Details>
void noteDetails(QJsonObject &seen, const QJsonObject &item, const char *part)
{
    const QJsonObject details = look(item, part).toObject();
    for (const DetailsField<Details> &field : detailsFields<Details>())
        note(seen, QLatin1String(part) + '.' + field.name, look(details, field.name, field.pascal));
}

// Every look-up an update makes in the stored item, by path, with what it finds.
QJsonObject whatAnUpdateReads(const QJsonObject &item)
{
    QJsonObject seen;
    for (const char *key : {"name", "notes", "key", "passwordHistory"})
        note(seen, key, look(item, key));
    const QJsonArray fields = look(item, "fields").toArray();
    // The index is part of the path, as in "fields[1].value", so fields that changed places show
    // as a difference. An absent list reads as an empty one and adds no entries.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        for (const char *key : {"name", "value", "type"})
            note(seen, QStringLiteral("fields[%1].%2").arg(i).arg(key), look(fields.at(i).toObject(), key));
    }
    // An item without a login gives an empty object here, so the look-ups below find nothing and
    // need no check of the item's type.
    const QJsonObject login = look(item, "login").toObject();
    for (const char *key : {"username", "password", "totp", "fido2Credentials"})
        note(seen, QStringLiteral("login.") + key, look(login, key));
    const QJsonArray uris = look(login, "uris").toArray();
    for (qsizetype i = 0; i < uris.size(); ++i) {
        for (const char *key : {"uri", "match", "uriChecksum"})
            note(seen, QStringLiteral("login.uris[%1].%2").arg(i).arg(key), look(uris.at(i).toObject(), key));
    }
    // The three parts are looked up whatever the item's type is, so a part that turned up in or
    // vanished from the wrong kind of item would show too.
    noteDetails<CardDetails>(seen, item, "card");
    noteDetails<IdentityDetails>(seen, item, "identity");
    noteDetails<SshKeyDetails>(seen, item, "sshKey");
    return seen;
}

// Record and extras are both taken from the same object, but storedItem gets just those two, so
// whatever neither of them holds is lost in the result.
QJsonObject rebuilt(const QJsonObject &item)
{
    return CipherWriteExtras::storedItem(CipherItemRaw::fromJson(item), CipherWriteExtras::of(item));
}

} // namespace

class TestCipherWriteExtras : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The item an update starts from, rebuilt from its record and the few values kept beside it,
    // answers every look-up as the server's object did: items of both spellings, with their own
    // keys, passkeys, password history, address match rules and checksums.
    void updatesReadTheItemAsTheServerSentIt_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("camelCase") << "sync/sync_camel.json";
        QTest::newRow("PascalCase") << "sync/sync_pascal.json";
        QTest::newRow("items of other clients") << "item_keys/sync_item_keys.json";
    }
    void updatesReadTheItemAsTheServerSentIt()
    {
        QFETCH(QString, answer);
        const QList<QJsonObject> ciphers = ciphersOf(fixtureAnswer(answer));
        // Without this check a fixture with no ciphers would pass, as the loop would compare
        // nothing.
        QVERIFY(!ciphers.isEmpty());
        for (const QJsonObject &cipher : ciphers) {
            const QJsonObject want = whatAnUpdateReads(cipher);
            const QJsonObject got = whatAnUpdateReads(rebuilt(cipher));
            QVERIFY2(got == want, QJsonDocument(QJsonObject{{"want", want}, {"got", got}}).toJson().constData());
        }
    }

    // Hand-made items for what the fixtures lack, and to show that an item with nothing beyond its
    // record keeps nothing beside it.
    void keptBesideTheRecord_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QByteArray>("extras");
        // The key, the address and the custom field are all part of the record, so the extras are
        // an empty text and not "{}".
        QTest::newRow("nothing beyond the record")
            << QByteArray(R"({"id":"a","type":1,"name":"2.n","key":"2.k","login":{"username":"2.u",)"
                          R"("uris":[{"uri":"2.x"}]},"fields":[{"name":"2.f","value":"2.v","type":1}]})")
            << QByteArray();
        QTest::newRow("null counts as absent")
            << QByteArray(R"({"Id":"a","Type":1,"Key":null,"passwordHistory":null,)"
                          R"("login":{"fido2Credentials":null,"uris":[{"uri":"2.x","match":null}]}})")
            << QByteArray();
        // The first address has no rule and keeps an empty object as its place, so the rule 3
        // stays at index 1 and the checksum at index 2. The null match of the third is dropped.
        // Without the placeholder the rules would move to the wrong addresses.
        QTest::newRow("match rules kept in their places")
            << QByteArray(R"({"id":"a","type":1,"Login":{"Uris":[{"Uri":"2.x"},{"Uri":"2.y","Match":3},)"
                          R"({"uri":"2.z","match":null,"uriChecksum":"2.c"}]}})")
            << QByteArray(R"({"login":{"uris":[{},{"match":3},{"uriChecksum":"2.c"}]}})");
        // The keys of the history entry come out in sorted order, lastUsedDate before password,
        // because QJsonObject sorts them. The outer keys are written in camelCase whichever way
        // they were sent.
        QTest::newRow("history and passkeys as sent")
            << QByteArray(R"({"id":"a","type":1,"PasswordHistory":[{"password":"2.p","lastUsedDate":"d"}],)"
                          R"("login":{"Fido2Credentials":[{"credentialId":"2.c"}]}})")
            << QByteArray(R"({"login":{"fido2Credentials":[{"credentialId":"2.c"}]},)"
                          R"("passwordHistory":[{"lastUsedDate":"d","password":"2.p"}]})");
    }
    void keptBesideTheRecord()
    {
        QFETCH(QByteArray, item);
        QFETCH(QByteArray, extras);
        const QJsonObject object = QJsonDocument::fromJson(item).object();
        // A slip in a hand-made text would parse to an empty object, and two empty sets of
        // look-ups would then agree.
        QVERIFY(!object.isEmpty());
        QCOMPARE(CipherWriteExtras::of(object), extras);
        QCOMPARE(whatAnUpdateReads(rebuilt(object)), whatAnUpdateReads(object));
    }
};

OLVARIN_TEST_GUILESS(TestCipherWriteExtras)
#include "tst_cipher_write_extras.moc"
