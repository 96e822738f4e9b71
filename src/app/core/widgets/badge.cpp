#include "core/widgets/badge.h"

#include "core/theme/tone_colors.h"

Badge::Badge(const QString &text, const QColor &color, bool dark, QWidget *parent) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("badge"));
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    setFont(f);
    const QColor tint = toneTint(color, dark);
    setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 6px; padding: 2px 6px; }")
            .arg(color.name())
            .arg(tint.red())
            .arg(tint.green())
            .arg(tint.blue())
            .arg(tint.alpha()));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}
