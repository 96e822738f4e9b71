#include "host/main_window.h"

#include "platform/preferences/preferences_store.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <QStandardPaths>

namespace {
Q_LOGGING_CATEGORY(lcHost, "olvarin.Host", QtWarningMsg)
const QString kGeometryKey = QStringLiteral("main_window_geometry");
const QSize preferredSize(1200, 800);
// Until the window manager has framed the window: a title bar and thin borders.
const QMargins assumedFrame(8, 40, 8, 8);
} // namespace

QRect MainWindow::fittedGeometry(const QRect &inner, const QMargins &frame, const QRect &available)
{
    if (!available.isValid())
        return inner;
    const QRect room = available.marginsRemoved(frame);
    QRect fitted(inner.topLeft(), inner.size().boundedTo(room.size()));
    // Keep it where it was when it fits there; otherwise pull it back inside.
    if (fitted.right() > room.right())
        fitted.moveRight(room.right());
    if (fitted.bottom() > room.bottom())
        fitted.moveBottom(room.bottom());
    if (fitted.left() < room.left())
        fitted.moveLeft(room.left());
    if (fitted.top() < room.top())
        fitted.moveTop(room.top());
    return fitted;
}

void MainWindow::fitToScreen()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins frame = isVisible() && frameGeometry() != geometry()
                               ? QMargins(geometry().left() - frameGeometry().left(),
                                          geometry().top() - frameGeometry().top(),
                                          frameGeometry().right() - geometry().right(),
                                          frameGeometry().bottom() - geometry().bottom())
                               : assumedFrame;
    const QRect fitted = fittedGeometry(geometry(), frame, screen->availableGeometry());
    if (fitted != geometry())
        setGeometry(fitted);
}

QString MainWindow::defaultFrameFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Olvarin/window.ini");
}

MainWindow::MainWindow(Entry entry, std::shared_ptr<AutoFillSlot> autoFill, const QString &frameFile)
    : m_autoFillPlugin(std::make_unique<AutoFillPlugin>())
{
    setWindowTitle(QStringLiteral("Olvarin"));
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centred on the screen at the preferred size, or smaller where the screen is smaller.
        const QRect available = screen->availableGeometry();
        QRect first(QPoint(), preferredSize);
        first.moveCenter(available.center());
        setGeometry(fittedGeometry(first, assumedFrame, available));
    } else {
        resize(preferredSize);
    }
    try {
        m_frameStore = std::make_unique<PreferencesStore>(frameFile);
    } catch (const std::exception &e) {
        qCWarning(lcHost) << "window frame not kept:" << e.what();
    }

    // The library builds its views into this window; the frame it had stays.
    entry(this);
    if (m_frameStore) {
        if (const auto saved = m_frameStore->value(kGeometryKey))
            restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
    }
    // A frame kept from a larger screen must still fit this one.
    fitToScreen();
    m_autoFillPlugin->setup(autoFill);
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveFrame();
    QMainWindow::closeEvent(event);
}

void MainWindow::showInFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Once framed, the real frame replaces the assumed one.
    if (!m_fittedWithFrame) {
        m_fittedWithFrame = true;
        QTimer::singleShot(0, this, [this] { fitToScreen(); });
    }
}

void MainWindow::saveFrame()
{
    if (!m_frameStore)
        return;
    try {
        m_frameStore->setValue(kGeometryKey, QString::fromLatin1(saveGeometry().toBase64()));
    } catch (const std::exception &e) {
        qCWarning(lcHost) << "window frame not saved:" << e.what();
    }
}
