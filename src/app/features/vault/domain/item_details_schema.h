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

// The text values of each kind of details, described once. The same records hold the values as
// the server sends them (cipher strings) and as they read once decrypted, so the sync reader,
// the decryption, the record sent to the server and the local vault's files all walk these
// tables, in this order, under these names.

template<typename Details>
struct DetailsField
{
    const char *name;   // the camelCase key of every record and file
    const char *pascal; // the PascalCase spelling, when it is not the name with a capital
    std::optional<QString> Details::*member;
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

inline constexpr DetailsField<CardDetails> kCardFields[] = {
    {"cardholderName", nullptr, &CardDetails::cardholderName},
    {"brand", nullptr, &CardDetails::brand},
    {"number", nullptr, &CardDetails::number},
    {"expMonth", nullptr, &CardDetails::expMonth},
    {"expYear", nullptr, &CardDetails::expYear},
    {"code", nullptr, &CardDetails::code},
};

inline constexpr DetailsField<IdentityDetails> kIdentityFields[] = {
    {"title", nullptr, &IdentityDetails::title},
    {"firstName", nullptr, &IdentityDetails::firstName},
    {"middleName", nullptr, &IdentityDetails::middleName},
    {"lastName", nullptr, &IdentityDetails::lastName},
    {"address1", nullptr, &IdentityDetails::address1},
    {"address2", nullptr, &IdentityDetails::address2},
    {"address3", nullptr, &IdentityDetails::address3},
    {"city", nullptr, &IdentityDetails::city},
    {"state", nullptr, &IdentityDetails::state},
    {"postalCode", nullptr, &IdentityDetails::postalCode},
    {"country", nullptr, &IdentityDetails::country},
    {"company", nullptr, &IdentityDetails::company},
    {"email", nullptr, &IdentityDetails::email},
    {"phone", nullptr, &IdentityDetails::phone},
    // PascalCase servers spell the social security number "SSN".
    {"ssn", "SSN", &IdentityDetails::ssn},
    {"username", nullptr, &IdentityDetails::username},
    {"passportNumber", nullptr, &IdentityDetails::passportNumber},
    {"licenseNumber", nullptr, &IdentityDetails::licenseNumber},
};

inline constexpr DetailsField<SshKeyDetails> kSshKeyFields[] = {
    {"privateKey", nullptr, &SshKeyDetails::privateKey},
    {"publicKey", nullptr, &SshKeyDetails::publicKey},
    {"keyFingerprint", nullptr, &SshKeyDetails::keyFingerprint},
};

template<typename Details>
constexpr const auto &detailsFields();
template<>
constexpr const auto &detailsFields<CardDetails>()
{
    return kCardFields;
}
template<>
constexpr const auto &detailsFields<IdentityDetails>()
{
    return kIdentityFields;
}
template<>
constexpr const auto &detailsFields<SshKeyDetails>()
{
    return kSshKeyFields;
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

// The same details with every value passed through `convert` (decryption, for one).
template<typename Details, typename Convert>
Details mapDetails(const Details &from, Convert convert)
{
    Details to;
    for (const DetailsField<Details> &field : detailsFields<Details>())
        to.*field.member = convert(from.*field.member);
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
