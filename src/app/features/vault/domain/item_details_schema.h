#pragma once

#include "features/vault/domain/card_details.h"
#include "features/vault/domain/identity_details.h"
#include "features/vault/domain/login_details.h"
#include "features/vault/domain/ssh_key_details.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>

// The text values of each kind of details, described once. Records of the same shape hold the
// values as the server sends them (cipher strings, as the answer's bytes) and as they read once
// decrypted, so the sync reader, the decryption, the record sent to the server and the local
// vault's files all walk these tables, in this order, under these names. The item's page and the editor build their rows
// from the same tables (the `screens` column), so a new value costs its member, its row here and
// its catalogue texts.

// What the editor's field of a value asks of the keyboard.
enum class FieldInput { Text, Email, Phone, Number };

// What the editor does with a value: a field for it built from its row; nothing, keeping the
// value as it came; or a field of the editor's own making (with tools or a mask), in the row's
// place.
enum class FieldInForm { Edited, Kept, Own };

// How the item's page shows a value that is not blank: a row with a copy button; a row alone; a
// masked row with reveal and copy buttons; a widget of the page's own making in the row's
// place; or not at all.
enum class FieldOnPage { Copyable, Plain, Secret, Own, Absent };

// How the screens show one value. Both screens take the rows in the order of `place` (the
// table's order where places are equal).
struct FieldScreens
{
    QString (AppLocalizations::*label)() const = nullptr; // the catalogue's label
    FieldInput input = FieldInput::Text;
    FieldInForm form = FieldInForm::Edited;
    FieldOnPage page = FieldOnPage::Copyable;
    int place = 0;
    // Rows of one group (not 0) that follow one another share one line of the editor.
    int group = 0;
    // The editor's field is named after the value unless it says otherwise.
    const char *formKey = nullptr;
    // What the page knows the row by (its name, its reveal and copy); without a key, its label.
    const char *pageKey = nullptr;
};

template<typename Details>
struct DetailsField
{
    const char *name;   // the camelCase key of every record and file
    const char *pascal; // the PascalCase spelling, when it is not the name with a capital
    std::optional<typename Details::Text> Details::*member;
    FieldScreens screens;
};

// Usernames, passwords and TOTP secrets, of the decrypted details and of the server's record alike.
// Kept apart, each by its own reader and writer: the addresses (the server's record pairs each
// with a match rule and a checksum), the expiry date (plain text, never encrypted) and the
// passkeys, which the record sent back keeps as they came. The password's revision date is the
// server's to set and is not read. The editor makes the password's field itself (masked, with
// its generator), the page the one-time code's view; the expiry date, the addresses and the
// passkeys follow these rows on both screens.
template<typename Login>
inline constexpr DetailsField<Login> kLoginTextFieldsOf[] = {
    {"username",
     nullptr,
     &Login::username,
     {.label = &AppLocalizations::vaultFieldUsername, .input = FieldInput::Email, .pageKey = "username"}},
    {"password",
     nullptr,
     &Login::password,
     {.label = &AppLocalizations::vaultFieldPassword,
      .form = FieldInForm::Own,
      .page = FieldOnPage::Secret,
      .pageKey = "password"}},
    {"totp", nullptr, &Login::totp, {.label = &AppLocalizations::vaultFieldTotp, .page = FieldOnPage::Own}},
};
inline constexpr const auto &kLoginTextFields = kLoginTextFieldsOf<LoginDetails>;

// The page writes the expiry month and year as one date.
template<typename Card>
inline constexpr DetailsField<Card> kCardFieldsOf[] = {
    {"cardholderName",
     nullptr,
     &Card::cardholderName,
     {.label = &AppLocalizations::vaultFieldCardHolder, .pageKey = "holder"}},
    {"brand",
     nullptr,
     &Card::brand,
     {.label = &AppLocalizations::vaultFieldCardBrand, .page = FieldOnPage::Plain, .pageKey = "brand"}},
    {"number",
     nullptr,
     &Card::number,
     {.label = &AppLocalizations::vaultFieldCardNumber,
      .input = FieldInput::Number,
      .page = FieldOnPage::Secret,
      .pageKey = "cardNumber"}},
    {"expMonth",
     nullptr,
     &Card::expMonth,
     {.label = &AppLocalizations::vaultFieldCardExpiryMonth,
      .input = FieldInput::Number,
      .page = FieldOnPage::Own,
      .group = 1}},
    {"expYear",
     nullptr,
     &Card::expYear,
     {.label = &AppLocalizations::vaultFieldCardExpiryYear,
      .input = FieldInput::Number,
      .page = FieldOnPage::Own,
      .group = 1}},
    {"code",
     nullptr,
     &Card::code,
     {.label = &AppLocalizations::vaultFieldCardCvv, .page = FieldOnPage::Secret, .pageKey = "cvv"}},
};
inline constexpr const auto &kCardFields = kCardFieldsOf<CardDetails>;

