#pragma once

#include <QString>

#include <optional>

// A card's values: as the user reads them, or as the server's record holds them (cipher strings).
template<typename TextType>
struct CardRecord
{
    using Text = TextType;
    std::optional<Text> cardholderName;
    std::optional<Text> brand;
    std::optional<Text> number;
    std::optional<Text> expMonth;
    std::optional<Text> expYear;
    std::optional<Text> code;

    bool operator==(const CardRecord &) const = default;
};

using CardDetails = CardRecord<QString>;
