#pragma once

#include <QString>

#include <functional>
#include <optional>

class ExpandableCard;
class QColor;
class QVBoxLayout;
class QWidget;

// An icon and a wrapped text on one line (a clean result, a failure).
QWidget *statusLine(const QString &icon, const QColor &colour, const QString &text, const QString &objectName,
                    QWidget *parent);

// The content of a section that shows a check against a server: the failure of the last check,
// then the check button while nothing was found (or nothing checked yet), the clean line when
// checked without findings, or the findings followed by the button to check again.
struct CheckSectionContent
{
    QString name; // prefix of the object names
    QString buttonText;
    QString buttonIcon;
    QString busyText;
    QString cleanText;
    bool checked = false;
    bool checking = false;
    int found = 0;
    std::optional<QString> error;
};
void fillCheckSection(ExpandableCard *card, const CheckSectionContent &content, std::function<void()> check,
                      const std::function<void(QVBoxLayout *)> &addFindings);
