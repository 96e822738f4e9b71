#pragma once

#include <QWidget>

// Shown after this device was wiped remotely; its only action ends the process.
class DeviceWipedPage : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceWipedPage(QWidget *parent = nullptr);
};
