/*
 * Checks how profiles are read from and written to their stored JSON, and how the active one
 * filters the vault list. The pure reading rules are tested directly on ProfilesState, without
 * storage. The other tests write raw settings first, build a container over them, act through the
 * notifier, and then compare both the stored text and what the providers give. The list and the
 * active id live in two separate settings, so one can be unreadable or out of date while the other
 * is fine.
 */
#include "core/errors.h"
#include "features/profiles/domain/profiles_notifier.h"
#include "features/server_vault/domain/server_vault_notifier.h"
#include "support/await_task.h"
#include "support/seeded_vault_notifier.h"
#include "support/test_storage.h"
#include "support/vault_items.h"
#include "test_main/olvarin_test.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// The adjacent literals join into one line without breaks. Key order and spacing matter, because
// encode() is compared with this text as a whole. The numbers are decimal: 59124 is 0xE6F4 and
// 4280391411 is 0xFF2196F3.
const QString kWork = QStringLiteral(
    R"({"profiles":[{"id":"0123456789abcdef","name":"Work","iconCodePoint":59124,"colorValue":4280391411,)"
    R"("folderIds":["f1"],"includeNoFolder":false,"includeOrgs":true}]})");

struct StoreFixture
{
    TestStorage storage;
    std::unique_ptr<ProviderContainer> container;

    explicit StoreFixture(std::optional<QString> profiles = std::nullopt, std::optional<QString> active = std::nullopt,
                          std::optional<ServerVaultStateLoaded> vault = std::nullopt)
    {
        // Settings are written before the container exists, so the first read already sees them.
        // An absent argument leaves its setting unset, which differs from storing an empty text.
        if (profiles)
            storage.setSetting(QStringLiteral("vault_profiles_json"), *profiles);
        if (active)
            storage.setSetting(QStringLiteral("vault_active_profile_id"), *active);
        container = storage.container({seededServerVaultNotifier(std::move(vault))});
    }
    ProfilesNotifier &notifier() { return container->read(profilesNotifierProvider.notifier); }
    // Waits for the load and passes its failure on, so a stored list that cannot be read throws
    // FormatError here.
    ProfilesState state() { return awaitTask(container->future(profilesNotifierProvider)); }
    std::optional<QString> stored(const char *name) { return storage.setting(QString::fromLatin1(name)); }
};

VaultItem filed(const QString &id, std::optional<QString> folder, std::optional<QString> organization = std::nullopt)
{
    VaultItem item = noteItem(id);
    item.folderId = std::move(folder);
    item.organizationId = std::move(organization);
    return item;
}

QStringList listedIds(const ServerVaultState &state)
{
    QStringList ids;
    // The vault has to be loaded, since std::get throws on any other state. The ids are sorted
    // below so that expectations do not depend on the list's own order.
    for (const VaultItemShell &shell : std::get<ServerVaultStateLoaded>(state).searchFor({})->filteredShells())
        ids << shell.id;
    ids.sort();
    return ids;
}

} // namespace

