#include "core/widgets/form_dialog_parts.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/auth_page_frame.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Keeps a fixed-width dialog as tall as its wrapped texts need at that width. The layout's
// minimum size takes no height-for-width into account, and the first size is computed at the
// width of the texts' own size hints, which can be wider than the dialog: a text then had more
// lines than its box.
class HeightForWidth : public QObject
{
public:
    explicit HeightForWidth(QDialog *dialog) : QObject(dialog), m_dialog(dialog) { dialog->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // After the layout has done its own work on the same event.
        if (watched == m_dialog && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
            QTimer::singleShot(0, this, [this] { fit(); });
        return false;
    }

private:
    void fit()
    {
        const int needed = m_dialog->heightForWidth(m_dialog->width());
        if (needed <= 0)
            return;
        m_dialog->setMinimumHeight(needed);
        if (m_dialog->height() < needed)
            m_dialog->resize(m_dialog->width(), needed);
    }

    QDialog *m_dialog;
};

} // namespace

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
    new HeightForWidth(dialog);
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
    ColorRoles::setRole(label, ColorRoles::kErrorText);
    label->hide();
    return label;
}

void setFieldError(QLineEdit *field, QLabel *line, const QString &text)
{
    ::setFieldError(field, line, text);
}

} // namespace FormDialogParts
