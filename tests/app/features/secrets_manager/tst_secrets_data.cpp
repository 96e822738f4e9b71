/*
 * Exercises the secrets-manager data layer against a local HTTP server: what goes over the wire,
 * how answers are read, and what remains after a lock. Repository tests call one method and look
 * at the recorded requests or the parsed result. Notifier tests first let the lists load, clear
 * the recorded requests, and then act, so that only the later traffic is counted. Encrypted texts
 * are also read back by a separate Python script, so the encryption is not judged only by the code
 * that made it.
 */
#include "secrets_env.h"

#include "core/errors.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "test_main/olvarin_test.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtTest>

// Keeps no state of its own: each test builds its SecretsEnv locally, with its own server, keys
// and container.
class TestSecretsData : public QObject
{
    Q_OBJECT

private:
    // Returns the text a user would see for the failure, or an empty string when the task
    // succeeds, so callers can compare the message directly.
    template<typename T>
    static QString failureOf(QCoro::Task<T> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (...) {
            return displayTextOf(std::current_exception());
        }
        return {};
    }

    // The plain texts of our cipher strings, as an independent implementation reads them.
    static QStringList decryptedByPython(const QStringList &strings)
    {
        // The file must live until the process has finished, since QTemporaryFile removes it on
        // destruction.
        QTemporaryFile input;
        input.open();
        input.write(QJsonDocument(QJsonObject{{"userKey", cryptoVectors()["userKey"]},
                                              {"strings", QJsonArray::fromStringList(strings)}})
                        .toJson());
        // The script opens the file by name, so buffered bytes have to be written out before it
        // starts.
        input.flush();
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("python3"),
                      {QStringLiteral(OLVARIN_TEST_DATA_DIR "/secrets/decrypt_strings.py"), input.fileName()});
        process.waitForFinished(60000);
        // Exit code 3 is the script's sign that the module is missing. It becomes a marker the
        // caller turns into a skip, not a failure.
        if (process.exitCode() == 3)
            return {QStringLiteral("<no cryptography>")};
        QStringList plain;
        // Output that is not a JSON array gives an empty list, which then fails the caller's
        // comparison.
        for (const QJsonValue &text : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
            plain << text.toString();
        return plain;
    }

    // A server with one secret, one project and one machine account; `delayMs` holds its answers.
    static void serveOneOfEach(SecretsEnv &env, int delayMs = 0)
    {
        // Encrypted here, once, so the handler only hands out finished JSON and does no crypto
        // work while serving.
        const QJsonArray secrets{QJsonObject{{"Id", "s1"},
                                             {"Key", env.encrypt("DB_PASSWORD")},
                                             {"Value", env.encrypt("hunter2")},
                                             {"Note", env.encrypt("prod")}}};
        const QJsonArray projects{QJsonObject{{"Id", "p1"}, {"Name", env.encrypt("Payments")}}};
        const QJsonArray accounts{QJsonObject{{"Id", "m1"}, {"Name", "CI"}, {"TokenPrefix", "0.abc"}}};
        // Captures by value because the handler outlives this function's locals. The end of the
        // path picks the list; a path that ends in neither "items" nor "projects" gets the machine
        // accounts.
        env.server.setHandler([=](const TestHttpRequest &request) {
            const QJsonArray list = request.path.endsWith("items")      ? secrets
                                    : request.path.endsWith("projects") ? projects
                                                                        : accounts;
            TestHttpResponse answer = TestHttpResponse::json(QJsonDocument(QJsonObject{{"Data", list}}));
            answer.delayMs = delayMs;
            return answer;
        });
    }

    // What a lock does to the session: the keys go, then the vault state returns to initial.
    static void lock(SecretsEnv &env)
    {
        // The keys go before the reset, so anything that reacts to the reset already finds the
        // vault locked.
        env.crypto->clearKeys();
        env.container->read(serverVaultNotifierProvider.notifier).reset();
    }

    // Gives -1 while a list is loading or has failed, so a comparison with 0 passes only for a
    // list that was really published as empty.
    template<typename N>
    static qsizetype listedCount(const N &notifier)
    {
        return notifier.state().hasValue() ? notifier.state().value().size() : -1;
    }

private Q_SLOTS:
    // Without a project the query must be absent altogether, not sent empty. The space in "p 1"
    // shows that the id is percent-encoded, as p%201.
    void listSendsTheProjectOnlyWhenGiven()
    {
        SecretsEnv env;
        env.server.setHandler([](const TestHttpRequest &) { return TestHttpResponse::json(200, R"({"data":[]})"); });
        awaitTask(env.repository().listSecrets(std::nullopt));
        awaitTask(env.repository().listSecrets(QStringLiteral("p 1")));
        QCOMPARE(env.server.requests()[0].target, QStringLiteral("/api/secrets/items"));
        QCOMPARE(env.server.requests()[1].target, QStringLiteral("/api/secrets/items?projectId=p%201"));
        QCOMPARE(env.server.requests()[0].header("Authorization"), QByteArray("Bearer token-1"));
    }

