#pragma once

#include <QWidget>

#include <exception>

class ProviderContainer;
class QLabel;
class QPushButton;

// Above the item list: why the last sync failed, with a retry, while the vault loaded before
// stays shown below. Hidden while there is no failure.
class SyncFailureBanner : public QWidget
{
    Q_OBJECT
public:
    // The retry syncs the vault in use, which `container` gives.
    SyncFailureBanner(ProviderContainer &container, QWidget *parent = nullptr);

    void render(const std::exception_ptr &failure);

private:
    void renderTexts();

    std::exception_ptr m_failure;
    QLabel *m_icon;
    QLabel *m_text;
    QPushButton *m_retry;
};
