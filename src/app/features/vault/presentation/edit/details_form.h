#pragma once

#include "features/vault/domain/item_details_schema.h"
#include "features/vault/presentation/edit/edit_field.h"

#include <QHBoxLayout>
#include <QList>
#include <QVBoxLayout>

#include <functional>
#include <string_view>

// The field of a row that the editor edits: named after it, holding its value, its label
// left to setLabels.
EditField *makeDetailsField(const FieldScreens &screens, const char *valueName, const std::optional<QString> &value,
                            QWidget *parent);

// The editor's fields of one kind of details, made from its table in the screens' order: a
// field for each row it edits, the rows of a group side by side, and in place of a row the
// editor makes its own the field `ownField` gives (nothing when it gives none); every field takes
// its row's label. The rows the editor keeps have no field, so their values stay as the item
// held them, and the fields of its own making it reads itself.
template<typename Details>
class DetailsForm
{
public:
    using OwnField = std::function<EditField *(const DetailsField<Details> &)>;

    template<std::size_t N>
    void build(const DetailsField<Details> (&fields)[N], const Details &values, QWidget *parent, QVBoxLayout *column,
               const OwnField &ownField = {})
    {
        QHBoxLayout *line = nullptr;
        int lineGroup = 0;
        for (const DetailsField<Details> *row : inScreenOrder(fields)) {
            EditField *widget = nullptr;
            switch (row->screens.form) {
            case FieldInForm::Kept: break;
            case FieldInForm::Own: widget = ownField ? ownField(*row) : nullptr; break;
            case FieldInForm::Edited:
                widget = makeDetailsField(row->screens, row->name, values.*row->member, parent);
                break;
            }
            if (!widget)
                continue;
            m_fields.append({row, widget});
            const int group = row->screens.group;
            if (group != lineGroup || group == 0) {
                line = group == 0 ? nullptr : new QHBoxLayout;
                if (line) {
                    line->setSpacing(12);
                    column->addLayout(line);
                }
            }
            lineGroup = group;
            if (line)
                line->addWidget(widget, 1, Qt::AlignTop);
            else
                column->addWidget(widget);
        }
    }

    void setLabels(const AppLocalizations &l) const
    {
        for (const auto &[row, field] : m_fields)
            field->setLabel((l.*row->screens.label)());
    }

    // Each field's text trimmed at both ends, a blank one as absent; the values without a field
    // stay as they were.
    void readInto(Details &details) const
    {
        for (const auto &[row, field] : m_fields) {
            if (row->screens.form != FieldInForm::Edited)
                continue;
            const QString text = field->text().trimmed();
            details.*row->member = text.isEmpty() ? std::nullopt : std::optional(text);
        }
    }

    // The field of the value of this name, if the form has one.
    EditField *field(std::string_view valueName) const
    {
        for (const auto &[row, field] : m_fields) {
            if (valueName == row->name)
                return field;
        }
        return nullptr;
    }

private:
    QList<std::pair<const DetailsField<Details> *, EditField *>> m_fields;
};
