#include "host/main_window.h"

#include "platform/debug_log.h"
#include "platform/preferences/preferences_store.h"

#include <QCloseEvent>
#include <QStandardPaths>

namespace {
const QString geometryKey = QStringLiteral("main_window_geometry");
}

QString MainWindow::defaultFrameFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Olvarin/window.ini");
}

MainWindow::MainWindow(Entry entry, std::shared_ptr<MethodChannelRegistry> registry, const QString &frameFile)
    : m_autoFillPlugin(std::make_unique<AutoFillPlugin>())
{
    setWindowTitle(QStringLiteral("Olvarin"));
    resize(1200, 800);
    try {
        m_frameStore = std::make_unique<PreferencesStore>(frameFile);
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("[Host] window frame not kept: %1").arg(QString::fromUtf8(e.what())));
    }

    // The library builds its views into this window; the frame it had stays.
    entry(this);
    if (m_frameStore) {
        if (const auto saved = m_frameStore->value(geometryKey))
            restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
    }
    m_autoFillPlugin->setup(registry);
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveFrame();
    QMainWindow::closeEvent(event);
}

void MainWindow::saveFrame()
{
    if (!m_frameStore)
        return;
    try {
        m_frameStore->setValue(geometryKey, QString::fromLatin1(saveGeometry().toBase64()));
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("[Host] window frame not saved: %1").arg(QString::fromUtf8(e.what())));
    }
}
