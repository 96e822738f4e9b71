#include "core/widgets/small_dialog.h"

#include "core/theme/app_theme.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace SmallDialogs {

QDialog *frame(QWidget *parent, const QString &title, QVBoxLayout *&layout)
{
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    // As large as the content and no larger: a window that can be resized gets a resize handle
    // from the window manager, an empty strip under the buttons.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addStrut(320 - 24 - 24);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(AppTheme::titleFont(18));
    layout->addWidget(heading);
    return dialog;
}

QPushButton *button(QWidget *parent, const QString &text, const char *variant)
{
    auto *b = new QPushButton(text, parent);
    b->setProperty(AppTheme::kVariantProperty, QString::fromLatin1(variant));
    b->setAutoDefault(false);
    return b;
}

} // namespace SmallDialogs
