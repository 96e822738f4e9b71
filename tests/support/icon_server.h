#pragma once

#include "support/test_http_server.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>

// A local icon service: answers "/ip3/<site>.ico" with a small PNG after a delay, and keeps when
// each request came, to tell how many were open at once.
struct IconServer
{
    TestHttpServer server;
    QElapsedTimer clock;
    QList<qint64> arrivals; // ms since start, one per request
    int delayMs = 0;
    QByteArray body = png(QColor(0x1E, 0x88, 0xE5));

    static QByteArray png(const QColor &color, int size = 32)
    {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    bool start()
    {
        clock.start();
        server.setHandler([this](const TestHttpRequest &) {
            arrivals.append(clock.elapsed());
            TestHttpResponse answer{200, body, "image/png"};
            answer.delayMs = delayMs;
            return answer;
        });
        return server.listen();
    }

    // The sites asked for, in the order asked.
    QStringList sites() const
    {
        QStringList out;
        for (const TestHttpRequest &r : server.requests())
            out << r.path.mid(5).chopped(4); // "/ip3/" … ".ico"
        return out;
    }

    // The most requests open at one time, each open from its arrival for the answer delay.
    int mostOpenAtOnce() const
    {
        int most = 0;
        for (const qint64 at : arrivals) {
            const int open = int(std::count_if(arrivals.cbegin(), arrivals.cend(),
                                               [&](qint64 other) { return other <= at && at < other + delayMs; }));
            most = std::max(most, open);
        }
        return most;
    }
};
