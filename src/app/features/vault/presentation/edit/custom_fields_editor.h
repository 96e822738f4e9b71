#pragma once

#include "features/vault/domain/custom_field.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The custom fields section of the item editor: add, name, fill, retype and remove fields. It
// keeps a working copy with the typed names and values and reports the whole list after every
// change; the editor hands each reported list back, and only a list of another length (a field
// added or removed) rebuilds the rows, so typing never loses the cursor.
class CustomFieldsEditor : public QWidget
{
    Q_OBJECT
public:
    explicit CustomFieldsEditor(QWidget *parent = nullptr);

    void setFields(const QList<CustomField> &fields);
    void setLocalizations(const AppLocalizations &l10n);

    void addField();
    void removeField(int index);
    void changeType(int index, CustomFieldType type);

    // The rows as shown, for the page and tests: the row widgets in order.
    QList<QWidget *> rows() const;

Q_SIGNALS:
    void fieldsChanged(QList<CustomField> fields);

private:
    void syncFromGiven();
    void rebuildRows();
    QWidget *makeRow(int index);
    void notify();

    const AppLocalizations *m_l10n = nullptr;
    QList<CustomField> m_given;
    QList<CustomField> m_fields;
    QStringList m_names;
    QStringList m_values;
    QList<bool> m_obscured;
    QLabel *m_title;
    QPushButton *m_add;
    QWidget *m_divider;
    QVBoxLayout *m_rowsLayout;
    QList<QPointer<QWidget>> m_rows;
};
