#pragma once

#include <QObject>

#include <memory>

// Lets a caller abandon a request it started; the request then fails with the cancel kind.
// Shared between the caller and the request, so it outlives whichever side lets go first.
class HttpCancelToken : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<HttpCancelToken> create() { return std::make_shared<HttpCancelToken>(); }

    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelled();
    }
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};
