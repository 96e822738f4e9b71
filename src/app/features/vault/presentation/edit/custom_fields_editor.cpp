/*
 * Edits a list of custom fields as rows of name, type and value, and reports the whole list
 * through fieldsChanged after each edit. The state lies in four lists of equal length, m_fields,
 * m_names, m_values and m_obscured, where one index means one field. Typing updates a list in
 * place, while adding, removing or retyping a field changes the lists, rebuilds the rows and then
 * notifies. Rows appear only after setLocalizations() has been called.
 */
#include "features/vault/presentation/edit/custom_fields_editor.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/divider.h"
#include "core/widgets/svg_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Only the empty text becomes absent. A value of blanks is kept; notify() trims names before they
// come here.
std::optional<QString> orAbsent(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// The type menu offers text, hidden and boolean; a linked field shows as text.
int menuIndex(CustomFieldType type)
{
    switch (type) {
    case CustomFieldType::Hidden: return 1;
    case CustomFieldType::Boolean: return 2;
    case CustomFieldType::Text:
    case CustomFieldType::Linked: break;
    }
    return 0;
}

// The order must match both the numbers in menuIndex() and the items that makeRow() puts in the
// menu: choice 1 is Hidden in all three.
constexpr CustomFieldType kMenuTypes[] = {CustomFieldType::Text, CustomFieldType::Hidden, CustomFieldType::Boolean};

} // namespace

CustomFieldsEditor::CustomFieldsEditor(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("customFields"));
    const ColorScheme s = AppTheme::scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("customFieldsTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    ColorRoles::setRole(m_title, ColorRoles::kAccent);
    header->addWidget(m_title, 1);
    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("addField"));
    m_add->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    m_add->setIcon(SvgIcon::icon(QStringLiteral("plus"), s.primary, 16));
    m_add->setAutoDefault(false);
    header->addWidget(m_add);
    column->addLayout(header);
    m_divider = newDivider(Qt::Horizontal, this);
    column->addWidget(m_divider);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(10);
    column->addLayout(m_rowsLayout);
    connect(m_add, &QPushButton::clicked, this, &CustomFieldsEditor::addField);
    syncFromGiven();
}

void CustomFieldsEditor::setLocalizations(const AppLocalizations &l10n)
{
    // Only the address is kept, and makeRow() reads it at each rebuild, so the catalogue must live
    // until it is replaced or the editor is gone.
    m_l10n = &l10n;
    m_title->setText(l10n.customFieldsSection());
    m_add->setText(l10n.customFieldAdd());
    rebuildRows();
}

// The edited state is replaced only when the number of fields differs from the last list given;
// otherwise the rows, their texts and the cursor stay. After an added field, a list of 3 handed
// back over a given 2 starts the rows afresh.
void CustomFieldsEditor::setFields(const QList<CustomField> &fields)
{
    const bool lengthChanged = fields.size() != m_given.size();
    m_given = fields;
    if (lengthChanged)
        syncFromGiven();
}

// Drops all edits and fills the four lists from the given one. Hidden fields start masked again,
// even if the eye had shown them.
void CustomFieldsEditor::syncFromGiven()
{
    m_fields = m_given;
    m_names.clear();
    m_values.clear();
    m_obscured.clear();
    for (const CustomField &f : std::as_const(m_fields)) {
        m_names.append(f.name.value_or(QString()));
        m_values.append(f.value.value_or(QString()));
        m_obscured.append(f.type == CustomFieldType::Hidden);
    }
    rebuildRows();
}

void CustomFieldsEditor::notify()
{
    QList<CustomField> out;
    for (int i = 0; i < m_fields.size(); ++i) {
        const CustomField &f = m_fields[i];
        // A boolean's value is kept in m_fields, where its switch writes it; the other types take
        // theirs from the text in m_values. The name is trimmed only in the result, so " Pin " is
        // sent as "Pin" while the typed text stays as it is.
        const std::optional<QString> value = f.type == CustomFieldType::Boolean ? f.value : orAbsent(m_values[i]);
        out.append(f.copyWith({.value = value, .name = orAbsent(m_names[i].trimmed())}));
    }
    Q_EMIT fieldsChanged(out);
}

void CustomFieldsEditor::addField()
{
    m_fields.append(CustomField{});
    m_names.append(QString());
    m_values.append(QString());
    m_obscured.append(false);
    rebuildRows();
    notify();
}

void CustomFieldsEditor::removeField(int index)
{
    // The removal arrives queued, so the list may have become shorter since the click.
    if (index < 0 || index >= m_fields.size())
        return;
    m_fields.removeAt(index);
    m_names.removeAt(index);
    m_values.removeAt(index);
    m_obscured.removeAt(index);
    rebuildRows();
    notify();
}

void CustomFieldsEditor::changeType(int index, CustomFieldType type)
{
    if (index < 0 || index >= m_fields.size())
        return;
    // The old value never carries over to the new type: a boolean starts as "false", the others as
    // absent.
    const std::optional<QString> value = type == CustomFieldType::Boolean ? std::optional(QStringLiteral("false"))
                                                                          : std::nullopt;
    m_fields[index] = m_fields[index].copyWith({.value = value, .type = type});
    m_values[index].clear();
    m_obscured[index] = type == CustomFieldType::Hidden;
    rebuildRows();
    notify();
}

