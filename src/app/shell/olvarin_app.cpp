/*
 * Builds the root widget and keeps theme and language in step with their providers. The listeners
 * ignore the value they are handed: applyTheme() and applyLocale() read the container again, so
 * one path serves the first application and later changes.
 */
#include "shell/olvarin_app.h"

#include "core/error_reporter.h"
#include "core/failure_text.h"
#include "core/widgets/localization_scope.h"
#include "core/preferences/locale_notifier.h"
#include "core/preferences/theme_notifier.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_transition.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/tooltip_names.h"
#include "features/tray/presentation/tray_controller.h"
#include "shell/app_entry_point.h"

#include <QApplication>
#include <QVBoxLayout>

OlvarinApp::OlvarinApp(ProviderContainer &container, QWidget *parent) : QWidget(parent), m_container(container)
{
    setWindowTitle(QStringLiteral("Olvarin"));
    // The system's language applies until the stored choice has been read.
    m_scope = new LocalizationScope(this);
    // Without a QApplication the cast gives null, m_themeTransition stays null and applyTheme()
    // changes nothing.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        m_themeTransition = new ThemeTransition(app, this);
        nameIconButtonsByTooltip(app);
    }
    // The scope and the transition must exist by now, because the callbacks use them.
    m_themeSubscription = container.listen(themeModeProvider, [this](const auto &) { applyTheme(); });
    m_localeSubscription = container.listen(localeProvider, [this](const auto &) { applyLocale(); });
    // Applied before the child views are built, so that they are constructed under the current
    // theme and language.
    applyTheme();
    applyLocale();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_entryPoint = new AppEntryPoint(container, this);
    m_trayController = new TrayController(container, m_entryPoint, this);
    layout->addWidget(m_trayController);

    // Failures nothing else handled are logged by the reporter and shown here, never dropped.
    connect(&ErrorReporter::instance(), &ErrorReporter::failureReported, this, [this](std::exception_ptr failure) {
        // Without localizations there is no text to show, so the snack bar is skipped.
        if (const auto l = m_scope->localizations())
            SnackBar::show(this, failureText(*l, failure), isFailure(failure));
    });
}

void OlvarinApp::applyTheme()
{
    const AsyncValue<ThemeMode> mode = m_container.read(themeModeProvider);
    const bool dark = mode.hasValue() ? AppTheme::resolvesToDark(mode.value()) : true;
    if (m_themeTransition)
        m_themeTransition->transitionTo(dark);
}

void OlvarinApp::applyLocale()
{
    const AsyncValue<std::optional<QString>> locale = m_container.read(localeProvider);
    // No value yet and a stored "no choice" both end as the empty string, which names no preferred
    // language.
    m_scope->setPreferredLocale(locale.hasValue() ? locale.value().value_or(QString()) : QString());
}
