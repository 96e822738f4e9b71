/*
 * Ties a render callback to a localisation scope through a helper object that the widget owns, so
 * the binding ends with the widget. tryBind() looks for the scope at once and, while there is
 * none, again whenever the widget is reparented, polished or shown. Once it is found, the callback
 * runs, and runs again on a change of language or theme.
 */
#include "core/widgets/localized.h"

#include "core/widgets/localization_scope.h"
#include "core/widgets/theme_binding.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class LocalizationBinding : public QObject
{
public:
    LocalizationBinding(QWidget *widget, const QWidget *source, std::function<void(const AppLocalizations &)> render)
        : QObject(widget), m_widget(widget), m_source(source), m_render(std::move(render))
    {
        widget->installEventFilter(this);
        // Renders tint icons and set colours too: a switch between light and dark renders again.
        bindTheme(widget, [this](const ColorScheme &) { this->render(); });
        tryBind();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && !m_scope
            && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show
                || event->type() == QEvent::Polish))
            tryBind();
        // Only observes: the widget still has to handle the event itself.
        return false;
    }

private:
    void tryBind()
    {
        // A source that is null or already destroyed falls back to the widget's own parent chain.
        LocalizationScope *scope = LocalizationScope::find(m_source ? m_source.data() : m_widget);
        if (!scope)
            return;
        m_scope = scope;
        connect(scope, &LocalizationScope::localizationsChanged, this, [this] { render(); });
        render();
    }
    void render()
    {
        // A theme change can arrive before a scope is found or after it is gone, when there is no
        // catalogue to pass.
        if (m_scope)
            m_render(*m_scope->localizations());
    }

    QWidget *m_widget;
    QPointer<const QWidget> m_source;
    QPointer<LocalizationScope> m_scope;
    std::function<void(const AppLocalizations &)> m_render;
};

} // namespace

void bindLocalizations(QWidget *widget, std::function<void(const AppLocalizations &)> render)
{
    new LocalizationBinding(widget, widget, std::move(render));
}

void bindLocalizations(QWidget *widget, const QWidget *source, std::function<void(const AppLocalizations &)> render)
{
    new LocalizationBinding(widget, source, std::move(render));
}