// The screens show a name first, then the company and the ways to reach the person, then the
// address. The third address line and the social security number show nowhere; the editor keeps
// them, and the passport and licence numbers, as they came.
template<typename Identity>
inline constexpr DetailsField<Identity> kIdentityFieldsOf[] = {
    {"title", nullptr, &Identity::title, {.label = &AppLocalizations::vaultFieldTitle, .place = 1}},
    {"firstName",
     nullptr,
     &Identity::firstName,
     {.label = &AppLocalizations::vaultFieldFirstName, .place = 2, .group = 1}},
    {"middleName",
     nullptr,
     &Identity::middleName,
     {.label = &AppLocalizations::vaultFieldMiddleName, .place = 3, .group = 1}},
    {"lastName",
     nullptr,
     &Identity::lastName,
     {.label = &AppLocalizations::vaultFieldLastName, .place = 4, .group = 1}},
    {"address1", nullptr, &Identity::address1, {.label = &AppLocalizations::vaultFieldAddress, .place = 8}},
    {"address2", nullptr, &Identity::address2, {.label = &AppLocalizations::vaultFieldAddress2, .place = 9}},
    {"address3", nullptr, &Identity::address3, {.form = FieldInForm::Kept, .page = FieldOnPage::Absent}},
    {"city", nullptr, &Identity::city, {.label = &AppLocalizations::vaultFieldCity, .place = 10, .group = 2}},
    {"state", nullptr, &Identity::state, {.label = &AppLocalizations::vaultFieldState, .place = 11, .group = 2}},
    {"postalCode",
     nullptr,
     &Identity::postalCode,
     {.label = &AppLocalizations::vaultFieldPostalCode, .place = 12, .group = 3}},
    {"country", nullptr, &Identity::country, {.label = &AppLocalizations::vaultFieldCountry, .place = 13, .group = 3}},
    {"company", nullptr, &Identity::company, {.label = &AppLocalizations::vaultFieldCompany, .place = 5}},
    {"email",
     nullptr,
     &Identity::email,
     {.label = &AppLocalizations::vaultFieldEmail, .input = FieldInput::Email, .place = 6}},
    {"phone",
     nullptr,
     &Identity::phone,
     {.label = &AppLocalizations::vaultFieldPhone, .input = FieldInput::Phone, .place = 7}},
    // PascalCase servers spell the social security number "SSN".
    {"ssn", "SSN", &Identity::ssn, {.form = FieldInForm::Kept, .page = FieldOnPage::Absent}},
    {"username",
     nullptr,
     &Identity::username,
     {.label = &AppLocalizations::vaultFieldUsername, .place = 14, .formKey = "identityUsername"}},
    {"passportNumber",
     nullptr,
     &Identity::passportNumber,
     {.label = &AppLocalizations::vaultFieldPassportNumber, .form = FieldInForm::Kept, .place = 15}},
    {"licenseNumber",
     nullptr,
     &Identity::licenseNumber,
     {.label = &AppLocalizations::vaultFieldLicenseNumber, .form = FieldInForm::Kept, .place = 16}},
};
inline constexpr const auto &kIdentityFields = kIdentityFieldsOf<IdentityDetails>;

// The editor's key fields are its own (monospace, with examples, the private one masked); the
// page shows the fingerprint as a row and the keys in boxes of their own.
template<typename SshKey>
inline constexpr DetailsField<SshKey> kSshKeyFieldsOf[] = {
    {"privateKey",
     nullptr,
     &SshKey::privateKey,
     {.label = &AppLocalizations::sshKeyPrivate, .form = FieldInForm::Own, .page = FieldOnPage::Own, .place = 3}},
    {"publicKey",
     nullptr,
     &SshKey::publicKey,
     {.label = &AppLocalizations::sshKeyPublic, .form = FieldInForm::Own, .page = FieldOnPage::Own, .place = 2}},
    {"keyFingerprint",
     nullptr,
     &SshKey::keyFingerprint,
     {.label = &AppLocalizations::sshKeyFingerprint, .form = FieldInForm::Own, .place = 1, .pageKey = "fingerprint"}},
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

// The rows of a table in the order the screens show them.
template<typename Details, std::size_t N>
QList<const DetailsField<Details> *> inScreenOrder(const DetailsField<Details> (&fields)[N])
{
    QList<const DetailsField<Details> *> rows;
    for (const DetailsField<Details> &field : fields)
        rows.append(&field);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto *a, const auto *b) { return a->screens.place < b->screens.place; });
    return rows;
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
