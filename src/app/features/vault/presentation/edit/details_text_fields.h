#pragma once

#include "features/vault/presentation/details_text_rows.h"

#include <QList>
#include <QVBoxLayout>

#include <span>
#include <string_view>

// The editor's fields of a table of plain text rows (details_text_rows.h), one per row, in the
// table's order.
template<typename Details>
class DetailsTextFields
{
public:
    // A field for each row, named after it and holding its value, added to the column.
    void build(std::span<const DetailsTextRow<Details>> rows, const Details &values, QWidget *parent,
               QVBoxLayout *column)
    {
        for (const DetailsTextRow<Details> &row : rows) {
            auto *field = new EditField(QString(), false, 1, row.input, parent);
            field->setObjectName(QString::fromLatin1(row.name));
            field->setText((values.*row.member).value_or(QString()));
            column->addWidget(field);
            m_fields.append({&row, field});
        }
    }

    void setLabels(const AppLocalizations &l) const
    {
        for (const auto &[row, field] : m_fields)
            field->setLabel((l.*row->label)());
    }

    // Each field's text trimmed at both ends, a blank one as absent.
    void readInto(Details &details) const
    {
        for (const auto &[row, field] : m_fields) {
            const QString text = field->text().trimmed();
            details.*row->member = text.isEmpty() ? std::nullopt : std::optional(text);
        }
    }

    // The field of the row of this name; there must be one.
    EditField *field(std::string_view name) const
    {
        for (const auto &[row, field] : m_fields) {
            if (name == row->name)
                return field;
        }
        return nullptr;
    }

private:
    QList<std::pair<const DetailsTextRow<Details> *, EditField *>> m_fields;
};
