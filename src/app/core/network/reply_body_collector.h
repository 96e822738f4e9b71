#pragma once

#include <QByteArray>
#include <QTimer>

#include <functional>

class QNetworkReply;

// Takes the body from the reply as it arrives. The reply then holds only what has not been read
// yet, instead of the whole body beside a copy made at the end: for a vault's megabytes that is
// half the memory, and no copy left for the UI thread after the last byte.
//
// It reads at most one slice per turn of the event loop. While the UI thread is busy, the
// network thread queues up what arrives: tens of megabytes of a vault's answer, which copied at
// once (into fresh pages) would freeze the window for a tenth of a second.
class ReplyBodyCollector
{
public:
    // `overflow` is called once the body would pass `maxBytes` (0: no limit).
    ReplyBodyCollector(QNetworkReply *reply, qint64 maxBytes, std::function<void()> overflow);

    // Reads the next slice of what the reply holds; true while more is left to read.
    bool readSlice();
    // What has been read; empty for a reply closed by an abort, as the reply itself gives then.
    QByteArray take();

private:
    void readOn();
    void reserve();
    bool tooLarge(qint64 size);

    QNetworkReply *m_reply;
    const qint64 m_maxBytes;
    const std::function<void()> m_overflow;
    // Gives the event loop a turn between two slices; ends with the collector.
    QTimer m_nextSlice;
    bool m_overflowed = false;
    QByteArray m_body;
};
