/*
 * Checks PreferencesStore against a real file in a temporary config directory: where the file
 * lies, who may read it, and that texts come back unchanged. Qt calls init() before each test
 * function and each data row; it points XDG_CONFIG_HOME at the directory and deletes the file, so
 * no run sees keys of an earlier one. The stores are built without a path and find the file
 * through that variable.
 */
#include "platform/preferences/preferences_store.h"
#include "test_main/olvarin_test.h"

#include <QtTest>

#include <QTemporaryDir>

class TestPreferencesStore : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QFile::remove(PreferencesStore::defaultFilePath());
    }

    void livesUnderTheXdgConfigDirReadableByOwnerOnly()
    {
        QCOMPARE(PreferencesStore::defaultFilePath(), m_config.path() + "/Olvarin/olvarin.ini");
        PreferencesStore store;
        store.setValue("sv_theme_mode", "dark");
        QFileInfo file(store.filePath());
        QVERIFY(file.exists());
        // 0x7777 keeps the read, write and execute bits of Qt's four groups, so equality also
        // rules out access for group and others. Qt reports the current user's rights beside the
        // owner's, hence both pairs.
        QCOMPARE(file.permissions() & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const auto dirMode = QFileInfo(file.absolutePath()).permissions();
        QVERIFY(!(dirMode & (QFile::ReadOther | QFile::ReadGroup)));
    }

    void existingLooseFileIsTightened()
    {
        QDir().mkpath(m_config.path() + "/Olvarin");
        QFile loose(PreferencesStore::defaultFilePath());
        QVERIFY(loose.open(QIODevice::WriteOnly));
        loose.close();
        // The file exists with loose rights before the store opens it, so the rights given at
        // creation cannot explain the result.
        loose.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        PreferencesStore store;
        store.setValue("k", "v");
        QVERIFY(!(QFileInfo(store.filePath()).permissions() & QFile::ReadOther));
    }

    void textsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("json") << R"({"kdf":0,"kdfIterations":600000,"kdfMemory":null,"kdfParallelism":null})";
        QTest::newRow("comma list") << "a, b, c";
        QTest::newRow("spaces kept") << "  padded  ";
        // An empty text must come back as a value that is present, unlike the nullopt of a missing
        // key.
        QTest::newRow("empty") << "";
        QTest::newRow("unicode") << "Grüße – ключ 🔑";
        QTest::newRow("ini syntax") << "[General]\nkey=value;#x\\y";
        QTest::newRow("looks like bool") << "true";
        QTest::newRow("looks like variant") << "@Variant(abc)";
    }
    void textsRoundTrip()
    {
        QFETCH(QString, text);
        {
            // The inner scope destroys the first store, so the second one has to read the text
            // from the file.
            PreferencesStore store;
            store.setValue("sv_value", text);
            QCOMPARE(store.value("sv_value"), std::optional<QString>(text));
        }
        PreferencesStore reopened;
        QCOMPARE(reopened.value("sv_value"), std::optional<QString>(text));
    }

    void missingAndRemovedKeysAreAbsent()
    {
        PreferencesStore store;
        QCOMPARE(store.value("nothing"), std::nullopt);
        store.setValue("sv_a", "1");
        store.setValue("other", "2");
        QStringList keys = store.keys();
        // Sorted first, so the test does not depend on the order in which keys() lists them.
        keys.sort();
        QCOMPARE(keys, QStringList({"other", "sv_a"}));
        store.remove("sv_a");
        // Removing an absent key must leave the others alone: "other" is still there below.
        store.remove("never_there");
        QCOMPARE(store.value("sv_a"), std::nullopt);
        QCOMPARE(store.keys(), QStringList({"other"}));
    }
};

OLVARIN_TEST_GUILESS(TestPreferencesStore)
#include "tst_preferences_store.moc"
