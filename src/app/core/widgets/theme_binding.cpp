#include "core/widgets/theme_binding.h"

#include "core/theme/app_theme.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Follows the widget's palette and style changes, which every switch brings to every widget, and
// runs the binding a turn later if the brightness changed meanwhile.
class ThemeSwitchWatch : public QObject
{
public:
    ThemeSwitchWatch(QWidget *widget, std::function<void(const ColorScheme &)> apply)
        : QObject(widget), m_widget(widget), m_apply(std::move(apply)), m_dark(AppTheme::isDark())
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool themeChange = event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
        if (watched == m_widget && themeChange && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                if (AppTheme::isDark() == m_dark)
                    return;
                m_dark = AppTheme::isDark();
                m_apply(AppTheme::scheme());
            });
        }
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void(const ColorScheme &)> m_apply;
    bool m_dark;
    bool m_pending = false;
};

} // namespace

void bindTheme(QWidget *widget, std::function<void(const ColorScheme &)> apply)
{
    apply(AppTheme::scheme());
    new ThemeSwitchWatch(widget, std::move(apply));
}
