#include "core/widgets/centered_text.h"

#include <QBoxLayout>
#include <QLabel>

void addCenteredText(QBoxLayout *column, QLabel *label, int maxWidth)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (maxWidth >= QWIDGETSIZE_MAX) {
        column->addWidget(label);
        return;
    }
    // A row asks the label for its height at the width the row gives it, within the limit.
    label->setMaximumWidth(maxWidth);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(label, 1);
    row->addStretch();
    column->addLayout(row);
}
