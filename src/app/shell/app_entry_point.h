#pragma once

#include "foundation/state/state.h"
#include "shell/route.h"

#include <QWidget>

#include <vector>

class QStackedLayout;

// The first-screen router: maps the application's global state (onboarding, vault mode, server
// configuration, sign-in, lock, local vault) to the one root screen, and chooses again whenever
// an input it reached changes.
class AppEntryPoint : public QWidget
{
    Q_OBJECT
public:
    explicit AppEntryPoint(ProviderContainer &container, QWidget *parent = nullptr);

    Route route() const { return m_route; }
    QWidget *screen() const { return m_screen; }

Q_SIGNALS:
    void routeChanged(Route route);

private:
    void scheduleEvaluate();
    void evaluate();
    RouteInputs inputs();
    QWidget *buildScreen(Route route);
    template<typename P>
    auto watch(const P &provider);

    ProviderContainer &m_container;
    QStackedLayout *m_stack;
    QWidget *m_screen = nullptr;
    Route m_route = Route::Spinner;
    bool m_hasScreen = false;
    bool m_evaluateScheduled = false;
    std::vector<ProviderSubscription> m_watched;
};

// The local vault's gate: a spinner while it opens, else set-up or login by the stored salt.
// The form stays while the sign-in goes between idle, busy and failed, so that nothing typed
// into it is lost.
class LocalAuthGate : public QWidget
{
    Q_OBJECT
public:
    explicit LocalAuthGate(ProviderContainer &container, QWidget *parent = nullptr);
    QWidget *screen() const { return m_screen; }

private:
    void evaluate();
    void show(QWidget *screen);

    ProviderContainer &m_container;
    QStackedLayout *m_stack;
    QWidget *m_screen = nullptr;
    ProviderSubscription m_authSubscription;
    int m_generation = 0;
    bool m_shownDone = false;
};
