/*
 * Builds the button in one of two states that the constructor fixes: ready with an icon, or
 * disabled with a spinner. It has no way to switch later, so a change of state takes a new button.
 */
#include "core/widgets/check_button.h"

#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/svg_icon.h"

#include <QHBoxLayout>

CheckButton::CheckButton(const QString &label, const QString &icon, bool busy, const QString &busyText, QWidget *parent)
    : QPushButton(parent)
{
    setProperty(AppTheme::kVariantProperty, QStringLiteral("tonal"));
    setAutoDefault(false);
    setEnabled(!busy);
    setAccessibleName(busy ? busyText : label);
    if (!busy) {
        setText(label);
        setIcon(SvgIcon::icon(icon, AppTheme::scheme().primary, 18));
        return;
    }
    setText(busyText);
    // The style paints the text itself; this layout holds just the spinner, 12 from the left edge,
    // and the stretch keeps it there.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 0, 0);
    row->addWidget(new BusyIndicator(16, this), 0, Qt::AlignVCenter);
    row->addStretch();
}
