#include "core/widgets/theme_binding.h"

#include "core/theme/app_theme.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

bool themeIsDark()
{
    // Without a widget: the application's palette.
    return AppTheme::isDark(nullptr);
}

bool isThemeChange(const QEvent *event)
{
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
}

namespace {

class ThemeSwitchWatch : public QObject
{
public:
    ThemeSwitchWatch(QWidget *widget, std::function<void()> switched)
        : QObject(widget), m_widget(widget), m_switched(std::move(switched)), m_dark(themeIsDark())
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && isThemeChange(event) && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                const bool dark = themeIsDark();
                if (dark == m_dark)
                    return;
                m_dark = dark;
                m_switched();
            });
        }
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_switched;
    bool m_dark;
    bool m_pending = false;
};

} // namespace

void onThemeSwitch(QWidget *widget, std::function<void()> switched)
{
    new ThemeSwitchWatch(widget, std::move(switched));
}

void bindTheme(QWidget *widget, std::function<void(const ColorScheme &)> apply)
{
    apply(AppTheme::schemeFor(themeIsDark()));
    onThemeSwitch(widget, [apply] { apply(AppTheme::schemeFor(themeIsDark())); });
}
