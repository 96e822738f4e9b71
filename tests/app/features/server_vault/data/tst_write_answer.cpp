/*
 * Checks, row by row, whether a 200 answer is taken as coming from the server itself or from
 * something in between, such as a sign-in page. Each row gives the kind of change, the content
 * type, the body, the expected item id and the verdict; the test builds a response from them and
 * compares the result. In these rows an update needs the item's own record, a create needs a
 * usable new id, and a removal also accepts an empty body.
 */
#include "features/server_vault/data/write_answer.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

// Lets the enum serve as a test column and be read back with QFETCH.
Q_DECLARE_METATYPE(WriteAnswer::Change)

class TestWriteAnswer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Which 2xx answers count as the server's for each kind of change to the item "c1".
    void recognisesTheServersAnswer_data()
    {
        using C = WriteAnswer::Change;
        // Rows must stream their values in this column order and with exactly these types, which
        // is why the bodies are wrapped in QByteArray.
        QTest::addColumn<C>("change");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("servers");
        const QByteArray json = "application/json; charset=utf-8";
        const QByteArray html = "text/html";
        const QByteArray page = "<!DOCTYPE html><html><body>Sign in to the Wi-Fi</body></html>";
        const QString c1 = QStringLiteral("c1");

        QTest::newRow("update: the item's record")
            << C::Update << json << QByteArray(R"({"id":"c1","object":"cipher"})") << c1 << true;
        // Both the field name and the id differ in case from what is asked for: "Id" with "C1"
        // still matches "c1".
        QTest::newRow("update: record in pascal case")
            << C::Update << json << QByteArray(R"({"Id":"C1"})") << c1 << true;
        QTest::newRow("update: another item's record")
            << C::Update << json << QByteArray(R"({"id":"c2"})") << c1 << false;
        QTest::newRow("update: JSON without an id") << C::Update << json << QByteArray(R"({"ok":true})") << c1 << false;
        QTest::newRow("update: empty answer") << C::Update << QByteArray() << QByteArray() << c1 << false;
        QTest::newRow("update: HTML page") << C::Update << html << page << c1 << false;
        // With no content type to go by, the body alone has to rule the answer out.
        QTest::newRow("update: page without a type") << C::Update << QByteArray() << page << c1 << false;
        // The same id under a JSON type would pass, so here the type alone decides.
        QTest::newRow("update: JSON text under an HTML type")
            << C::Update << html << QByteArray(R"({"id":"c1"})") << c1 << false;
        QTest::newRow("update: JSON array") << C::Update << json << QByteArray(R"([{"id":"c1"}])") << c1 << false;
        QTest::newRow("update: broken JSON") << C::Update << json << QByteArray(R"({"id":"c1")") << c1 << false;
        // A new item has no id to compare with yet, so the expected id is empty and "new-1" is
        // accepted.
        QTest::newRow("create: a new id") << C::Create << json << QByteArray(R"({"id":"new-1"})") << QString() << true;
        QTest::newRow("create: no id") << C::Create << json << QByteArray(R"({"id":""})") << QString() << false;
        // The id must be a JSON string; the number 7 does not count.
        QTest::newRow("create: numeric id") << C::Create << json << QByteArray(R"({"id":7})") << QString() << false;
        QTest::newRow("create: empty answer") << C::Create << QByteArray() << QByteArray() << QString() << false;
        QTest::newRow("create: HTML page") << C::Create << html << page << QString() << false;
        QTest::newRow("removal: empty 200") << C::Removal << QByteArray() << QByteArray() << c1 << true;
        QTest::newRow("removal: empty with JSON type") << C::Removal << json << QByteArray() << c1 << true;
        QTest::newRow("removal: the item's record") << C::Removal << json << QByteArray(R"({"id":"c1"})") << c1 << true;
        QTest::newRow("removal: the item's record under \"cipher\"")
            << C::Removal << json << QByteArray(R"({"cipher":{"id":"c1"},"object":"x"})") << c1 << true;
        // The nested record is found in Pascal case too, and its id is still compared: "c2" is not
        // "c1".
        QTest::newRow("removal: another item under \"Cipher\"")
            << C::Removal << json << QByteArray(R"({"Cipher":{"Id":"c2"}})") << c1 << false;
        QTest::newRow("removal: another item's record")
            << C::Removal << json << QByteArray(R"({"id":"c2"})") << c1 << false;
        QTest::newRow("removal: HTML page") << C::Removal << html << page << c1 << false;
        // A proxy may label the API's empty answer as a page.
        QTest::newRow("removal: empty HTML answer") << C::Removal << html << QByteArray() << c1 << true;
        QTest::newRow("update: empty HTML answer") << C::Update << html << QByteArray() << c1 << false;
        // A bulk removal names no single item, hence the empty id.
        QTest::newRow("bulk removal: empty 200") << C::Removal << QByteArray() << QByteArray() << QString() << true;
        QTest::newRow("bulk removal: HTML page") << C::Removal << html << page << QString() << false;
    }
    void recognisesTheServersAnswer()
    {
        QFETCH(WriteAnswer::Change, change);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, id);
        QFETCH(bool, servers);
        HttpResponse response;
        response.status = 200;
        // Rows with an empty type send no header at all, rather than a header with an empty value.
        if (!contentType.isEmpty())
            response.headers.append({"Content-Type", contentType});
        response.body = body;
        QCOMPARE(WriteAnswer::isServers(response, change, id), servers);
    }
};

OLVARIN_TEST_APPLESS(TestWriteAnswer)
#include "tst_write_answer.moc"
