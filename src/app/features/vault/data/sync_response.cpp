/*
 * Turns decoded JSON objects into the Raw structs of a sync answer, each type through its own
 * static fromJson. SyncResponse::fromJson insists on a profile, reads folders and collections in a
 * plain loop, and hands the ciphers to readCiphers, which spreads long lists over several threads.
 * CipherItemRaw::fromJson in turn calls the readers of its login, card, identity, SSH key, field
 * and attachment parts. Each reader works on its own object and on locals alone, and that
 * independence is what lets slices of ciphers be read in parallel.
 */
#include "features/vault/data/sync_response.h"

#include "features/vault/data/json_fields.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>

namespace {

constexpr bool camelFirst = false;
constexpr bool pascalFirst = true;

// A missing list and an empty one both give an empty result, so a caller that must tell them apart
// tests the optional first, as the login uris and the fields do. The first fromJson that throws
// ends the read.
template<typename T>
QList<T> readAll(const std::optional<QList<QJsonObject>> &objects)
{
    QList<T> result;
    if (objects) {
        result.reserve(objects->size());
        for (const QJsonObject &o : *objects)
            result.append(T::fromJson(o));
    }
    return result;
}

// A vault's thousands of items are read in slices by the calling thread and helpers from the
// pool. The caller never waits on a helper that has not started (waiting takes such a helper
// over), so this cannot lock up a pool whose threads are all busy. The result, and the failure
// when an item does not read, are those of reading the items one after the other.
QList<CipherItemRaw> readCiphers(const QList<QJsonObject> &objects)
{
    constexpr qsizetype kSlice = 250;
    if (objects.size() <= kSlice)
        return readAll<CipherItemRaw>(objects);
    // Rounds up: 600 items give (600 + 249) / 250 = 3 slices, the last one covering items 500 to
    // 599.
    const qsizetype slices = (objects.size() + kSlice - 1) / kSlice;
    // Sized in full before the threads start, so each item has its slot and no append can move the
    // buffer under a writing thread.
    QList<CipherItemRaw> result(objects.size());
    QList<std::exception_ptr> errors(slices);
    // Taken once, on the calling thread: non-const access to a QList may detach it, which must not
    // happen from several threads at a time. The threads write through these plain pointers
    // instead.
    CipherItemRaw *const out = result.data();
    std::exception_ptr *const failed = errors.data();
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        // fetch_add gives each slice number out once, so no two threads write the same slots. With
        // 3 slices, the numbers 0, 1 and 2 are worked and a thread that draws 3 or more stops.
        for (qsizetype slice; (slice = next.fetch_add(1)) < slices;) {
            try {
                const qsizetype end = std::min((slice + 1) * kSlice, objects.size());
                for (qsizetype i = slice * kSlice; i < end; ++i)
                    out[i] = CipherItemRaw::fromJson(objects.at(i));
            } catch (...) {
                // Stored rather than thrown on, because leaving early would unwind locals that the
                // helpers still use. The rest of this slice is skipped; the other slices go on.
                failed[slice] = std::current_exception();
            }
        }
    };
    QList<QFuture<void>> helpers;
    // The calling thread takes a share itself, hence the minus one: with 8 threads, 12 slices
    // start 7 helpers and 3 slices start 2.
    const qsizetype helperCount = std::min<qsizetype>(slices, QThread::idealThreadCount()) - 1;
    for (qsizetype i = 0; i < helperCount; ++i)
        helpers.append(QtConcurrent::run(work));
    work();
    // work captures this function's locals by reference, so no helper may still be running when
    // the function returns or throws.
    for (QFuture<void> &helper : helpers)
        helper.waitForFinished();
    // Looked through in slice order, so the failure that goes on is that of the earliest bad item,
    // whichever thread failed first.
    for (const std::exception_ptr &error : std::as_const(errors)) {
        if (error)
            std::rethrow_exception(error);
    }
    return result;
}

// Absence is passed on, so the caller picks the fallback: an item's type and reprompt become 0,
// while a field's type and linkedId stay unset.
std::optional<int> optInt(const JsonFields &f, const char *camel, const char *pascal = nullptr)
{
    const auto v = f.optInteger(camel, pascal);
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

} // namespace

UriRaw UriRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, camelFirst);
    UriRaw r{f.optText("uri")};
    f.optInteger("match");
    return r;
}

LoginDataRaw LoginDataRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, camelFirst);
    LoginDataRaw r;
    r.username = f.optText("username");
    r.password = f.optText("password");
    r.totp = f.optText("totp");
    // Assigned just when the list is there, so a missing list leaves r.uris at its default.
    if (const auto uris = f.optObjects("uris"))
        r.uris = readAll<UriRaw>(uris);
    r.passwordExpiresAt = f.optText("passwordExpiresAt");
    return r;
}

CardDataRaw CardDataRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, camelFirst);
    CardDataRaw r;
    r.cardholderName = f.optText("cardholderName");
    r.brand = f.optText("brand");
    r.number = f.optText("number");
    r.expMonth = f.optText("expMonth");
    r.expYear = f.optText("expYear");
    r.code = f.optText("code");
    return r;
}

