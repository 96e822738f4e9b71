#pragma once

#include "features/vault/domain/card_details.h"
#include "features/vault/domain/identity_details.h"
#include "features/vault/domain/login_details.h"
#include "features/vault/domain/ssh_key_details.h"

#include <QString>

#include <cstddef>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>

// The text values of each kind of details, described once. Records of the same shape hold the
// values as the server sends them (cipher strings, as the answer's bytes) and as they read once
// decrypted, so the sync reader, the decryption, the record sent to the server and the local
// vault's files all walk these tables, in this order, under these names.

template<typename Details>
struct DetailsField
{
    const char *name;   // the camelCase key of every record and file
    const char *pascal; // the PascalCase spelling, when it is not the name with a capital
    std::optional<typename Details::Text> Details::*member;
};

// Usernames, passwords and TOTP secrets, of the decrypted details and of the server's record alike.
// Kept apart, each by its own reader and writer: the addresses (the server's record pairs each
// with a match rule and a checksum), the expiry date (plain text, never encrypted) and the
// passkeys, which the record sent back keeps as they came. The password's revision date is the
// server's to set and is not read.
template<typename Login>
inline constexpr DetailsField<Login> kLoginTextFieldsOf[] = {
    {"username", nullptr, &Login::username},
    {"password", nullptr, &Login::password},
    {"totp", nullptr, &Login::totp},
};
inline constexpr const auto &kLoginTextFields = kLoginTextFieldsOf<LoginDetails>;

template<typename Card>
inline constexpr DetailsField<Card> kCardFieldsOf[] = {
    {"cardholderName", nullptr, &Card::cardholderName},
    {"brand", nullptr, &Card::brand},
    {"number", nullptr, &Card::number},
    {"expMonth", nullptr, &Card::expMonth},
    {"expYear", nullptr, &Card::expYear},
    {"code", nullptr, &Card::code},
};
inline constexpr const auto &kCardFields = kCardFieldsOf<CardDetails>;

template<typename Identity>
inline constexpr DetailsField<Identity> kIdentityFieldsOf[] = {
    {"title", nullptr, &Identity::title},
    {"firstName", nullptr, &Identity::firstName},
    {"middleName", nullptr, &Identity::middleName},
    {"lastName", nullptr, &Identity::lastName},
    {"address1", nullptr, &Identity::address1},
    {"address2", nullptr, &Identity::address2},
    {"address3", nullptr, &Identity::address3},
    {"city", nullptr, &Identity::city},
    {"state", nullptr, &Identity::state},
    {"postalCode", nullptr, &Identity::postalCode},
    {"country", nullptr, &Identity::country},
    {"company", nullptr, &Identity::company},
    {"email", nullptr, &Identity::email},
    {"phone", nullptr, &Identity::phone},
    // PascalCase servers spell the social security number "SSN".
    {"ssn", "SSN", &Identity::ssn},
    {"username", nullptr, &Identity::username},
    {"passportNumber", nullptr, &Identity::passportNumber},
    {"licenseNumber", nullptr, &Identity::licenseNumber},
};
inline constexpr const auto &kIdentityFields = kIdentityFieldsOf<IdentityDetails>;

template<typename SshKey>
inline constexpr DetailsField<SshKey> kSshKeyFieldsOf[] = {
    {"privateKey", nullptr, &SshKey::privateKey},
    {"publicKey", nullptr, &SshKey::publicKey},
    {"keyFingerprint", nullptr, &SshKey::keyFingerprint},
};
inline constexpr const auto &kSshKeyFields = kSshKeyFieldsOf<SshKeyDetails>;

template<typename Text>
constexpr const auto &detailsFieldsOf(const CardRecord<Text> *)
{
    return kCardFieldsOf<CardRecord<Text>>;
}
template<typename Text>
constexpr const auto &detailsFieldsOf(const IdentityRecord<Text> *)
{
    return kIdentityFieldsOf<IdentityRecord<Text>>;
}
template<typename Text>
constexpr const auto &detailsFieldsOf(const SshKeyRecord<Text> *)
{
    return kSshKeyFieldsOf<SshKeyRecord<Text>>;
}
// The table of a kind of details, in either form.
template<typename Details>
constexpr const auto &detailsFields()
{
    return detailsFieldsOf(static_cast<const Details *>(nullptr));
}

// A field of a kind of details by its name; the name must be in the table.
template<typename Details>
constexpr const DetailsField<Details> &detailsField(std::string_view name)
{
    for (const DetailsField<Details> &field : detailsFields<Details>()) {
        if (name == field.name)
            return field;
    }
    throw std::invalid_argument("no such details field");
}

// The identity values that the exchange files carry (no third address line), each format in its
// own order: the CSV columns ("identity_" and the name) and the keys of the JSON export.
inline constexpr const char *kIdentityCsvOrder[] = {
    "title",    "firstName", "middleName", "lastName",       "company",       "address1",
    "address2", "city",      "state",      "postalCode",     "country",       "email",
    "phone",    "ssn",       "username",   "passportNumber", "licenseNumber",
};
inline constexpr const char *kIdentityJsonOrder[] = {
    "title",   "firstName", "middleName", "lastName",       "company",       "email",
    "phone",   "address1",  "address2",   "city",           "state",         "postalCode",
    "country", "ssn",       "username",   "passportNumber", "licenseNumber",
};

// The same details in another form (`To`), every value passed through `convert` (decryption,
// for one).
template<typename To, typename From, typename Convert>
To mapDetails(const From &from, Convert convert)
{
    To to;
    const auto &fromFields = detailsFields<From>();
    const auto &toFields = detailsFields<To>();
    static_assert(std::size(detailsFields<From>()) == std::size(detailsFields<To>()));
    for (std::size_t i = 0; i < std::size(fromFields); ++i)
        to.*toFields[i].member = convert(from.*fromFields[i].member);
    return to;
}

// A login's texts from one form of the record into another (the server's into the decrypted
// details, for one), each passed through `convert`.
template<typename From, typename To, typename Convert>
void mapLoginTexts(const From &from, To &to, Convert convert)
{
    for (std::size_t i = 0; i < std::size(kLoginTextFieldsOf<From>); ++i)
        to.*kLoginTextFieldsOf<To>[i].member = convert(from.*kLoginTextFieldsOf<From>[i].member);
}