// The profile store: its stored text, its reading rules, and how the active choice reaches the vault.
class TestVaultProfiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedTextIsExactAndRoundTrips()
    {
        const QList<VaultProfile> profiles = ProfilesState::decodeProfiles(kWork);
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles[0].iconCodePoint, qint64(0xE6F4));
        QCOMPARE(profiles[0].colorValue, qint64(0xFF2196F3));
        QCOMPARE((ProfilesState{profiles, std::nullopt}.encode()), kWork);
        // A glyph outside the table and any colour are kept as stored.
        VaultProfile odd{"ffffffffffffffff", "Ödd \"quoted\"", 0x1234, 0x80FFFFFF, {"a/b", "c"}, true, false};
        // The name brings a non-ASCII letter and quotes that need escaping. The colour 0x80FFFFFF
        // is above the largest signed 32-bit value, so it survives only in a wider type.
        const QString text = ProfilesState{{odd}, std::nullopt}.encode();
        QCOMPARE(ProfilesState::decodeProfiles(text), QList<VaultProfile>{odd});
        // The fallback glyph is for display alone; the stored code stays 0x1234.
        QCOMPARE(QString::fromLatin1(resolveProfileIcon(odd.iconCodePoint).glyph), QStringLiteral("person"));
    }

    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fails");
        // An empty text, an empty object and a null list all read as no profiles and are not
        // errors.
        QTest::newRow("empty text") << "" << 0 << false;
        QTest::newRow("empty object") << "{}" << 0 << false;
        QTest::newRow("null list") << R"({"profiles":null})" << 0 << false;
        QTest::newRow("one profile") << kWork << 1 << false;
        // From here on each text must be refused as a whole. The count of these rows plays no
        // part, because decoding throws before it is compared.
        QTest::newRow("not JSON") << "{profiles" << 0 << true;
        QTest::newRow("not an object") << "[]" << 0 << true;
        QTest::newRow("element not an object") << R"({"profiles":[1]})" << 0 << true;
        QTest::newRow("id not a string") << R"({"profiles":[{"id":1,"name":"a","iconCodePoint":1,"colorValue":1}]})"
                                         << 0 << true;
        QTest::newRow("folders not a list")
            << R"({"profiles":[{"id":"x","name":"a","iconCodePoint":1,"colorValue":1,"folderIds":"f"}]})" << 0 << true;
        QTest::newRow("option not a bool")
            << R"({"profiles":[{"id":"x","name":"a","iconCodePoint":1,"colorValue":1,"includeOrgs":"yes"}]})" << 0
            << true;
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(bool, fails);
        // Both directions are checked: a text that should fail but is read ends at
        // QVERIFY(!fails), and a good text that throws ends in the handler. Only FormatError is
        // caught, so another kind of exception is not taken for a refusal.
        try {
            QCOMPARE(ProfilesState::decodeProfiles(text).size(), count);
            QVERIFY(!fails);
        } catch (const FormatError &) {
            QVERIFY(fails);
        }
    }

    void missingMembersTakeTheirDefaults()
    {
        // The first profile leaves out its optional members, has a fractional icon code and
        // carries an unknown member, which is ignored. The second repeats a folder id and has a
        // null option, which is accepted.
        const QList<VaultProfile> read = ProfilesState::decodeProfiles(
            R"({"profiles":[{"id":"x","name":"Home","iconCodePoint":61703.9,"colorValue":4283215696,"extra":1},)"
            R"({"id":"y","name":"D","iconCodePoint":1,"colorValue":2,"folderIds":["f","g","f"],"includeNoFolder":null}]})");
        QCOMPARE(read[0].folderIds, QStringList());
        QCOMPARE(read[0].includeNoFolder, false);
        QCOMPARE(read[0].includeOrgs, true);
        // 61703.9 loses its fraction and becomes 61703, which is 0xF107; rounding would give
        // 0xF108.
        QCOMPARE(read[0].iconCodePoint, qint64(0xF107)); // truncated
        // The repeated "f" is dropped and the first occurrence keeps its place.
        QCOMPARE(read[1].folderIds, (QStringList{"f", "g"}));
    }

    void iconsResolveFromTheTable()
    {
        // The two lists run in parallel and also fix the order of kProfileIcons. The loop covers
        // the codes given here, so a new table entry needs its glyph and its code added at the
        // same position.
        const QStringList glyphs{"briefcase", "house",   "person",  "school", "gamepad", "shopping-bag",
                                 "family",    "medical", "savings", "flight", "pets",    "volunteer"};
        const QList<qint64> codes{0xE6F4, 0xF107, 0xE497, 0xF33C, 0xF3CA, 0xF37D,
                                  0xF046, 0xF1BE, 0xF336, 0xF085, 0xF285, 0xF4A9};
        for (int i = 0; i < codes.size(); ++i) {
            QCOMPARE(kProfileIcons[i].codePoint, codes[i]);
            QCOMPARE(QString::fromLatin1(resolveProfileIcon(codes[i]).glyph), glyphs[i]);
        }
        // A code that is not in the table resolves to the person icon, the third entry.
        QCOMPARE(resolveProfileIcon(0).codePoint, qint64(0xE497));
    }

    void newProfileIsStoredWithAFreshIdAndNotMadeActive()
    {
        StoreFixture f;
        // Also waits for the first load before the notifier is used.
        QCOMPARE(f.state().profiles.size(), 0);
        const VaultProfile made = awaitTask(
            f.notifier().createProfile("  Work ", kDefaultProfileIcon, kProfileColors[0], {"f1"}, false, true));
        QVERIFY(QRegularExpression("^[0-9a-f]{16}$").match(made.id).hasMatch());
        QCOMPARE(made.name, QStringLiteral("Work"));
        // The new profile has the same values as kWork apart from its id, so swapping the id in
        // gives the exact text to expect. The spaces around the name must be gone.
        QString expected = kWork;
        expected.replace("0123456789abcdef", made.id);
        QCOMPARE(f.stored("vault_profiles_json"), std::optional(expected));
        QCOMPARE(f.stored("vault_active_profile_id"), std::nullopt);
        QVERIFY(!f.container->read(activeVaultProfileProvider));
        QVERIFY(ProfilesNotifier::generateId() != ProfilesNotifier::generateId());
    }

    void activeChoiceAndDeletion()
    {
        // The stored active id belongs to no profile in the list, so the state reports none active
        // while the setting itself remains.
        StoreFixture f(kWork, QStringLiteral("ghost"));
        QCOMPARE(f.state().activeId, std::nullopt); // names no profile
        // "All profiles" while none is active writes nothing: the stale setting stays.
        awaitTask(f.notifier().setActiveProfile(std::nullopt));
        QCOMPARE(f.stored("vault_active_profile_id"), std::optional<QString>("ghost"));

        awaitTask(f.notifier().setActiveProfile(QStringLiteral("0123456789abcdef")));
        QCOMPARE(f.stored("vault_active_profile_id"), std::optional<QString>("0123456789abcdef"));
        const ActiveVaultProfile active = f.container->read(activeVaultProfileProvider);
        QCOMPARE(active->name, QStringLiteral("Work"));
        // Another profile added: the active one stays the same object, so the vault keeps its selection.
        awaitTask(f.notifier().createProfile("Home", 0xF107, kProfileColors[1], {}, true, false));
        // Compares with the value held from before the addition. A replaced object would look like
        // a change of profile to whatever depends on it.
        QCOMPARE(f.container->read(activeVaultProfileProvider), active);
        // Editing the active profile gives a new one.
        VaultProfile edited = *active;
        edited.name = QStringLiteral("Job");
        awaitTask(f.notifier().updateProfile(edited));
        QCOMPARE(f.container->read(activeVaultProfileProvider)->name, QStringLiteral("Job"));
        QCOMPARE(f.state().profiles[0].name, QStringLiteral("Job")); // in place

        // Deleting the active profile also clears the choice and its setting. Home is the one
        // profile left.
        awaitTask(f.notifier().deleteProfile(QStringLiteral("0123456789abcdef")));
        QCOMPARE(f.stored("vault_active_profile_id"), std::nullopt);
        QVERIFY(!f.container->read(activeVaultProfileProvider));
        QCOMPARE(f.state().profiles.size(), 1);
    }

    void unreadableListLeavesTheVaultUnfilteredUntilOverwritten()
    {
        StoreFixture f(QStringLiteral("not json"), QStringLiteral("x"));
        // The load fails, yet the active profile provider below must give none instead of passing
        // the error on, although an active id is stored.
        QVERIFY_THROWS_EXCEPTION(FormatError, f.state());
        QVERIFY(!f.container->read(activeVaultProfileProvider));
        // Creating a profile works even though the old list could not be read. The new list
        // replaces the old text, so it holds just this one profile.
        awaitTask(f.notifier().createProfile("New", kDefaultProfileIcon, kProfileColors[0], {}, false, true));
        QCOMPARE(ProfilesState::decodeProfiles(*f.stored("vault_profiles_json")).size(), 1);
    }

    void activeProfileFiltersTheVaultList()
    {
        // One item for each case: no folder, folder f1, folder f2, an organisation item in f1, and
        // an organisation item without a folder.
        const ServerVaultStateLoaded vault = loadedVault({filed("plain", std::nullopt), filed("work", "f1"),
                                                          filed("home", "f2"), filed("org-in-f1", "f1", "o1"),
                                                          filed("org", std::nullopt, "o1")});
        // Profile w takes folder f1 and nothing else. Profile o names no folder but takes items
        // without one and those of organisations.
        const QString workOnly = QStringLiteral(
            R"({"profiles":[{"id":"w","name":"Work","iconCodePoint":1,"colorValue":1,"folderIds":["f1"],)"
            R"("includeNoFolder":false,"includeOrgs":false},{"id":"o","name":"Orgs","iconCodePoint":1,"colorValue":1,)"
            R"("folderIds":[],"includeNoFolder":true,"includeOrgs":true}]})");
        StoreFixture f(workOnly, std::nullopt, vault);
        f.state();
        // Reads the provider anew on each call, so it reflects the profile active at that moment.
        // Before any choice all five items are listed.
        const auto listed = [&] { return listedIds(f.container->read(serverVaultNotifierProvider)); };
        QCOMPARE(listed().size(), 5);
        awaitTask(f.notifier().setActiveProfile(QStringLiteral("w")));
        QCOMPARE(listed(), QStringList{"work"}); // organisation items hidden, even in f1
        awaitTask(f.notifier().setActiveProfile(QStringLiteral("o")));
        // Organisation items pass whatever their folder, which lets in org-in-f1 although this
        // profile does not name f1. The item plain passes for having no folder, while work and
        // home are held back.
        QCOMPARE(listed(), (QStringList{"org", "org-in-f1", "plain"}));
        // Deleting the active profile lifts the filter, so all five items return.
        awaitTask(f.notifier().deleteProfile(QStringLiteral("o")));
        QCOMPARE(listed().size(), 5);
    }
};

OLVARIN_TEST(TestVaultProfiles)
#include "tst_vault_profiles.moc"
