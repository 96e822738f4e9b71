#pragma once

#include "features/vault/domain/clearable.h"

#include <QString>

#include <optional>

// Custom field kinds; the wire number is the position. A linked field's value is never encrypted.
enum class CustomFieldType { Text, Hidden, Boolean, Linked };

// Any wire number other than 1 to 3 (absent, 0 or unknown) reads as text.
inline CustomFieldType customFieldTypeFromWire(int wire)
{
    switch (wire) {
    case 1: return CustomFieldType::Hidden;
    case 2: return CustomFieldType::Boolean;
    case 3: return CustomFieldType::Linked;
    default: return CustomFieldType::Text;
    }
}

inline int customFieldTypeToWire(CustomFieldType type)
{
    return int(type);
}

struct CustomField
{
    std::optional<QString> name;
    std::optional<QString> value;
    CustomFieldType type = CustomFieldType::Text;
    std::optional<int> linkedId;

    struct Changes
    {
        Clearable<QString> value;
        Clearable<QString> name;
        std::optional<CustomFieldType> type;
    };
    // linkedId is always kept.
    CustomField copyWith(const Changes &c) const
    {
        return {c.name.applyTo(name), c.value.applyTo(value), keepOr(c.type, type), linkedId};
    }

    bool operator==(const CustomField &) const = default;
};
