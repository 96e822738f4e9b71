#pragma once
#include <QWidget>
class ProviderContainer;
class StandaloneVaultPage : public QWidget
{
    Q_OBJECT
public:
    explicit StandaloneVaultPage(ProviderContainer &container, QWidget *parent = nullptr);
};
