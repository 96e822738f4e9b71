/*
 * Assembles a sign-in page from a bar and a form and makes the small widgets that go with it.
 * buildAuthPageFrame puts the bar above the scrolling form, both on the background that fills the
 * page. The helpers return widgets without a parent, which the caller has to place.
 */
#include "core/widgets/auth_page_frame.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_roles.h"
#include "core/widgets/busy_bar.h"
#include "core/widgets/centered_scroll_layout.h"
#include "core/widgets/themed_background.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

void buildAuthPageFrame(QWidget *page, QWidget *bar, QWidget *form, int maxWidth)
{
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(bar);
    bodyLayout->addWidget(new CenteredScrollLayout(form, nullptr, maxWidth), 1);

    // The page must not have a layout yet, as Qt refuses a second one.
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(new ThemedBackground(body));
}

QWidget *appBar()
{
    auto *bar = new QWidget;
    ColorRoles::setRole(bar, ColorRoles::kAppBar);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 8, 8, 0);
    return bar;
}

QLabel *formErrorLabel()
{
    auto *label = new QLabel;
    ColorRoles::setRole(label, ColorRoles::kErrorText);
    label->setWordWrap(true);
    label->hide();
    return label;
}

void setFieldError(QLineEdit *field, QLabel *label, const QString &message)
{
    label->setText(message);
    label->setVisible(!message.isEmpty());
    field->setProperty(AppTheme::kErrorProperty, !message.isEmpty());
    // Rules that select by a property are not matched again when it changes, so the frame needs
    // this to follow.
    AppTheme::repolish(field);
}

QProgressBar *smallProgress()
{
    auto *bar = new BusyBar;
    bar->hide();
    return bar;
}
