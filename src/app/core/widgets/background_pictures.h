#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

// The screens' background pictures, each decoded once per process and on a worker: decoding one
// takes many frames, and a screen's first paint must not wait for it on the UI thread.
// UI thread only.
class BackgroundPictures : public QObject
{
    Q_OBJECT
public:
    using Decoder = std::function<QImage(const QString &asset)>;

    static BackgroundPictures &instance();

    // The decoded picture; null while it is being decoded (the first call starts that) and for a
    // picture that cannot be read.
    QImage picture(const QString &asset);

    // Decodes with `decoder` from now on and forgets what was decoded before.
    void setDecoder(Decoder decoder);

Q_SIGNALS:
    // The picture of `asset` is decoded, or found unreadable.
    void settled(const QString &asset);

private:
    BackgroundPictures();

    Decoder m_decoder;
    QHash<QString, QImage> m_decoded;
    QSet<QString> m_decoding;
    // Raised by setDecoder: a decode started before it is not taken in.
    int m_generation = 0;
};
