/*
 * Turns the JSON of a sync answer into plain records, leaving each encrypted value as the cipher
 * string it came as. Every record type has a constant table of its fields, and its fromJson hands
 * the object to that table, which reads the fields in the order listed. A member that is itself a
 * record or a list of them leads back into that record's own reader, so one call at the top reads
 * the whole tree. SyncResponse::fromJson is that top: it requires a profile, takes the three
 * lists, and reads long cipher lists in slices. The tables are constant and each read builds its
 * own record, so slices share nothing they write to.
 */
#include "features/server_vault/data/sync_response.h"

#include "features/server_vault/data/parallel_slices.h"
#include "features/server_vault/data/sync_response_fields.h"

namespace {

// These say which spelling of a key is looked up first, "fileName" or "FileName"; the other
// spelling is the fallback.
constexpr bool kCamelFirst = false;
constexpr bool kPascalFirst = true;

// A vault's thousands of items are read in slices, on the pool's threads as well; the result,
// and the failure when an item does not read, are those of reading them one after the other.
QList<CipherItemRaw> readCiphers(const QList<QJsonObject> &objects)
{
    // A list of 250 items or fewer is read right here; 251 is the first length that goes through
    // runInSlices.
    constexpr qsizetype kSlice = 250;
    if (objects.size() <= kSlice)
        return SyncFieldRead::records<CipherItemRaw>(objects);
    // The list gets its full size up front, so a slice assigns only to its own indexes and nothing
    // is appended or moved while others write. The pointer is taken once, before the slices start,
    // because non-const access to a QList checks whether it must detach.
    QList<CipherItemRaw> result(objects.size());
    CipherItemRaw *const out = result.data();
    runInSlices(objects.size(), kSlice, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            out[i] = CipherItemRaw::fromJson(objects.at(i));
    });
    return result;
}

// clang-format off
constexpr auto kUriRecord = syncRecord(
    kCamelFirst,
    syncField<&UriRaw::uri>("uri"),
    syncCheckedField<UriRaw, qint64>("match"));

// LoginDataRaw is named explicitly because `uris` and `passwordExpiresAt` are members of its base:
// the record type deduced from the member pointer would be the base, which does not fit in one
// table with the other fields.
constexpr auto kLoginRecord = syncRecord(
    kCamelFirst,
    syncTextFields<LoginDataRaw, kLoginTextFieldsOf<LoginDataRaw>>(),
    syncField<&LoginDataRaw::uris, LoginDataRaw>("uris"),
    syncField<&LoginDataRaw::passwordExpiresAt, LoginDataRaw>("passwordExpiresAt"));

constexpr auto kFieldRecord = syncRecord(
    kCamelFirst,
    syncField<&FieldRaw::name>("name"),
    syncField<&FieldRaw::value>("value"),
    syncField<&FieldRaw::type>("type"),
    syncField<&FieldRaw::linkedId>("linkedId"));

constexpr auto kAttachmentRecord = syncRecord(
    kPascalFirst,
    syncField<&AttachmentRaw::id>("id"),
    syncField<&AttachmentRaw::fileName>("fileName"),
    syncField<&AttachmentRaw::size>("size"),
    syncField<&AttachmentRaw::sizeName>("sizeName"),
    syncField<&AttachmentRaw::url>("url"),
    syncField<&AttachmentRaw::key>("key"));

// The order decides which error is reported: with a wrong type in both "name" and "login", the
// failure names "name". A missing "attachments" reads as an empty list, while a missing "fields"
// stays unset and so differs from an empty array.
constexpr auto kCipherRecord = syncRecord(
    kCamelFirst,
    syncField<&CipherItemRaw::id>("id"),
    syncField<&CipherItemRaw::type>("type"),
    syncField<&CipherItemRaw::name>("name"),
    syncField<&CipherItemRaw::organizationId>("organizationId"),
    syncField<&CipherItemRaw::folderId>("folderId"),
    syncField<&CipherItemRaw::collectionIds>("collectionIds"),
    syncField<&CipherItemRaw::attachments>("attachments"),
    syncField<&CipherItemRaw::notes>("notes"),
    syncField<&CipherItemRaw::login>("login"),
    syncField<&CipherItemRaw::card>("card"),
    syncField<&CipherItemRaw::identity>("identity"),
    syncField<&CipherItemRaw::sshKey>("sshKey"),
    syncField<&CipherItemRaw::fields>("fields"),
    syncField<&CipherItemRaw::tags>("tags"),
    syncField<&CipherItemRaw::favorite>("favorite"),
    syncField<&CipherItemRaw::reprompt>("reprompt"),
    syncField<&CipherItemRaw::revisionDate>("revisionDate"),
    syncField<&CipherItemRaw::deletedDate>("deletedDate"),
    syncField<&CipherItemRaw::key>("key"));

