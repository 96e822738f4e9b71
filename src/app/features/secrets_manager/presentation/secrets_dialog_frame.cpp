/*
 * Assembles the common body of the form dialogs and adjusts it later. build creates the widgets
 * and returns a struct of plain pointers, so copies of it drive the same widgets. The caller then
 * sets the button texts, connects the confirm button and fills the column before fitHeight
 * measures it.
 */
#include "features/secrets_manager/presentation/secrets_dialog_frame.h"

#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SecretsDialogFrame SecretsDialogFrame::build(QDialog *dialog, QVBoxLayout *outer, const char *confirmName)
{
    SecretsDialogFrame frame;
    frame.m_content = new QWidget;
    frame.m_content->setFixedWidth(480);
    frame.column = new QVBoxLayout(frame.m_content);
    frame.column->setContentsMargins(0, 0, 0, 0);
    frame.m_scroll = new QScrollArea;
    frame.m_scroll->setWidget(frame.m_content);
    frame.m_scroll->setWidgetResizable(true);
    frame.m_scroll->setFrameShape(QFrame::NoFrame);
    // This is 20 pixels more than the column, which leaves space beside it for a vertical scroll
    // bar.
    frame.m_scroll->setMinimumWidth(500);
    outer->addWidget(frame.m_scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    frame.cancel = new QPushButton;
    frame.cancel->setObjectName(QStringLiteral("cancelButton"));
    frame.cancel->setProperty(AppTheme::kVariantProperty, "text");
    // Otherwise Enter would press Cancel while it has the focus, instead of the default confirm
    // button.
    frame.cancel->setAutoDefault(false);
    frame.m_busy = new BusyIndicator(16);
    frame.m_busy->hide();
    frame.confirm = new QPushButton;
    frame.confirm->setObjectName(QString::fromLatin1(confirmName));
    frame.confirm->setDefault(true);
    buttons->addWidget(frame.cancel);
    buttons->addWidget(frame.m_busy);
    buttons->addWidget(frame.confirm);
    outer->addLayout(buttons);
    QObject::connect(frame.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return frame;
}

void SecretsDialogFrame::fitHeight(int maxHeight)
{
    // A hint of 300 with a limit of 400 gives 304; a hint of 700 gives 400, and the column
    // scrolls.
    m_scroll->setMinimumHeight(qMin(m_content->sizeHint().height() + 4, maxHeight));
}

void SecretsDialogFrame::setBusy(bool busy, bool confirmEnabled)
{
    // While busy, confirmEnabled has no effect; the call that ends the busy state decides whether
    // the button can be pressed.
    confirm->setEnabled(confirmEnabled && !busy);
    confirm->setVisible(!busy);
    m_busy->setVisible(busy);
}
