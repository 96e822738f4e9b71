/*
 * Checks how SyncResponse and its records are read from JSON trees: which key spelling wins, what
 * absent and null values become, which wrong types are refused and which failure is reported. The
 * cases feed small literals or the two fixtures through parse or loadFixture into fromJson, and
 * formatError turns a thrown JsonFormatError into a text to compare. One group reads 2000 items
 * inside a worker of the global thread pool and changes that pool's size for its duration, which
 * is the only state shared beyond a single slot.
 */
#include "features/server_vault/data/json_fields.h"
#include "features/server_vault/data/sync_response.h"
#include "test_main/olvarin_test.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {

// Text that is not valid JSON comes back as an empty object, since QJsonDocument reports parse
// errors only through an argument not passed here.
QJsonObject loadFixture(const QString &name)
{
    QFile file(QStringLiteral(OLVARIN_TEST_DATA_DIR "/sync/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Malformed text gives an empty object and no error. A row that is meant to fail must therefore be
// well formed, or it would fail for its missing profile and not for the value it is about.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Returns the message of a JsonFormatError, or an empty text if the read went through. Other
// exceptions are not caught, so they cannot be mistaken for a refused value.
QString formatError(const std::function<void()> &read)
{
    try {
        read();
    } catch (const JsonFormatError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Slots with a _data partner run once per row of its table; the others run once. Most compare with
// explicit expected values, so a change in spelling order, read order or message wording has to be
// made here as well.
class TestSyncResponse : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void camelAndPascalAnswersReadAlike()
    {
        const SyncResponse camel = SyncResponse::fromJson(loadFixture("sync_camel.json"));
        const SyncResponse pascal = SyncResponse::fromJson(loadFixture("sync_pascal.json"));
        // The counts come before the comparison of the two answers, because two answers that both
        // read as empty would be equal too.
        QCOMPARE(camel.ciphers.size(), 120);
        QCOMPARE(camel.folders.size(), 4);
        QCOMPARE(camel.collections.size(), 1);
        QCOMPARE(camel.profile.organizations.size(), 2);
        QVERIFY(camel.profile.key.has_value());
        QVERIFY(!camel.profile.organizations.at(1).key.has_value()); // null is absent
        QVERIFY(camel == pascal);

        // The attachment size arrives as a digit text, as standard servers send it.
        const auto withAttachment = std::find_if(camel.ciphers.begin(), camel.ciphers.end(),
                                                 [](const CipherItemRaw &c) { return !c.attachments.isEmpty(); });
        // Makes sure an item with an attachment was found before the iterator is dereferenced.
        QVERIFY(withAttachment != camel.ciphers.end());
        QCOMPARE(withAttachment->attachments.first().size, 12345);
        // This overload also fills a list with JSON objects; for the Pascal fixture it has to hold
        // as many as there are items, 120.
        QList<QJsonObject> pascalObjects;
        SyncResponse::fromJson(loadFixture("sync_pascal.json"), pascalObjects);
        QCOMPARE(pascalObjects.size(), 120);
    }

    // A record's parts are its own: changing a copy leaves the record as it was read.
    void copiesOfARecordAreIndependent()
    {
        const SyncResponse r = SyncResponse::fromJson(loadFixture("sync_camel.json"));
        // Picks an item that has both a login and a user name, since both are dereferenced below.
        const auto login = std::find_if(r.ciphers.begin(), r.ciphers.end(),
                                        [](const CipherItemRaw &c) { return c.login && c.login->username; });
        QVERIFY(login != r.ciphers.end());
        const CipherItemRaw &original = *login;
        // Kept as a separate value, so the original can be compared with what it held before the
        // copy was changed.
        const CipherText username = *original.login->username;

        CipherItemRaw copy = original;
        QVERIFY(copy == original);
        // The change is made inside the login and not on the item itself: if copies shared that
        // part, the original's user name would change with it.
        copy.login->username = QByteArrayLiteral("2.changed");
        QVERIFY(copy != original);
        QCOMPARE(*original.login->username, username);
        copy = original;
        QVERIFY(copy == original);
        // Removing the part from the copy must leave the original's part in place. Asking for the
        // missing part with value() then throws, as it does for std::optional.
        copy.login = std::nullopt;
        QVERIFY(!copy.login && original.login);
        QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, copy.login.value());
    }

    // Which spelling wins when an object carries both differs per record.
    void spellingOrderPerRecord_data()
    {
        // P marks the value under the Pascal spelling and c the one under camel case. Each row
        // carries a single value that the slot collects, so the result is a list of one.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // Both inner objects use Key, so only the choice between Profile and profile decides the
        // result.
        QTest::newRow("answer takes Pascal") << QByteArray(R"({"Profile":{"Key":"P"},"profile":{"Key":"c"}})") << "P";
        QTest::newRow("profile takes Pascal") << QByteArray(R"({"profile":{"Key":"P","key":"c"}})") << "P";
        QTest::newRow("membership takes Pascal")
            << QByteArray(R"({"profile":{"organizations":[{"Id":"P","id":"c"}]}})") << "P";
        QTest::newRow("collection takes Pascal")
            << QByteArray(R"({"profile":{},"collections":[{"Name":"P","name":"c"}]})") << "P";
        QTest::newRow("attachment takes Pascal")
            << QByteArray(R"({"profile":{},"ciphers":[{"attachments":[{"FileName":"P","fileName":"c"}]}]})") << "P";
        QTest::newRow("cipher takes camel")
            << QByteArray(R"({"profile":{},"ciphers":[{"Name":"P","name":"c"}]})") << "c";
        QTest::newRow("folder takes camel")
            << QByteArray(R"({"profile":{},"folders":[{"Name":"P","name":"c"}]})") << "c";
        QTest::newRow("login takes camel")
            << QByteArray(R"({"profile":{},"ciphers":[{"login":{"Username":"P","username":"c"}}]})") << "c";
        QTest::newRow("uri takes camel") << QByteArray(
            R"({"profile":{},"ciphers":[{"login":{"uris":[{"Uri":"P","uri":"c"}]}}]})")
                                         << "c";
        QTest::newRow("card takes camel")
            << QByteArray(R"({"profile":{},"ciphers":[{"card":{"Brand":"P","brand":"c"}}]})") << "c";
        QTest::newRow("identity takes camel, SSN in capitals")
            << QByteArray(R"({"profile":{},"ciphers":[{"identity":{"SSN":"P","ssn":"c"}}]})") << "c";
        // With no camel key present, SSN is taken, and Ssn, which holds x, is not.
        QTest::newRow("identity falls back to SSN")
            << QByteArray(R"({"profile":{},"ciphers":[{"identity":{"SSN":"P","Ssn":"x"}}]})") << "P";
        QTest::newRow("ssh key takes camel")
            << QByteArray(R"({"profile":{},"ciphers":[{"sshKey":{"PublicKey":"P","publicKey":"c"}}]})") << "c";
        QTest::newRow("field takes camel")
            << QByteArray(R"({"profile":{},"ciphers":[{"fields":[{"Value":"P","value":"c"}]}]})") << "c";
        // A null under the preferred spelling does not win: camel goes first for an item's name,
        // yet the value comes from Name.
        QTest::newRow("null falls back to the other spelling")
            << QByteArray(R"({"profile":{},"ciphers":[{"name":null,"Name":"P"}]})") << "P";
    }
    void spellingOrderPerRecord()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const SyncResponse r = SyncResponse::fromJson(parse(json));
        // Collects whatever the answer kept from all records, so one slot serves every row. A
        // value that turns up in an unexpected record makes the list longer and fails the
        // comparison.
        QStringList seen;
        if (r.profile.key)
            seen << *r.profile.key;
        for (const auto &o : r.profile.organizations)
            seen << o.id;
        for (const auto &c : r.collections)
            seen << c.name;
        for (const auto &f : r.folders)
            seen << f.name;
        for (const auto &c : r.ciphers) {
            QByteArrayList texts;
            // The name is a plain text and not an optional, so an item without one has to be
            // skipped here or it would add an empty entry.
            if (!c.name.isEmpty())
                texts << c.name;
            for (const auto &a : c.attachments)
                texts << a.fileName;
            if (c.login && c.login->username)
                texts << *c.login->username;
            // The first address and its uri are dereferenced unchecked, and so are the brand, ssn,
            // publicKey and field value below. A new row with one of these parts has to give that
            // value, and its lists must not be empty.
            if (c.login && c.login->uris)
                texts << *c.login->uris->first().uri;
            if (c.card)
                texts << *c.card->brand;
            if (c.identity)
                texts << *c.identity->ssn;
            if (c.sshKey)
                texts << *c.sshKey->publicKey;
            if (c.fields)
                texts << *c.fields->first().value;
            for (const QByteArray &text : std::as_const(texts))
                seen << QString::fromUtf8(text);
        }
        QCOMPARE(seen, QStringList{expected});
    }

    void absentKeysTakeDefaults()
    {
        // The item has nothing but an empty login, and Folders is null, which has to count the
        // same as a missing list.
        const SyncResponse r = SyncResponse::fromJson(
            parse(R"({"profile":{},"ciphers":[{"login":{}}],"Folders":null})"));
        QVERIFY(r.folders.isEmpty());
        // Missing lists read as empty, yet are told apart from lists the answer gave empty.
        QVERIFY(r.present == (SyncResponse::Lists{false, false, true}));
        // Here folders and collections are given but empty, and ciphers is missing. Next to the
        // check above this also shows the order of the flags: folders, collections, ciphers.
        QVERIFY(SyncResponse::fromJson(parse(R"({"Profile":{},"Folders":[],"collections":[]})")).present
                == (SyncResponse::Lists{true, true, false}));
        const CipherItemRaw &c = r.ciphers.first();
        QCOMPARE(c.type, 0);
        QVERIFY(c.id.isEmpty());
        // The field list is an optional, so no list and an empty list stay distinct; the other
        // half of this is checked at the end of the slot.
        QVERIFY(!c.fields.has_value()); // no list at all, unlike the lists below
        QVERIFY(c.collectionIds.isEmpty());
        QVERIFY(c.attachments.isEmpty());
        QVERIFY(c.tags.isEmpty());
        QVERIFY(!c.login->uris.has_value());
        QVERIFY(!c.favorite);

        const SyncResponse withFields = SyncResponse::fromJson(parse(R"({"profile":{},"ciphers":[{"fields":[]}]})"));
        QVERIFY(withFields.ciphers.first().fields.has_value());
    }

    // Every key of every record lands in its own member: a value per key, each one different.
    void everyKeyLandsInItsMember()
    {
        // The item has type 3 and yet carries a login, a card, an identity and an SSH key, and all
        // four are expected back: parts are read by their key, whatever the type says. Each text
        // is different, so two swapped keys cannot cancel out.
        const SyncResponse r = SyncResponse::fromJson(parse(R"({
            "Profile": {"Id": "p-id", "Email": "p@x", "Key": "p-key", "PrivateKey": "p-private",
                        "Organizations": [{"Id": "o-id", "Key": "o-key", "Name": "o-name"}]},
            "Folders": [{"Id": "f-id", "Name": "f-name", "RevisionDate": "f-date"}],
            "Collections": [{"Id": "c-id", "Name": "c-name", "OrganizationId": "c-org"}],
            "Ciphers": [{
                "id": "i-id", "type": 3, "name": "i-name", "organizationId": "i-org", "folderId": "i-folder",
                "collectionIds": ["i-c1", "i-c2"], "notes": "i-notes", "tags": ["i-t"], "favorite": true,
                "reprompt": 1, "revisionDate": "i-date", "deletedDate": "i-deleted", "key": "i-key",
                "attachments": [{"Id": "a-id", "FileName": "a-file", "Size": "42", "SizeName": "a-size",
                                 "Url": "a-url", "Key": "a-key"}],
                "login": {"username": "l-user", "password": "l-pass", "totp": "l-totp",
                          "uris": [{"uri": "l-uri", "match": 2}], "passwordExpiresAt": "l-expires"},
                "card": {"cardholderName": "k-holder", "brand": "k-brand", "number": "k-number",
                         "expMonth": "k-month", "expYear": "k-year", "code": "k-code"},
                "identity": {"title": "d-title", "firstName": "d-first", "middleName": "d-middle",
                             "lastName": "d-last", "address1": "d-a1", "address2": "d-a2", "address3": "d-a3",
                             "city": "d-city", "state": "d-state", "postalCode": "d-postal",
                             "country": "d-country", "company": "d-company", "email": "d-email",
                             "phone": "d-phone", "ssn": "d-ssn", "username": "d-user",
                             "passportNumber": "d-passport", "licenseNumber": "d-license"},
                "sshKey": {"privateKey": "s-private", "publicKey": "s-public", "keyFingerprint": "s-print"},
                "fields": [{"name": "e-name", "value": "e-value", "type": 3, "linkedId": 100}]
            }]})"));

        // Most records are filled by position, so the values follow the order in which the members
        // are declared. Neighbouring members often share a type, and swapping two of them would
        // still compile and only show in the final comparison.
        SyncResponse expected;
        // The profile's Id and Email and the membership's Name are in the JSON but not in the
        // expected records, since no member keeps them.
        expected.profile = {
            QStringLiteral("p-key"), QStringLiteral("p-private"), {{QStringLiteral("o-id"), QStringLiteral("o-key")}}};
        expected.folders = {{QStringLiteral("f-id"), QStringLiteral("f-name"), QStringLiteral("f-date")}};
        expected.collections = {{QStringLiteral("c-id"), QStringLiteral("c-name"), QStringLiteral("c-org")}};
        CipherItemRaw c;
        c.id = QStringLiteral("i-id");
        c.type = 3;
        c.name = QByteArrayLiteral("i-name");
        c.organizationId = QStringLiteral("i-org");
        c.folderId = QStringLiteral("i-folder");
        c.collectionIds = {QStringLiteral("i-c1"), QStringLiteral("i-c2")};
        // The size is given as the text "42" and expected as the number 42.
        c.attachments = {{QStringLiteral("a-id"), QByteArrayLiteral("a-file"), 42, QStringLiteral("a-size"),
                          QStringLiteral("a-url"), QByteArrayLiteral("a-key")}};
        c.notes = QByteArrayLiteral("i-notes");
        // The uri record holds the address only; the match value 2 from the JSON is not kept.
        c.login = LoginDataRaw{QByteArrayLiteral("l-user"), QByteArrayLiteral("l-pass"), QByteArrayLiteral("l-totp"),
                               QList<UriRaw>{{QByteArrayLiteral("l-uri")}}, QStringLiteral("l-expires")};
        c.card = CardRaw{QByteArrayLiteral("k-holder"), QByteArrayLiteral("k-brand"), QByteArrayLiteral("k-number"),
                         QByteArrayLiteral("k-month"),  QByteArrayLiteral("k-year"),  QByteArrayLiteral("k-code")};
        c.identity = IdentityRaw{
            QByteArrayLiteral("d-title"),  QByteArrayLiteral("d-first"),    QByteArrayLiteral("d-middle"),
            QByteArrayLiteral("d-last"),   QByteArrayLiteral("d-a1"),       QByteArrayLiteral("d-a2"),
            QByteArrayLiteral("d-a3"),     QByteArrayLiteral("d-city"),     QByteArrayLiteral("d-state"),
            QByteArrayLiteral("d-postal"), QByteArrayLiteral("d-country"),  QByteArrayLiteral("d-company"),
            QByteArrayLiteral("d-email"),  QByteArrayLiteral("d-phone"),    QByteArrayLiteral("d-ssn"),
            QByteArrayLiteral("d-user"),   QByteArrayLiteral("d-passport"), QByteArrayLiteral("d-license")};
        c.sshKey = SshKeyRaw{QByteArrayLiteral("s-private"), QByteArrayLiteral("s-public"),
                             QByteArrayLiteral("s-print")};
        c.fields = QList<FieldRaw>{{QByteArrayLiteral("e-name"), QByteArrayLiteral("e-value"), 3, 100}};
        c.tags = {QStringLiteral("i-t")};
        c.favorite = true;
        c.reprompt = 1;
        c.revisionDate = QStringLiteral("i-date");
        c.deletedDate = QStringLiteral("i-deleted");
        c.key = QByteArrayLiteral("i-key");
        expected.ciphers = {c};
        // All three lists are in the answer, so each flag is set.
        expected.present = {true, true, true};
        // QVERIFY tells only that the answers differ, not where. To find the member, compare the
        // records one at a time.
        QVERIFY(r == expected);
    }

    // Null reads as absent: a part or an optional list stays away, a plain list stays empty.
    void nullReadsAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("cipher");
        QTest::newRow("no keys") << QByteArray(R"({})");
        // Lists each key that the item in everyKeyLandsInItsMember uses, so a key added there
        // belongs here too.
        QTest::newRow("every key null") << QByteArray(R"({"id":null,"type":null,"name":null,"organizationId":null,
            "folderId":null,"collectionIds":null,"attachments":null,"notes":null,"login":null,"card":null,
            "identity":null,"sshKey":null,"fields":null,"tags":null,"favorite":null,"reprompt":null,
            "revisionDate":null,"deletedDate":null,"key":null})");
    }
    void nullReadsAsAbsent()
    {
        QFETCH(QByteArray, cipher);
        const SyncResponse r = SyncResponse::fromJson(parse(R"({"profile":{},"ciphers":[)" + cipher + "]}"));
        // A default item is the reference, so members added later are covered without a change
        // here. With all keys null, even a part such as login has to stay away and not turn into
        // an empty one.
        QVERIFY(r.ciphers.first() == CipherItemRaw());
        QVERIFY(!r.ciphers.first().fields.has_value());

        // Nulls one level down: the login, the field and the attachment exist, while their values
        // stay unset. The size is a plain number, so it falls back to 0 where the key stays
        // without a value.
        const CipherItemRaw parts = CipherItemRaw::fromJson(parse(R"({"login":{"uris":null,"username":null},
            "fields":[{"type":null,"linkedId":null}],"attachments":[{"Size":null,"Key":null}]})"));
        QVERIFY(parts.login && !parts.login->uris && !parts.login->username);
        QVERIFY(!parts.fields->first().type && !parts.fields->first().linkedId);
        QCOMPARE(parts.attachments.first().size, 0);
        QVERIFY(!parts.attachments.first().key);
    }

    // Of two wrong values in one record, the one read first names the failure.
    void theFirstWrongValueReadIsNamed_data()
    {
        // The expected text names the key that is read first, which follows neither the order in
        // the text nor the alphabet. In the first row name comes first in both, yet type is the
        // one reported.
        QTest::addColumn<QByteArray>("cipher");
        QTest::addColumn<QString>("failure");
        QTest::newRow("type before name")
            << QByteArray(R"({"name":5,"type":"x"})") << "Expected an integer under \"type\", got a text";
        QTest::newRow("login before fields")
            << QByteArray(R"({"fields":1,"login":2})") << "Expected an object under \"login\", got a number";
        // The key member stands first in the text, but deletedDate is read before it and so gives
        // the message.
        QTest::newRow("key last") << QByteArray(R"({"key":1,"deletedDate":2})")
                                  << "Expected a text under \"deletedDate\", got a number";
        QTest::newRow("uri match after uri") << QByteArray(R"({"login":{"uris":[{"match":"x","uri":1}]}})")
                                             << "Expected a text under \"uri\", got a number";
    }
    void theFirstWrongValueReadIsNamed()
    {
        QFETCH(QByteArray, cipher);
        QFETCH(QString, failure);
        // Reads the item alone, so no profile is needed and a failure can only come from the item.
        QCOMPARE(formatError([&] { CipherItemRaw::fromJson(parse(cipher)); }), failure);
    }

    void wrongTypesFailTheWholeAnswer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        // Digits in a text are accepted as a size. The two rows after it mark the limits: a text
        // with anything besides digits is refused, and so is a number that is not whole.
        QTest::newRow("size as digits") << QByteArray(R"({"profile":{},"ciphers":[{"attachments":[{"Size":"77"}]}]})")
                                        << false;
        QTest::newRow("size as words") << QByteArray(R"({"profile":{},"ciphers":[{"attachments":[{"Size":"77 KB"}]}]})")
                                       << true;
        QTest::newRow("size fractional") << QByteArray(R"({"profile":{},"ciphers":[{"attachments":[{"Size":1.5}]}]})")
                                         << true;
        QTest::newRow("name a number") << QByteArray(R"({"profile":{},"ciphers":[{"name":5}]})") << true;
        QTest::newRow("type a text") << QByteArray(R"({"profile":{},"ciphers":[{"type":"login"}]})") << true;
        QTest::newRow("favorite a number") << QByteArray(R"({"profile":{},"ciphers":[{"favorite":1}]})") << true;
        // Values that no member keeps are still checked. An Email of 3 fails the answer, and so do
        // the membership name and the uri match in the rows below.
        QTest::newRow("profile email not kept but checked") << QByteArray(R"({"profile":{"Email":3}})") << true;
        QTest::newRow("membership name checked")
            << QByteArray(R"({"profile":{"organizations":[{"name":[]}]}})") << true;
        QTest::newRow("uri match checked")
            << QByteArray(R"({"profile":{},"ciphers":[{"login":{"uris":[{"match":"exact"}]}}]})") << true;
        QTest::newRow("cipher element not an object") << QByteArray(R"({"profile":{},"ciphers":["x"]})") << true;
        QTest::newRow("tag not a text") << QByteArray(R"({"profile":{},"ciphers":[{"tags":[1]}]})") << true;
        QTest::newRow("login not an object") << QByteArray(R"({"profile":{},"ciphers":[{"login":"x"}]})") << true;
        QTest::newRow("profile not an object") << QByteArray(R"({"Profile":[]})") << true;
    }
    void wrongTypesFailTheWholeAnswer()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        const QString error = formatError([&] { SyncResponse::fromJson(parse(json)); });
        // Only whether the read failed is compared; the wording is covered by
        // theFirstWrongValueReadIsNamed.
        QCOMPARE(!error.isEmpty(), fails);
    }

    // A large vault is read in slices on several threads; the records, their order and the
    // failure must be those of reading one item after the other, also from inside a worker of a
    // pool that has no thread to spare.
    void largeAnswersReadAsInOrder_data()
    {
        QTest::addColumn<int>("poolThreads");
        // The worker that calls fromJson occupies the pool's only thread. A read that merely
        // waited for slices queued in the same pool would never finish, so the calling thread has
        // to be able to do the work itself.
        QTest::newRow("one pool thread") << 1;
        QTest::newRow("every pool thread") << QThread::idealThreadCount();
    }
    void largeAnswersReadAsInOrder()
    {
        QFETCH(int, poolThreads);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int before = pool->maxThreadCount();
        pool->setMaxThreadCount(poolThreads);
        // The pool belongs to the whole process. The guard puts its size back on every way out of
        // the slot, including the early return of a failed check.
        const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(before); });

        QJsonArray ciphers;
        // Each id is the item's position, so the order of the records can be checked from the ids
        // alone.
        for (int i = 0; i < 2000; ++i)
            ciphers.append(QJsonObject{{"id", QString::number(i)}, {"name", QStringLiteral("n%1").arg(i)}});
        // Runs the read on a thread of the global pool and blocks until its result is there. The
        // failure is turned into text inside the worker, so it comes back as an ordinary value
        // beside the ids.
        const auto readInWorker = [](const QJsonObject &answer) {
            QFuture<std::pair<QStringList, QString>> read = QtConcurrent::run([answer] {
                QStringList ids;
                const QString error = formatError([&] {
                    for (const CipherItemRaw &c : SyncResponse::fromJson(answer).ciphers)
                        ids << c.id;
                });
                return std::make_pair(ids, error);
            });
            return read.result();
        };

        const auto [ids, error] = readInWorker(QJsonObject{{"profile", QJsonObject()}, {"ciphers", ciphers}});
        QVERIFY(error.isEmpty());
        QCOMPARE(ids.size(), 2000);
        // The count alone would not notice slices joined in the wrong order; item 700, for
        // example, has to come back with the id 700.
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(ids.at(i), QString::number(i));

        // Two bad items in different slices: the earlier one's failure is reported.
        ciphers[1900] = QJsonObject{{"type", "login"}};
        // The two items fail under different keys, so the message tells which one was reported.
        // Item 700 gives the failure about name; item 1900 would give one about type, and must not
        // win even if its slice is done sooner.
        ciphers[700] = QJsonObject{{"name", 5}};
        const QString failure = readInWorker(QJsonObject{{"profile", QJsonObject()}, {"ciphers", ciphers}}).second;
        QCOMPARE(failure, QStringLiteral("Expected a text under \"name\", got a number"));
    }

    // A Profile that is null counts as missing, yet its key is still listed in the message.
    // QJsonObject keeps its keys sorted, so their order in the message does not depend on the
    // order in the text.
    void missingProfileNamesTheKeys()
    {
        const QString error = formatError(
            [] { SyncResponse::fromJson(parse(R"({"Ciphers":[],"Folders":[],"Profile":null})")); });
        QCOMPARE(error, QStringLiteral("SyncResponse: missing Profile. Keys: [Ciphers, Folders, Profile]"));
        // The message itself carries no prefix; displayText() puts FormatException: in front of
        // it.
        const JsonFormatError e(error);
        QVERIFY(e.displayText().startsWith("FormatException: SyncResponse"));
    }
};

// The test class is defined in a source file and uses Q_OBJECT, so the moc file generated for it
// has to be included after the class.
OLVARIN_TEST_GUILESS(TestSyncResponse)
#include "tst_sync_response.moc"
