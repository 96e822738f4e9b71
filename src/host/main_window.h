#pragma once

#include "host/auto_fill_plugin.h"
#include "platform/autofill/auto_fill.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class PreferencesStore;

// The one main window: starts the library inside itself, keeps its frame between runs,
// sets up the auto-fill plug-in and registers the platform plug-ins.
class MainWindow : public QMainWindow
{
public:
    using Entry = std::function<void(QMainWindow *)>;

    // $XDG_CONFIG_HOME/Olvarin/window.ini: the frame is the toolkit's, not a setting.
    static QString defaultFrameFile();

    explicit MainWindow(Entry entry, std::shared_ptr<AutoFillSlot> autoFill = AutoFillSlot::instance(),
                        const QString &frameFile = defaultFrameFile());
    ~MainWindow() override;

    AutoFillPlugin &autoFillPlugin() { return *m_autoFillPlugin; }
    // Shows the window in front, also from the tray or minimised: another start of the profile
    // handed over to this one.
    void showInFront();

    // The window's inner geometry moved and shrunk so that, with its frame, it lies inside the
    // screen's available area (taskbars and panels excluded).
    static QRect fittedGeometry(const QRect &inner, const QMargins &frame, const QRect &available);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void saveFrame();
    void fitToScreen();

    bool m_fittedWithFrame = false;

    std::unique_ptr<AutoFillPlugin> m_autoFillPlugin;
    std::unique_ptr<PreferencesStore> m_frameStore;
};
