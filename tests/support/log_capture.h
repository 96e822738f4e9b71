#pragma once

#include <QMutex>
#include <QString>
#include <QtGlobal>

// Collects the lines of our own log between construction and text(), one per line and shaped as
// on stderr, "[Tag] message"; other messages go on to the handler that was there before. Our
// categories are the ones named with a capital letter first (see platform/debug_log.h).
class LogCapture
{
public:
    LogCapture()
    {
        const QMutexLocker lock(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { restore(); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QString text()
    {
        restore();
        const QMutexLocker lock(&mutex());
        return m_text;
    }

private:
    static QMutex &mutex()
    {
        static QMutex instance;
        return instance;
    }
    static LogCapture *&current()
    {
        static LogCapture *instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler forward = nullptr;
        {
            const QMutexLocker lock(&mutex());
            LogCapture *capture = current();
            const char *category = context.category;
            if (capture && category && *category >= 'A' && *category <= 'Z') {
                capture->m_text += QStringLiteral("[%1] %2\n").arg(QLatin1String(category), message);
                return;
            }
            forward = capture ? capture->m_previous : nullptr;
        }
        if (forward)
            forward(type, context, message);
    }
    void restore()
    {
        const QMutexLocker lock(&mutex());
        if (current() != this)
            return;
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }

    QtMessageHandler m_previous = nullptr;
    QString m_text;
};
