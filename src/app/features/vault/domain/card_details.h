#pragma once

#include <QString>

#include <optional>

struct CardDetails
{
    std::optional<QString> cardholderName;
    std::optional<QString> brand;
    std::optional<QString> number;
    std::optional<QString> expMonth;
    std::optional<QString> expYear;
    std::optional<QString> code;

    bool operator==(const CardDetails &) const = default;
};
