/*
 * Stacks a bar and a body in one column without gaps; the constructor adds the bar first, so the
 * body lands beneath it.
 */
#include "core/widgets/app_bar_page.h"

#include "core/widgets/page_app_bar.h"
#include "core/widgets/themed_background.h"

#include <QVBoxLayout>

AppBarPage::AppBarPage(QWidget *host, const QString &objectName) : OverlayPage(host)
{
    setObjectName(objectName);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_bar = new PageAppBar(static_cast<OverlayPage *>(this));
    m_column->addWidget(m_bar);
}

void AppBarPage::setBody(QWidget *body)
{
    m_column->addWidget(new ThemedBackground(body, this), 1);
}

void AppBarPage::retire(QWidget *part)
{
    part->hide();
    // Without a parent, only the deleteLater below frees the part.
    part->setParent(nullptr);
    part->deleteLater();
}
