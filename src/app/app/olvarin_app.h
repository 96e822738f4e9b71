#pragma once

#include "platform/state/state.h"

#include <QWidget>

class AppEntryPoint;
class LocalizationScope;

// The root view: applies the theme mode (dark while it loads) and the chosen language to the
// whole application and shows the first-screen router.
class OlvarinApp : public QWidget
{
    Q_OBJECT
public:
    explicit OlvarinApp(ProviderContainer &container, QWidget *parent = nullptr);

    AppEntryPoint *entryPoint() const { return m_entryPoint; }
    LocalizationScope *localizationScope() const { return m_scope; }

private:
    void applyTheme();
    void applyLocale();

    ProviderContainer &m_container;
    LocalizationScope *m_scope;
    AppEntryPoint *m_entryPoint;
    ProviderSubscription m_themeSubscription;
    ProviderSubscription m_localeSubscription;
};