constexpr auto kCollectionRecord = syncRecord(
    kPascalFirst,
    syncField<&CollectionRaw::id>("id"),
    syncField<&CollectionRaw::name>("name"),
    syncField<&CollectionRaw::organizationId>("organizationId"));

constexpr auto kFolderRecord = syncRecord(
    kCamelFirst,
    syncField<&FolderRaw::id>("id"),
    syncField<&FolderRaw::name>("name"),
    syncField<&FolderRaw::revisionDate>("revisionDate"));

constexpr auto kMembershipRecord = syncRecord(
    kPascalFirst,
    syncField<&OrgMembershipRaw::id>("id"),
    syncField<&OrgMembershipRaw::key>("key"),
    syncCheckedField<OrgMembershipRaw, QString>("name"));

// "id" and "email" must be texts if they are present, but no member of ProfileRaw keeps them.
constexpr auto kProfileRecord = syncRecord(
    kPascalFirst,
    syncCheckedField<ProfileRaw, QString>("id"),
    syncCheckedField<ProfileRaw, QString>("email"),
    syncField<&ProfileRaw::key>("key"),
    syncField<&ProfileRaw::privateKey>("privateKey"),
    syncField<&ProfileRaw::organizations>("organizations"));
// clang-format on

} // namespace

UriRaw UriRaw::fromJson(const QJsonObject &json)
{
    return kUriRecord.read(json);
}

LoginDataRaw LoginDataRaw::fromJson(const QJsonObject &json)
{
    return kLoginRecord.read(json);
}

FieldRaw FieldRaw::fromJson(const QJsonObject &json)
{
    return kFieldRecord.read(json);
}

AttachmentRaw AttachmentRaw::fromJson(const QJsonObject &json)
{
    return kAttachmentRecord.read(json);
}

// Runs on several threads at once for a long list, so it must stay free of shared mutable state.
CipherItemRaw CipherItemRaw::fromJson(const QJsonObject &json)
{
    return kCipherRecord.read(json);
}

CollectionRaw CollectionRaw::fromJson(const QJsonObject &json)
{
    return kCollectionRecord.read(json);
}

FolderRaw FolderRaw::fromJson(const QJsonObject &json)
{
    return kFolderRecord.read(json);
}

OrgMembershipRaw OrgMembershipRaw::fromJson(const QJsonObject &json)
{
    return kMembershipRecord.read(json);
}

ProfileRaw ProfileRaw::fromJson(const QJsonObject &json)
{
    return kProfileRecord.read(json);
}

SyncResponse SyncResponse::fromJson(const QJsonObject &json)
{
    QList<QJsonObject> cipherObjects;
    return fromJson(json, cipherObjects);
}

SyncResponse SyncResponse::fromJson(const QJsonObject &json, QList<QJsonObject> &cipherObjects)
{
    const JsonFields f(json, kPascalFirst);
    const auto profile = f.optObject("profile");
    if (!profile) {
        // QJsonObject sorts its keys, so the order shown is alphabetical rather than as sent.
        throw JsonFormatError(QStringLiteral("SyncResponse: missing Profile. Keys: [")
                              + json.keys().join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
    SyncResponse r;
    r.profile = ProfileRaw::fromJson(*profile);
    // All three lists are fetched before any of their elements is read, so a "ciphers" value that
    // is no list is reported ahead of a malformed folder.
    const std::optional<QList<QJsonObject>> folders = f.optObjects("folders");
    const std::optional<QList<QJsonObject>> collections = f.optObjects("collections");
    std::optional<QList<QJsonObject>> ciphers = f.optObjects("ciphers");
    // The lines below flatten a missing list into an empty one, so the difference is kept here:
    // "folders": [] gives true, no "folders" key gives false.
    r.present = {folders.has_value(), collections.has_value(), ciphers.has_value()};
    r.folders = SyncFieldRead::records<FolderRaw>(folders);
    r.collections = SyncFieldRead::records<CollectionRaw>(collections);
    // The caller's list is filled first and the ciphers are read from it, so index i means the
    // same item in both. If an item fails to read, the caller's list has already been replaced.
    cipherObjects = std::move(ciphers).value_or(QList<QJsonObject>());
    r.ciphers = readCiphers(cipherObjects);
    return r;
}
