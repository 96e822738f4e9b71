/*
 * Three small dialogs on one shared frame: a confirmation, a list of choices and a text question.
 * Each is built, opened without blocking and returned, so the answer arrives later through the
 * callback. The dialogs delete themselves on closing, so a caller that keeps the returned pointer
 * must guard it, for instance with QPointer.
 */
#include "core/widgets/vault_dialogs.h"

#include "core/theme/app_theme.h"
#include "core/widgets/svg_icon.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The layout goes back through the reference with the heading already in it; callers add their
// rows below.
QDialog *makeDialog(QWidget *parent, const QString &title, QVBoxLayout *&layout)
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
    // A strut sets the least width of the content: 320 less the two side margins of 24 leaves 272,
    // so the dialog is at least 320 wide even with short texts.
    layout->addStrut(320 - 24 - 24);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(AppTheme::titleFont(18));
    layout->addWidget(heading);
    return dialog;
}

// The variant is stored as a property under the theme's key. Auto-default is off so that Return in
// a text field cannot also click a button, which in askText would submit a second time.
QPushButton *button(QWidget *parent, const QString &text, const char *variant)
{
    auto *b = new QPushButton(text, parent);
    b->setProperty(AppTheme::kVariantProperty, QString::fromLatin1(variant));
    b->setAutoDefault(false);
    return b;
}

} // namespace

namespace VaultDialogs {

// The callback hangs on the accepted signal rather than on the button, so Escape, Cancel and the
// window's close button all pass it by. The destructive flag changes only the look of the
// confirming button, not what it does.
QDialog *confirm(QWidget *parent, const QString &title, const QString &text, const QString &cancelText,
                 const QString &confirmText, bool destructive, std::function<void()> onYes)
{
    QVBoxLayout *layout = nullptr;
    QDialog *dialog = makeDialog(parent, title, layout);
    auto *body = new QLabel(text, dialog);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    layout->addWidget(body);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *cancel = button(dialog, cancelText, "text");
    cancel->setObjectName(QStringLiteral("cancel"));
    // A destructive answer is filled with the error colour, its text in the colour made for it.
    QPushButton *ok = button(dialog, confirmText, destructive ? "danger" : "filled");
    ok->setObjectName(QStringLiteral("confirm"));
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::accepted, dialog, [onYes] { onYes(); });
    dialog->open();
    return dialog;
}

// The option's position is its identity: the third option gets the object name "choice2" and
// reports index 2. The options are read only while building, so the list need not outlive the
// call. An empty list leaves just the heading.
QDialog *choose(QWidget *parent, const QString &title, const QList<Choice> &options,
                std::function<void(int, QDialog *)> onChoice, bool closeOnChoice)
{
    QVBoxLayout *layout = nullptr;
    QDialog *dialog = makeDialog(parent, title, layout);
    const ColorScheme s = AppTheme::scheme(parent);
    for (int i = 0; i < options.size(); ++i) {
        QPushButton *b = button(dialog, options[i].label, "text");
        b->setObjectName(QStringLiteral("choice%1").arg(i));
        b->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px;"));
        if (!options[i].icon.isEmpty())
            b->setIcon(SvgIcon::icon(options[i].icon, s.onSurfaceVariant, 20));
        layout->addWidget(b);
        // With closeOnChoice the dialog is closed before the callback runs; its deletion waits for
        // the event loop, so the pointer is still valid during the call but must not be kept.
        // Without it the dialog stays open, and the callback closes it through that pointer when
        // done.
        QObject::connect(b, &QPushButton::clicked, dialog, [dialog, onChoice, i, closeOnChoice] {
            if (closeOnChoice)
                dialog->accept();
            onChoice(i, dialog);
        });
    }
    dialog->open();
    return dialog;
}

QDialog *askText(QWidget *parent, const QString &title, const QString &label, const QString &initial,
                 const QString &cancelText, const QString &okText, std::function<void(QString)> onOk)
{
    QVBoxLayout *layout = nullptr;
    QDialog *dialog = makeDialog(parent, title, layout);
    auto *caption = new QLabel(label, dialog);
    caption->setProperty(AppTheme::kRoleProperty, QStringLiteral("muted"));
    layout->addWidget(caption);
    auto *field = new QLineEdit(initial, dialog);
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *cancel = button(dialog, cancelText, "text");
    cancel->setObjectName(QStringLiteral("cancel"));
    QPushButton *ok = button(dialog, okText, "filled");
    ok->setObjectName(QStringLiteral("confirm"));
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    // Both ways of submitting come through here. Blank text returns early and leaves the dialog
    // open, with the field as the user left it.
    const auto submit = [dialog, field, onOk] {
        const QString value = field->text().trimmed();
        if (value.isEmpty())
            return;
        dialog->accept();
        onOk(value);
    };
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, submit);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);
    dialog->open();
    // Typing can start at once, without a click into the field.
    field->setFocus();
    return dialog;
}

} // namespace VaultDialogs