    // Mixes spellings and odd values in one answer. In the first secret "Key" is null, so the
    // lower-case "key" is read, and the number 7 becomes the id "7".
    void readsAnswersPascalCaseFirst()
    {
        SecretsEnv env;
        const QString key = env.encrypt(QStringLiteral("DB_PASSWORD"));
        const QString value = env.encrypt(QStringLiteral("hunter2"));
        const QJsonArray secrets{
            QJsonObject{{"Id", 7}, {"Key", QJsonValue::Null}, {"key", key}, {"Value", value}, {"Note", ""}},
            QJsonObject{{"id", "s2"}, {"projectId", "p1"}, {"Key", "not a cipher"}, {"Note", env.encrypt("n")}}};
        const QJsonArray accounts{QJsonObject{
            {"Id", "m1"}, {"Name", "CI"}, {"ProjectIds", "p1"}, {"ExpiresAt", "not a date"}, {"Disabled", true}}};
        // Projects get an object without any data list, which must read as no projects and not as
        // an error.
        env.server.setHandler([&](const TestHttpRequest &request) {
            if (request.path.endsWith("items"))
                return TestHttpResponse::json(QJsonDocument(QJsonObject{{"Data", secrets}}));
            if (request.path.endsWith("projects"))
                return TestHttpResponse::json(QJsonDocument(QJsonObject{{"other", 1}}));
            return TestHttpResponse::json(QJsonDocument(QJsonObject{{"data", accounts}}));
        });
        // Both entries must survive: one undecryptable key must not cost the user the rest of the
        // list.
        const QList<Secret> read = awaitTask(env.repository().listSecrets(std::nullopt));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read[0].id, QStringLiteral("7"));
        QCOMPARE(read[0].key, QStringLiteral("DB_PASSWORD"));
        QCOMPARE(read[0].value, QStringLiteral("hunter2"));
        QCOMPARE(read[0].note, std::nullopt); // empty note reads as none
        QCOMPARE(read[1].key, QString());     // undecryptable reads as empty
        QCOMPARE(read[1].projectId, std::optional<QString>(QStringLiteral("p1")));
        QCOMPARE(read[1].note, std::optional<QString>(QStringLiteral("n")));
        QVERIFY(awaitTask(env.repository().listProjects()).isEmpty());
        const QList<MachineAccount> machine = awaitTask(env.repository().listMachineAccounts());
        QVERIFY(machine[0].projectIds.isEmpty()); // a string is no list: all projects
        // A date that cannot be parsed reads as no expiry instead of failing the whole account.
        QCOMPARE(machine[0].expiresAt, std::nullopt);
        QVERIFY(machine[0].disabled);
    }

    // A number where a cipher string belongs is an error for the whole answer, unlike a string
    // that merely cannot be decrypted, which reads as empty.
    void wrongKindOfValueFailsTheAnswer()
    {
        SecretsEnv env;
        env.server.setHandler(
            [](const TestHttpRequest &) { return TestHttpResponse::json(200, R"({"Data":[{"Id":1,"Key":5}]})"); });
        QVERIFY(!failureOf(env.repository().listSecrets(std::nullopt)).isEmpty());
    }

    // Create and update treat missing values differently: create sends null for a missing note and
    // project, while update sends an empty note and leaves the project out.
    void writesEncryptTheUserTextsAndKeepTheWireDifferences()
    {
        SecretsEnv env;
        QList<QJsonObject> bodies;
        // Echoes the request body with an id added, so the repository gets back an answer it can
        // parse, with its own ciphers in it.
        env.server.setHandler([&](const TestHttpRequest &request) {
            bodies << request.json().object();
            QJsonObject answer = request.json().object();
            answer.insert("Id", "s1");
            return TestHttpResponse::json(QJsonDocument(answer));
        });
        awaitTask(env.repository().createSecret("API", std::nullopt, std::nullopt, " v "));
        // The empty note must go out as a plain empty string, not as an encrypted empty text.
        awaitTask(env.repository().updateSecret("s1", "API", QString(), std::nullopt, "v"));
        awaitTask(env.repository().updateSecret("s1", "API", QStringLiteral("note"), QStringLiteral("p9"), "v"));
        awaitTask(env.repository().createProject(QStringLiteral("Infra")));

        QCOMPARE(bodies[0].value("Note"), QJsonValue(QJsonValue::Null));
        QCOMPARE(bodies[0].value("ProjectId"), QJsonValue(QJsonValue::Null));
        QCOMPARE(bodies[1].value("Note"), QJsonValue(QString()));
        QVERIFY(!bodies[1].contains("ProjectId"));
        QCOMPARE(bodies[2].value("ProjectId"), QJsonValue("p9"));
        const QStringList ciphers{bodies[0]["Key"].toString(), bodies[0]["Value"].toString(),
                                  bodies[2]["Note"].toString(), bodies[3]["Name"].toString()};
        // The prefix shows only that a text was turned into a cipher string; whether it holds the
        // right text is settled by the decryption that follows.
        for (const QString &cipher : ciphers)
            QVERIFY2(cipher.startsWith("2."), qPrintable(cipher));
        const QStringList plain = decryptedByPython(ciphers);
        if (plain == QStringList{"<no cryptography>"})
            QSKIP("python3 has no cryptography module");
        // " v " keeps its spaces, so values are encrypted as typed, without trimming.
        QCOMPARE(plain, (QStringList{"API", " v ", "note", "Infra"}));
    }

    // Each half takes away one condition only: the first environment has keys but no tokens, the
    // second has tokens but no keys, so each message can be tied to its cause.
    void refusesWithoutSessionOrKeys()
    {
        SecretsEnv signedOut(false);
        QCOMPARE(failureOf(signedOut.repository().listMachineAccounts()),
                 QStringLiteral("Bad state: not_authenticated"));
        // The refusal has to come before any traffic, so the server must have seen nothing.
        QVERIFY(signedOut.server.requests().isEmpty());
        SecretsEnv locked(true, false);
        QCOMPARE(failureOf(locked.repository().createProject("x")), QStringLiteral("Bad state: Vault not unlocked"));
        QVERIFY(locked.server.requests().isEmpty());
    }

    // Covers the request body, the token handed back on creation, and the undoing of an account
    // whose answer has no token.
    void machineAccountCreation()
    {
        SecretsEnv env;
        bool withToken = true;
        // Captures `withToken` by reference, so changing the flag later changes the answers of the
        // handler already installed.
        env.server.setHandler([&](const TestHttpRequest &request) {
            if (request.method == "DELETE")
                return TestHttpResponse::empty(200);
            if (request.method == "GET")
                return TestHttpResponse::json(200, R"({"Data":[]})");
            QJsonObject answer{{"Id", "m1"}, {"Name", "CI"}, {"TokenPrefix", "abc"}};
            if (withToken)
                answer.insert("Token", "olv_sm_abc_secret");
            return TestHttpResponse::json(QJsonDocument(answer));
        });
        auto &notifier = env.container->read(machineAccountsProvider.notifier);
        // The offset is 3600 seconds, so 03:04:05.006 local time must be sent as 02:04:05.006 UTC,
        // with its milliseconds.
        const QDateTime expiry(QDate(2027, 1, 2), QTime(3, 4, 5, 6), QTimeZone(3600));
        const MachineAccountWithToken created = awaitTask(notifier.create(expiry, "CI", {"pB", "pA"}));
        QCOMPARE(created.token, QStringLiteral("olv_sm_abc_secret"));
        // Index 1, because one request precedes the create: reading the notifier starts the list's
        // own load.
        const TestHttpRequest post = env.server.requests().at(1);
        QCOMPARE(post.json().object(), (QJsonObject{{"Name", "CI"},
                                                    {"ProjectIds", QJsonArray{"pB", "pA"}},
                                                    {"ExpiresAt", "2027-01-02T02:04:05.006Z"}}));
        // With the earlier requests gone, the next create is the first one recorded.
        env.server.clearRequests();
        awaitTask(notifier.create(std::nullopt, "CI", {}));
        QCOMPARE(env.server.requests().first().json().object().value("ExpiresAt"), QJsonValue(QJsonValue::Null));

        // No token in the answer: the account is taken back and the failure says why.
        withToken = false;
        env.server.clearRequests();
        QCOMPARE(failureOf(notifier.create(std::nullopt, "CI", {})),
                 QStringLiteral("Exception: machine_account_token_missing"));
        // The delete must be the last request, aimed at the id from the answer, so no unusable
        // account stays on the server.
        QCOMPARE(env.server.requests().last().method, QByteArray("DELETE"));
        QCOMPARE(env.server.requests().last().path, QStringLiteral("/api/secrets/machine-accounts/m1"));
    }

    // The list is keyed by project "P". It must add that project to what it creates, and reload
    // nothing but itself.
    void listCreatesInItsOwnProjectAndRefreshesOnlyItself()
    {
        SecretsEnv env;
        env.server.setHandler([&](const TestHttpRequest &request) {
            if (request.method == "GET")
                return TestHttpResponse::json(200, R"({"Data":[]})");
            QJsonObject answer = request.json().object();
            answer.insert("Id", "s1");
            return TestHttpResponse::json(QJsonDocument(answer));
        });
        auto &projectList = env.container->read(secretsListProvider(QStringLiteral("P")).notifier);
        // Waits for the first load, so that its request is cleared below and not counted with
        // those of the create.
        awaitTask(env.container->future(secretsListProvider(QStringLiteral("P"))));
        env.server.clearRequests();
        // No project is passed here, yet the body must carry "P", taken from the list's own key.
        awaitTask(projectList.create("K", std::nullopt, std::nullopt, "V"));
        QCOMPARE(env.server.requests()[0].json().object().value("ProjectId"), QJsonValue("P"));
        // Exactly two: the create, then the reload of this one list.
        QCOMPARE(env.server.requests().size(), 2);
        QCOMPARE(env.server.requests()[1].target, QStringLiteral("/api/secrets/items?projectId=P"));
    }

    // A lock or sign-out leaves no decrypted value in the lists, and fetches nothing anew while
    // no screen shows them.
    void sessionEndLeavesNoSecretInTheLists()
    {
        SecretsEnv env;
        serveOneOfEach(env);
        auto &secrets = env.container->read(secretsListProvider(QString()).notifier);
        auto &projects = env.container->read(secretsProjectsProvider.notifier);
        auto &accounts = env.container->read(machineAccountsProvider.notifier);
        // value(0) gives a default-constructed entry for an empty list, so a failed load shows as
        // a failed comparison and not as an out-of-range access. The lists must hold decrypted
        // data first, or the emptiness after the lock would prove nothing.
        QCOMPARE(awaitTask(env.container->future(secretsListProvider(QString()))).value(0).value,
                 QStringLiteral("hunter2"));
        QCOMPARE(awaitTask(env.container->future(secretsProjectsProvider)).value(0).name, QStringLiteral("Payments"));
        QCOMPARE(awaitTask(env.container->future(machineAccountsProvider)).size(), 1);
        env.server.clearRequests();

        lock(env);
        // Checked right after the lock, without running events: the values must be gone at once,
        // not on a later turn of the event loop.
        QCOMPARE(listedCount(secrets), 0);
        QCOMPARE(listedCount(projects), 0);
        QCOMPARE(listedCount(accounts), 0);
        // Gives a refetch that was merely queued the chance to set out before the requests are
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(env.server.requests().isEmpty());
    }

    // An answer that set out before the lock arrives after it: it is not published.
    void anAnswerArrivingAfterTheSessionEndIsDropped_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("secrets") << "secrets";
        QTest::newRow("projects") << "projects";
        QTest::newRow("machine accounts") << "machine accounts";
    }

    // Each row refreshes one list and locks while its answer is held back; afterwards all three
    // must be empty.
    void anAnswerArrivingAfterTheSessionEndIsDropped()
    {
        QFETCH(QString, list);
        SecretsEnv env;
        serveOneOfEach(env);
        auto &secrets = env.container->read(secretsListProvider(QString()).notifier);
        auto &projects = env.container->read(secretsProjectsProvider.notifier);
        auto &accounts = env.container->read(machineAccountsProvider.notifier);
        awaitTask(env.container->future(secretsListProvider(QString())));
        awaitTask(env.container->future(secretsProjectsProvider));
        awaitTask(env.container->future(machineAccountsProvider));
        // The delay of 300 ms is switched on only after the first loads, which leaves time to lock
        // between the request and its answer.
        serveOneOfEach(env, 300);
        env.server.clearRequests();

        QCoro::Task<> refreshing = list == "secrets"    ? secrets.refresh()
                                   : list == "projects" ? projects.refresh()
                                                        : accounts.refresh();
        // Waits until the request has reached the server. Locking earlier would test a refresh
        // that had not set out yet.
        QTRY_COMPARE(env.server.requests().size(), 1);
        lock(env);
        // Runs the refresh to its end, so the late answer has been dealt with before the lists are
        // counted.
        awaitTask(std::move(refreshing));
        QCOMPARE(listedCount(secrets), 0);
        QCOMPARE(listedCount(projects), 0);
        QCOMPARE(listedCount(accounts), 0);
    }
};

OLVARIN_TEST_GUILESS(TestSecretsData)
#include "tst_secrets_data.moc"
