#include "core/widgets/form_dialog_parts.h"

#include "core/theme/app_theme.h"
#include "core/widgets/auth_page_frame.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace FormDialogParts {

QVBoxLayout *frame(QDialog *dialog, const QString &title, int width)
{
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(width);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    // Grows when error lines appear, never below what its wrapped texts need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // The layout's minimum size wins over the fixed width: a strut of the inner width keeps the
    // dialog as wide as asked.
    layout->addSpacerItem(new QSpacerItem(width - 2 * 24, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(AppTheme::titleFont(18));
    layout->addWidget(heading);
    return layout;
}

QLabel *fieldLabel(QWidget *parent, const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

QLabel *errorLine(QWidget *parent, const char *objectName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setProperty(AppTheme::kRoleProperty, QStringLiteral("error-text"));
    label->hide();
    return label;
}

void setFieldError(QLineEdit *field, QLabel *line, const QString &text)
{
    ::setFieldError(field, line, text);
}

} // namespace FormDialogParts
