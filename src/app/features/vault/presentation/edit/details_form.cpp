/*
 * Makes the single-line input for one row of a details table, turning the row's input type into
 * the matching kind of EditField.
 */
#include "features/vault/presentation/edit/details_form.h"

namespace {

EditField::Kind kindFor(FieldInput input)
{
    switch (input) {
    case FieldInput::Text: break;
    case FieldInput::Email: return EditField::Kind::Email;
    case FieldInput::Phone: return EditField::Kind::Phone;
    case FieldInput::Number: return EditField::Kind::Number;
    }
    return EditField::Kind::Text;
}

} // namespace

EditField *makeDetailsField(const FieldScreens &screens, const char *valueName, const std::optional<QString> &value,
                            QWidget *parent)
{
    auto *field = new EditField(QString(), false, 1, kindFor(screens.input), parent);
    // The object name may differ from valueName when formKey is set; DetailsForm::field still
    // searches by the row's name.
    field->setObjectName(QString::fromLatin1(screens.formKey ? screens.formKey : valueName));
    field->setText(value.value_or(QString()));
    return field;
}
