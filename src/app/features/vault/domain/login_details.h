#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A login's values. The server's record holds the same texts, as cipher strings, beside its own
// form of the addresses (each with its match rule) and of the expiry date (plain text), so both
// records are made from this one; the texts are walked by the table in item_details_schema.h.
template<typename Uris, typename Expiry, typename TextType = QString>
struct LoginRecord
{
    using Text = TextType;
    std::optional<Text> username;
    std::optional<Text> password;
    std::optional<Text> totp; // the TOTP secret or otpauth URI
    Uris uris;
    Expiry passwordExpiresAt;

    bool operator==(const LoginRecord &) const = default;
};

// Plain URIs in order, and the date the password is due to be changed.
using LoginDetails = LoginRecord<QStringList, std::optional<QDateTime>>;
