/*
 * Serves pictures from a cache on the UI thread and decodes missing ones on a thread-pool worker.
 * A request finds the picture, finds its decode under way, or starts one and gets a null image;
 * the finished decode stores its result and emits settled, after which asking again finds it.
 */
#include "core/widgets/background_pictures.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QImage decode(const QString &asset)
{
    QImageReader reader(asset);
    return reader.read();
}

} // namespace

BackgroundPictures &BackgroundPictures::instance()
{
    static BackgroundPictures *const pictures = new BackgroundPictures;
    return *pictures;
}

BackgroundPictures::BackgroundPictures() : m_decoder(decode) {}

QImage BackgroundPictures::picture(const QString &asset)
{
    const auto found = m_decoded.constFind(asset);
    if (found != m_decoded.cend())
        return *found;
    if (m_decoding.contains(asset))
        return {};
    m_decoding.insert(asset);
    auto *watcher = new QFutureWatcher<QImage>(this);
    // The generation is captured by value: a decode begun under generation 0 that ends after
    // setDecoder made it 1 returns early, so it cannot clear the mark of a newer decode of the
    // same asset.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, asset, generation = m_generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_decoding.remove(asset);
        // A null result is stored as well, so an unreadable picture is not decoded again at each
        // request.
        m_decoded.insert(asset, watcher->result());
        Q_EMIT settled(asset);
    });
    watcher->setFuture(QtConcurrent::run([decoder = m_decoder, asset] { return decoder(asset); }));
    return {};
}

void BackgroundPictures::setDecoder(Decoder decoder)
{
    m_decoder = std::move(decoder);
    m_decoded.clear();
    m_decoding.clear();
    ++m_generation;
}
