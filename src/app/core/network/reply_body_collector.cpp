#include "core/network/reply_body_collector.h"

#include <QNetworkReply>

#include <algorithm>

namespace {

// The announced length is only a hint from the server: it reserves up to a bound.
constexpr qint64 kMaxReserve = 64 << 20;
// A few milliseconds of copying, page faults included.
constexpr qint64 kSliceBytes = 1 << 20;

} // namespace

ReplyBodyCollector::ReplyBodyCollector(QNetworkReply *reply, qint64 maxBytes, std::function<void()> overflow)
    : m_reply(reply), m_maxBytes(maxBytes), m_overflow(std::move(overflow))
{
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    QObject::connect(&m_nextSlice, &QTimer::timeout, reply, [this] { readOn(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { reserve(); });
    // The network thread posts a readyRead per chunk, and one turn of the loop delivers all it
    // queued: with a slice already due, the next turn takes what they announced.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] {
        if (!m_nextSlice.isActive())
            readOn();
    });
}

bool ReplyBodyCollector::readSlice()
{
    const qint64 available = m_reply->isOpen() ? m_reply->bytesAvailable() : 0;
    if (available <= 0 || m_overflowed || tooLarge(m_body.size() + available))
        return false;
    const qint64 slice = std::min(available, kSliceBytes);
    const qsizetype at = m_body.size();
    m_body.resize(at + qsizetype(slice));
    const qint64 read = m_reply->read(m_body.data() + at, slice);
    m_body.resize(at + qsizetype(std::max<qint64>(read, 0)));
    return read > 0 && available > slice;
}

QByteArray ReplyBodyCollector::take()
{
    if (!m_reply->isOpen())
        return {};
    return std::move(m_body);
}

void ReplyBodyCollector::readOn()
{
    if (readSlice())
        m_nextSlice.start();
}

void ReplyBodyCollector::reserve()
{
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (tooLarge(length))
        return;
    if (length > m_body.size())
        m_body.reserve(qsizetype(std::min(length, kMaxReserve)));
}

bool ReplyBodyCollector::tooLarge(qint64 size)
{
    if (m_maxBytes <= 0 || size <= m_maxBytes)
        return false;
    if (!m_overflowed) {
        m_overflowed = true;
        m_body = QByteArray();
        m_overflow();
    }
    return true;
}
