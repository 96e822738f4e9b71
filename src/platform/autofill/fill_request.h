#pragma once

#include <QString>

#include <optional>

// The user name and password of one fill request.
struct FillCredentials
{
    std::optional<QString> username;
    std::optional<QString> password;

    bool isEmpty() const { return !username && !password; }
    // Empty texts count as absent: there is nothing to type for them.
    FillCredentials withoutEmptyTexts() const;
};
