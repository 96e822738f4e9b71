#pragma once

#include "platform/debug_log.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <cstring>

// Collects the lines of our own log between construction and text(), one per line and shaped as
// on stderr, "[Tag] message"; other messages go on to the handler that was there before. Our
// categories are the ones named "olvarin.…" (see platform/debug_log.h); while it collects, their
// info and debug lines are on as well.
class LogCapture
{
public:
    LogCapture()
    {
        const QMutexLocker lock(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        QLoggingCategory::setFilterRules(QStringLiteral("olvarin.*.debug=true\nolvarin.*.info=true"));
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
            constexpr size_t kPrefixLength = sizeof(kLogCategoryPrefix) - 1;
            if (capture && category && std::strncmp(category, kLogCategoryPrefix, kPrefixLength) == 0) {
                capture->m_text += QStringLiteral("[%1] %2\n").arg(QLatin1String(category + kPrefixLength), message);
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
        QLoggingCategory::setFilterRules(QString());
        current() = nullptr;
    }

    QtMessageHandler m_previous = nullptr;
    QString m_text;
};
