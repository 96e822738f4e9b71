/*
 * Lays out the top and bottom of a dialog and hands the parts back as plain pointers. Call heading
 * first: it creates the column that the dialog adds its rows to and that foot then closes. The
 * title and both buttons come without text, which is the caller's to set.
 */
#include "core/widgets/value_chooser.h"

#include "core/theme/app_theme.h"
#include "core/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ValueChooser {

Heading heading(QDialog *dialog, const QString &glyph, int titlePixelSize)
{
    // Passing the dialog makes this its main layout, and a widget takes only one, so heading is
    // called once per dialog.
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(14);
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    auto *glyphLabel = new QLabel(dialog);
    glyphLabel->setPixmap(SvgIcon::pixmap(glyph, AppTheme::scheme().primary, 24, dialog->devicePixelRatioF()));
    line->addWidget(glyphLabel);
    auto *title = new QLabel(dialog);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::titleFont(titlePixelSize));
    line->addWidget(title, 1);
    column->addLayout(line);
    return {column, line, glyphLabel, title};
}

Foot foot(QDialog *dialog, QVBoxLayout *column)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addStretch();
    auto *cancel = new QPushButton(dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setProperty(AppTheme::kVariantProperty, QStringLiteral("text"));
    // Buttons in a dialog are auto-default unless told otherwise, and Return in a field could then
    // press one of them.
    cancel->setAutoDefault(false);
    line->addWidget(cancel);
    auto *use = new QPushButton(dialog);
    use->setObjectName(QStringLiteral("use"));
    use->setIcon(SvgIcon::icon(QStringLiteral("check"), AppTheme::scheme().onPrimary, 18));
    use->setAutoDefault(false);
    line->addWidget(use);
    column->addLayout(line);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {line, cancel, use};
}

} // namespace ValueChooser