QList<QWidget *> CustomFieldsEditor::rows() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &row : m_rows)
        out.append(row.data());
    return out;
}

// Deletes the old rows at once, so it must not run inside a signal of one of their own widgets. It
// has to follow each change of the lists' length, because the handlers of a row keep the index
// they were built with.
void CustomFieldsEditor::rebuildRows()
{
    for (const QPointer<QWidget> &row : std::as_const(m_rows))
        delete row.data();
    m_rows.clear();
    m_divider->setVisible(!m_fields.isEmpty());
    if (!m_l10n)
        return;
    for (int i = 0; i < m_fields.size(); ++i) {
        QWidget *row = makeRow(i);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

// The widgets get their values before their signals are connected, so building a row sends no
// notification.
QWidget *CustomFieldsEditor::makeRow(int index)
{
    const AppLocalizations &l = *m_l10n;
    const ColorScheme s = AppTheme::scheme();
    const CustomField &field = m_fields[index];
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("fieldRow"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *first = new QHBoxLayout;
    auto *name = new QLineEdit(m_names[index], row);
    name->setObjectName(QStringLiteral("fieldName"));
    name->setPlaceholderText(l.customFieldName());
    name->setToolTip(l.customFieldName());
    name->setAccessibleName(l.customFieldName());
    first->addWidget(name, 1);
    auto *type = new QComboBox(row);
    type->setObjectName(QStringLiteral("fieldType"));
    type->addItems({l.customFieldTypeText(), l.customFieldTypeHidden(), l.customFieldTypeBoolean()});
    type->setCurrentIndex(menuIndex(field.type));
    first->addWidget(type);
    auto *remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("removeField"));
    remove->setAutoRaise(true);
    remove->setIcon(SvgIcon::icon(QStringLiteral("close"), s.error, 16));
    remove->setToolTip(l.customFieldRemove());
    remove->setAccessibleName(l.customFieldRemove());
    first->addWidget(remove);
    column->addLayout(first);

    connect(name, &QLineEdit::textChanged, this, [this, index](const QString &text) {
        m_names[index] = text;
        notify();
    });
    // Every choice retypes the field, also the type it already has: that clears the value.
    connect(type, &QComboBox::activated, this, [this, index](int choice) {
        // Queued, because changeType() rebuilds the rows and would delete this menu while it is
        // still sending its signal.
        QMetaObject::invokeMethod(
            this, [this, index, choice] { changeType(index, kMenuTypes[choice]); }, Qt::QueuedConnection);
    });
    connect(remove, &QToolButton::clicked, this, [this, index] {
        // Queued for the same reason: the button is part of the row that goes.
        QMetaObject::invokeMethod(
            this, [this, index] { removeField(index); }, Qt::QueuedConnection);
    });

    if (field.type == CustomFieldType::Boolean) {
        auto *toggle = new QCheckBox(l.customFieldValue(), row);
        toggle->setObjectName(QStringLiteral("fieldSwitch"));
        // Only the exact text "true" turns the switch on; an absent or other value shows as off.
        toggle->setChecked(field.value == QStringLiteral("true"));
        column->addWidget(toggle);
        connect(toggle, &QCheckBox::toggled, this, [this, index](bool on) {
            m_fields[index] = m_fields[index].copyWith(
                {.value = on ? QStringLiteral("true") : QStringLiteral("false")});
            notify();
        });
        return row;
    }
    auto *second = new QHBoxLayout;
    auto *value = new QLineEdit(m_values[index], row);
    value->setObjectName(QStringLiteral("fieldValue"));
    value->setPlaceholderText(l.customFieldValue());
    value->setToolTip(l.customFieldValue());
    value->setAccessibleName(l.customFieldValue());
    value->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    value->setEchoMode(m_obscured[index] ? QLineEdit::Password : QLineEdit::Normal);
    second->addWidget(value, 1);
    if (field.type == CustomFieldType::Hidden) {
        auto *eye = new QToolButton(row);
        eye->setObjectName(QStringLiteral("fieldEye"));
        eye->setAutoRaise(true);
        // Reads the state from the field's echo mode, so the mode has to be set before this is
        // called. The texts and colours are copied in, as the function outlives this call.
        const auto paintEye = [eye, value, s, show = l.vaultShowValue(), hide = l.vaultHideValue()] {
            const bool masked = value->echoMode() == QLineEdit::Password;
            eye->setIcon(
                SvgIcon::icon(masked ? QStringLiteral("eye") : QStringLiteral("eye-off"), s.onSurfaceVariant, 18));
            eye->setToolTip(masked ? show : hide);
            eye->setAccessibleName(eye->toolTip());
        };
        paintEye();
        second->addWidget(eye);
        connect(eye, &QToolButton::clicked, this, [this, index, value, paintEye] {
            // Masking is a matter of display and sends no notification. It is kept in m_obscured
            // so that a rebuild, such as after adding a field, leaves a shown value shown.
            m_obscured[index] = !m_obscured[index];
            value->setEchoMode(m_obscured[index] ? QLineEdit::Password : QLineEdit::Normal);
            paintEye();
        });
    }
    column->addLayout(second);
    connect(value, &QLineEdit::textChanged, this, [this, index](const QString &text) {
        m_values[index] = text;
        notify();
    });
    return row;
}
