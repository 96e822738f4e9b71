#pragma once

#include <QString>

#include <optional>

struct IdentityDetails
{
    std::optional<QString> title;
    std::optional<QString> firstName;
    std::optional<QString> middleName;
    std::optional<QString> lastName;
    std::optional<QString> address1;
    std::optional<QString> address2;
    std::optional<QString> address3;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> postalCode;
    std::optional<QString> country;
    std::optional<QString> company;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> ssn;
    std::optional<QString> username;
    std::optional<QString> passportNumber;
    std::optional<QString> licenseNumber;

    bool operator==(const IdentityDetails &) const = default;
};
