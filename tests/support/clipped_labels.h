#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

// The word-wrapped labels shown below `root` that are lower than their text needs at their
// width, so that lines are cut off: "<objectName> "<text>": <height> of <needed> px".
inline QStringList clippedLabels(QWidget *root)
{
    QStringList found;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root) || !label->wordWrap() || label->text().isEmpty())
            continue;
        const int needed = label->heightForWidth(label->width());
        if (label->height() < needed)
            found << QStringLiteral("%1 \"%2\": %3 of %4 px")
                         .arg(label->objectName(), label->text())
                         .arg(label->height())
                         .arg(needed);
    }
    return found;
}
