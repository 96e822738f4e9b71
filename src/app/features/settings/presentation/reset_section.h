#pragma once

#include "foundation/state/provider_container.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The foot of the settings page: a divider in the error colour and the reset of the
// application, after a confirmation that says what goes (the local vault too, in local vault
// mode) and what stays (the server vault's cache, in server mode).
class ResetSection : public QWidget
{
    Q_OBJECT
public:
    // `closePage` closes the settings page after the reset (which may have taken this section
    // away by then).
    ResetSection(ProviderContainer &container, bool standalone, std::function<void()> closePage,
                 QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    void confirmReset();

private:
    void paint();

    ProviderContainer &m_container;
    bool m_localMode;
    std::function<void()> m_closePage;
    QLabel *m_icon;
    QLabel *m_title;
    QPushButton *m_button;
};
