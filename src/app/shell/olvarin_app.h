#pragma once

#include "foundation/state/state.h"

#include <QWidget>

class AppEntryPoint;
class LocalizationScope;
class ThemeTransition;
class TrayController;

// The root view: applies the theme mode (dark while it loads, changes animated) and the chosen
// language to the whole application and shows the first-screen router inside the tray
// controller.
class OlvarinApp : public QWidget
{
    Q_OBJECT
public:
    explicit OlvarinApp(ProviderContainer &container, QWidget *parent = nullptr);

    AppEntryPoint *entryPoint() const { return m_entryPoint; }
    LocalizationScope *localizationScope() const { return m_scope; }
    TrayController *trayController() const { return m_trayController; }
    ThemeTransition *themeTransition() const { return m_themeTransition; }

private:
    void applyTheme();
    void applyLocale();

    ProviderContainer &m_container;
    LocalizationScope *m_scope;
    AppEntryPoint *m_entryPoint;
    TrayController *m_trayController;
    ThemeTransition *m_themeTransition = nullptr;
    ProviderSubscription m_themeSubscription;
    ProviderSubscription m_localeSubscription;
};