IdentityDataRaw IdentityDataRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, camelFirst);
    IdentityDataRaw r;
    r.title = f.optText("title");
    r.firstName = f.optText("firstName");
    r.middleName = f.optText("middleName");
    r.lastName = f.optText("lastName");
    r.address1 = f.optText("address1");
    r.address2 = f.optText("address2");
    r.address3 = f.optText("address3");
    r.city = f.optText("city");
    r.state = f.optText("state");
    r.postalCode = f.optText("postalCode");
    r.country = f.optText("country");
    r.company = f.optText("company");
    r.email = f.optText("email");
    r.phone = f.optText("phone");
    r.ssn = f.optText("ssn", "SSN");
    r.username = f.optText("username");
    r.passportNumber = f.optText("passportNumber");
    r.licenseNumber = f.optText("licenseNumber");
    return r;
}

SshKeyDataRaw SshKeyDataRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, camelFirst);
    SshKeyDataRaw r;
    r.privateKey = f.optText("privateKey");
    r.publicKey = f.optText("publicKey");
    r.keyFingerprint = f.optText("keyFingerprint");
    return r;
}

FieldRaw FieldRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, camelFirst);
    FieldRaw r;
    r.name = f.optText("name");
    r.value = f.optText("value");
    r.type = optInt(f, "type");
    r.linkedId = optInt(f, "linkedId");
    return r;
}

AttachmentRaw AttachmentRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, pascalFirst);
    AttachmentRaw r;
    r.id = f.text("id");
    r.fileName = f.text("fileName");
    r.size = f.optInteger("size").value_or(0);
    r.sizeName = f.text("sizeName");
    r.url = f.text("url");
    r.key = f.optText("key");
    return r;
}

CipherItemRaw CipherItemRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, camelFirst);
    CipherItemRaw r;
    r.id = f.text("id");
    r.type = optInt(f, "type").value_or(0);
    r.name = f.text("name");
    r.organizationId = f.optText("organizationId");
    r.folderId = f.optText("folderId");
    r.collectionIds = f.optTexts("collectionIds").value_or(QStringList());
    r.attachments = readAll<AttachmentRaw>(f.optObjects("attachments"));
    r.notes = f.optText("notes");
    // Each part is filled by the presence of its object, not by r.type; nothing here checks that
    // the two agree.
    if (const auto o = f.optObject("login"))
        r.login = LoginDataRaw::fromJson(*o);
    if (const auto o = f.optObject("card"))
        r.card = CardDataRaw::fromJson(*o);
    if (const auto o = f.optObject("identity"))
        r.identity = IdentityDataRaw::fromJson(*o);
    if (const auto o = f.optObject("sshKey"))
        r.sshKey = SshKeyDataRaw::fromJson(*o);
    if (const auto fields = f.optObjects("fields"))
        r.fields = readAll<FieldRaw>(fields);
    r.tags = f.optTexts("tags").value_or(QStringList());
    r.favorite = f.optBool("favorite").value_or(false);
    r.reprompt = optInt(f, "reprompt").value_or(0);
    r.revisionDate = f.text("revisionDate");
    r.deletedDate = f.optText("deletedDate");
    r.key = f.optText("key");
    return r;
}

CollectionRaw CollectionRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, pascalFirst);
    // Filled by position, so this order must follow that of the members in CollectionRaw.
    return {f.text("id"), f.text("name"), f.text("organizationId")};
}

FolderRaw FolderRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, camelFirst);
    FolderRaw r;
    r.id = f.text("id");
    r.name = f.text("name");
    r.revisionDate = f.text("revisionDate");
    return r;
}

OrgMembershipRaw OrgMembershipRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, pascalFirst);
    OrgMembershipRaw r;
    r.id = f.text("id");
    r.key = f.optText("key");
    f.optText("name");
    return r;
}

ProfileRaw ProfileRaw::fromJson(const QJsonObject &json)
{
    const JsonFields f(json, pascalFirst);
    f.optText("id");
    f.optText("email");
    ProfileRaw r;
    r.key = f.optText("key");
    r.privateKey = f.optText("privateKey");
    r.organizations = readAll<OrgMembershipRaw>(f.optObjects("organizations"));
    return r;
}

// For callers with no use for the JSON of the ciphers: the list filled by the other overload is
// dropped on return.
SyncResponse SyncResponse::fromJson(const QJsonObject &json)
{
    QList<QJsonObject> cipherObjects;
    return fromJson(json, cipherObjects);
}

// The list passed in is replaced, not added to, and on return its entry i is the JSON that
// r.ciphers[i] was read from. A missing profile throws before the list is touched; a cipher that
// does not read throws after it was filled.
SyncResponse SyncResponse::fromJson(const QJsonObject &json, QList<QJsonObject> &cipherObjects)
{
    const JsonFields f(json, pascalFirst);
    const auto profile = f.optObject("profile");
    if (!profile) {
        // QJsonObject sorts its keys, so the order shown is alphabetical rather than as sent.
        throw JsonFormatError(QStringLiteral("SyncResponse: missing Profile. Keys: [")
                              + json.keys().join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
    SyncResponse r;
    r.profile = ProfileRaw::fromJson(*profile);
    r.folders = readAll<FolderRaw>(f.optObjects("folders"));
    r.collections = readAll<CollectionRaw>(f.optObjects("collections"));
    cipherObjects = f.optObjects("ciphers").value_or(QList<QJsonObject>());
    r.ciphers = readCiphers(cipherObjects);
    return r;
}
