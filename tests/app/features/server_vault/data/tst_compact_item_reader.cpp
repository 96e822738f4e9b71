/*
 * Holds the direct reader of an item's JSON text against the usual way through a QJsonDocument
 * tree. The reader may decline a text, and the caller then takes the tree, so the cases fix both
 * what it reads and what it leaves. Where it does read, the record, the write extras and the row's
 * id and revision must equal those built from the tree. The second half covers compacted(), which
 * removes the space between tokens and so makes an indented text fit for read().
 */
#include "features/server_vault/data/offline_store/cached_answer_rows.h"
#include "features/server_vault/data/cipher_write_extras.h"
#include "features/server_vault/data/compact_item_reader.h"
#include "features/server_vault/data/json_fields.h"
#include "test_main/olvarin_test.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// An item's JSON text written with single quotes, to keep the cases readable.
QByteArray itemText(const char *text)
{
    // Every single quote becomes a double one, so a case cannot hold an apostrophe. A backslash
    // before a single quote in the text ends up as an escaped quote in the JSON.
    return QByteArray(text).replace('\'', '"');
}

} // namespace

class TestCompactItemReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An item read from its text gives what its tree gives: the record, what an update sends back
    // and the row's keys. What it leaves to the tree is every text the tree refuses or reads in a
    // way this reader does not follow; the usual items are read here, or the reader saves nothing.
    void readsAsTheTreeOrLeavesTheText_data()
    {
        QTest::addColumn<QByteArray>("text");
        // False stands for a read that gives nullopt. That is no error in itself: some of these
        // texts are valid and the tree reads them, others are malformed.
        QTest::addColumn<bool>("readHere");
        const auto add = [](const char *name, const char *text, bool readHere) {
            QTest::newRow(name) << itemText(text) << readHere;
        };
        // The null fido2Credentials and passwordHistory and the empty attachments do not send the
        // item to the tree; the filled ones further down do. The third address is in PascalCase
        // inside a camelCase login and has a negative rule.
        add("login with the addresses' rules",
            "{'id':'a','organizationId':'org-a','folderId':null,'type':1,'name':'2.n|n|n','notes':null,"
            "'login':{'username':'2.u|u|u','password':null,'totp':'2.t|t|t','passwordRevisionDate':null,"
            "'uris':[{'uri':'2.a|a|a','match':2,'uriChecksum':'2.c|c|c'},{'uri':'2.b|b|b','match':null},"
            "{'Uri':'2.p|p|p','Match':-1}],'passwordExpiresAt':'2030-01-01T00:00:00Z','fido2Credentials':null},"
            "'collectionIds':['c1','c2'],'favorite':true,'reprompt':1,'edit':true,'object':'cipherDetails',"
            "'passwordHistory':null,'revisionDate':'2024-01-01T00:00:00.000Z','key':'2.k|k|k','attachments':[]}",
            true);
        // The second address is an empty object, and neither has a rule, so the extras must match
        // the tree's for a list with nothing to keep.
        add("addresses without rules", "{'id':'a','type':1,'login':{'uris':[{'uri':'2.a|a|a'},{}]}}", true);
        add("only a checksum", "{'id':'a','type':1,'login':{'uris':[{'uriChecksum':'2.c|c|c'}]}}", true);
        add("PascalCase item",
            "{'Id':'p','Type':2,'Name':'2.n|n|n','Notes':'2.x|x|x','SecureNote':{'Type':0},'Favorite':false,"
            "'RevisionDate':'2024-01-01','DeletedDate':'2024-02-01','Tags':['t'],'Key':null}",
            true);
        add("null camelCase falls back", "{'id':null,'Id':'x','name':null,'Name':'2.p|p|p','revisionDate':null}", true);
        add("card",
            "{'id':'c','type':3,'card':{'cardholderName':'2.a|a|a','brand':'2.b|b|b','number':'2.c|c|c',"
            "'expMonth':'2.d|d|d','ExpYear':'2.e|e|e','code':null}}",
            true);
        add("identity number as SSN", "{'id':'i','type':4,'identity':{'title':'2.t|t|t','SSN':'2.s|s|s'}}", true);
        // Of the three spellings two are null, so the value has to come from the one between them,
        // wherever the nulls stand in the text.
        add("identity number as Ssn", "{'id':'i','type':4,'identity':{'ssn':null,'Ssn':'2.z|z|z','SSN':null}}", true);
        add("SSH key",
            "{'id':'k','type':5,'sshKey':{'privateKey':'2.a|a|a','publicKey':'2.b|b|b',"
            "'keyFingerprint':'2.c|c|c'}}",
            true);
        // The third field is spelled in PascalCase and the fourth is empty, so both the fallback
        // and the defaults for absent values are compared with the tree's.
        add("custom fields",
            "{'id':'f','type':2,'fields':[{'name':'2.a|a|a','value':'2.b|b|b','type':1},"
            "{'name':'2.c|c|c','value':'Link','type':3,'linkedId':100},{'Name':'2.p|p|p',"
            "'Value':'2.q|q|q','Type':0},{}]}",
            true);
        add("no fields", "{'id':'f','type':2,'fields':[]}", true);
        add("escapes", "{'id':'e\\u0041','type':1,'name':'2.a\\/b|c\\/d|\\\\e','notes':'\\\"\\t\\n'}", true);
        // Values under keys that nothing reads are skipped, nested ones included. For such a key
        // it does not matter that it comes twice, whereas a repeated key that is read leaves the
        // text to the tree.
        add("what nothing reads",
            "{'id':'u','type':1,'data':{'a':[1,-2.5,0,true,false,null,{},[]],'b':'x'},"
            "'object':'a','object':'b'}",
            true);
        add("empty object", "{}", true);

        add("attachments", "{'id':'a','type':1,'attachments':[{'id':'x','fileName':'2.f|f|f','size':'12'}]}", false);
        add("password history", "{'id':'a','type':1,'passwordHistory':[{'password':'2.p|p|p'}]}", false);
        add("stored passkeys", "{'id':'a','type':1,'login':{'fido2Credentials':[{'credentialId':'2.c|c|c'}]}}", false);
        // The reader takes compact text alone, and one space after a comma is enough to decline.
        // Such a text has to go through compacted() first.
        add("space between tokens", "{'id':'a', 'type':1}", false);
        add("beyond ASCII", "{'id':'a','type':1,'name':'2.\xc3\xa9|x|x'}", false);
        add("escape beyond ASCII", "{'id':'a','type':1,'name':'2.\\u00e9|x|x'}", false);
        // With the escape resolved this key is "name". Skipping it as an unknown key would lose
        // the item's name without a sign.
        add("escaped key", "{'id':'a','type':1,'n\\u0061me':'2.a|a|a'}", false);
        add("a read key twice", "{'id':'a','type':1,'name':'2.a|a|a','name':'2.b|b|b'}", false);
        // The tree accepts a number sent as a text of digits, so declining here keeps such an item
        // readable.
        add("number as a text", "{'id':'a','type':'1'}", false);
        add("number with a fraction", "{'id':'a','type':1.0}", false);
        // The key is one nothing reads, yet the text is declined: skipped numbers have to be in a
        // form the reader follows as well.
        add("number with an exponent", "{'id':'a','type':1,'n':1e5}", false);
        add("checksum with an escaped quote", "{'id':'a','type':1,'login':{'uris':[{'uriChecksum':'a\\\"b'}]}}", false);
        // From here to the row id, each value has a kind its key does not expect. Whether that is
        // refused is left to the tree, so there is one place that decides it.
        add("wrong type: favourite", "{'id':'a','type':1,'favorite':1}", false);
        add("wrong type: login", "{'id':'a','type':1,'login':[]}", false);
        add("wrong type: name", "{'id':'a','type':1,'name':7}", false);
        add("wrong type: addresses", "{'id':'a','type':1,'login':{'uris':{}}}", false);
        add("wrong type: address", "{'id':'a','type':1,'login':{'uris':[7]}}", false);
        add("wrong type: rule", "{'id':'a','type':1,'login':{'uris':[{'match':true}]}}", false);
        add("wrong type: collection", "{'id':'a','type':1,'collectionIds':[1]}", false);
        add("wrong type: field", "{'id':'a','type':1,'fields':[7]}", false);
        add("wrong type: card value", "{'id':'a','type':3,'card':{'number':5}}", false);
        add("wrong type: row id", "{'id':5}", false);
        // The remaining texts are not valid JSON. The leading zero stands under a key nothing
        // reads, so skipped values are checked for their form too.
        add("cut short", "{'id':'a','type':1", false);
        add("trailing comma", "{'id':'a',}", false);
        add("missing comma", "{'id':'a' 'type':1}", false);
        add("bare word", "{'id':'a','type':one}", false);
        add("leading zero", "{'id':'a','n':01}", false);
    }
    void readsAsTheTreeOrLeavesTheText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readHere);
        const std::optional<CompactItem> item = CompactItemReader::read(text);
        // This catches a change in both directions: a text read that should have been left, and a
        // usual item that quietly falls back to the slower tree.
        QCOMPARE(item.has_value(), readHere);
        if (!item)
            return;
        const QJsonDocument tree = QJsonDocument::fromJson(text);
        // A text the reader accepts must also be valid for Qt's parser, or there would be nothing
        // to compare with.
        QVERIFY(tree.isObject());
        QVERIFY(item->record == CipherItemRaw::fromJson(tree.object()));
        QCOMPARE(item->writeExtras, CipherWriteExtras::of(tree.object()));
        // The id and revision must be the ones CachedAnswerRows takes from the tree, so a row has
        // the same keys whichever way its item was read.
        const StoredRow row = CachedAnswerRows::row(StoredRowKind::Item, tree.object());
        QCOMPARE(item->rowId, row.id);
        QCOMPARE(item->rowRevision, row.revision);
    }

    // Dropping the space between tokens keeps the JSON and every string as they are, or gives up
    // where two tokens would become one; the item reads from the result as its tree reads the
    // spaced text.
    void compactedKeepsTheJsonAndItsStrings_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("compact"); // null where the text is left as it is
        const auto add = [](const char *name, const char *text, const char *compact) {
            // A null pointer becomes a null QByteArray, which isNull() tells apart from an empty
            // text.
            QTest::newRow(name) << itemText(text) << (compact ? itemText(compact) : QByteArray());
        };
        // Text without space to drop is returned as it is; nullopt is kept for the texts that
        // cannot be compacted.
        add("compact already", "{'id':'a','type':1}", "{'id':'a','type':1}");
        add("spaces", "{ 'id' : 'a' , 'type' : 1 , 'favorite' : true }", "{'id':'a','type':1,'favorite':true}");
        add("tabs", "{\t'id':\t'a',\t'type':1\t}", "{'id':'a','type':1}");
        add("newlines", "{\n    'id': 'a',\n    'login': {\n        'uris': [\n        ]\n    }\n}",
            "{'id':'a','login':{'uris':[]}}");
        add("CRLF", "{\r\n  'id': 'a',\r\n  'reprompt': 0\r\n}", "{'id':'a','reprompt':0}");
        // The escaped quote does not end the string, so the spaces after it still belong to the
        // name and stay.
        add("spaces inside strings kept", "{ 'id': 'a b', 'name': '2.x y|\\' z| w' , 'notes' : ' ' }",
            "{'id':'a b','name':'2.x y|\\' z| w','notes':' '}");
        // Here the quote does end the string, because the backslash before it is itself escaped.
        // Looking one character back would take it for an escaped quote and keep the spaces that
        // follow.
        add("escaped backslash before a quote", "{ 'id': 'a\\\\' , 'type': 1 }", "{'id':'a\\\\','type':1}");
        add("numbers and words beside delimiters", "[ -1 , 2.5 , true , null , false ]", "[-1,2.5,true,null,false]");
        // Without the space, 1 and 2 would become 12: a malformed text would turn into a valid one
        // with a number nobody sent.
        add("two numbers", "{'id':'a','type':1 2}", nullptr);
        add("two words", "{'id':'a','favorite':true false}", nullptr);
        // A line break counts like a space: joined, the digits would read as 10.
        add("a number cut", "{'id':'a','type':1\n0}", nullptr);
    }
    void compactedKeepsTheJsonAndItsStrings()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, compact);
        const std::optional<QByteArray> dropped = CompactItemReader::compacted(text);
        QCOMPARE(dropped.has_value(), !compact.isNull());
        if (!dropped)
            return;
        QCOMPARE(*dropped, compact);
        const QJsonDocument tree = QJsonDocument::fromJson(text);
        // Equal trees show that no string and no number changed, also for texts that the reader
        // then declines.
        QCOMPARE(QJsonDocument::fromJson(*dropped), tree);
        // Compacting does not promise that the item can be read here; the case with an array at
        // the top is no item at all, so the record is compared just where there is one.
        const std::optional<CompactItem> item = CompactItemReader::read(*dropped);
        if (item)
            QVERIFY(item->record == CipherItemRaw::fromJson(tree.object()));
    }
};

OLVARIN_TEST_GUILESS(TestCompactItemReader)
#include "tst_compact_item_reader.moc"
