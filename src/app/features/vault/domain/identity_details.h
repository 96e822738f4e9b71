#pragma once

#include <QString>

#include <optional>

// An identity's values: as the user reads them, or as the server's record holds them (cipher strings).
template<typename TextType>
struct IdentityRecord
{
    using Text = TextType;
    std::optional<Text> title;
    std::optional<Text> firstName;
    std::optional<Text> middleName;
    std::optional<Text> lastName;
    std::optional<Text> address1;
    std::optional<Text> address2;
    std::optional<Text> address3;
    std::optional<Text> city;
    std::optional<Text> state;
    std::optional<Text> postalCode;
    std::optional<Text> country;
    std::optional<Text> company;
    std::optional<Text> email;
    std::optional<Text> phone;
    std::optional<Text> ssn;
    std::optional<Text> username;
    std::optional<Text> passportNumber;
    std::optional<Text> licenseNumber;

    bool operator==(const IdentityRecord &) const = default;
};

using IdentityDetails = IdentityRecord<QString>;
