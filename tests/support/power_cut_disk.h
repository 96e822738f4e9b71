#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

// The disk under every SQLite database opened while it lives, as a power cut would leave it:
// what a file held when it was last flushed (fsync) survives, writes made since do not. It
// stands in as SQLite's default file layer over the real one and keeps a copy of each file as
// of its last flush; a deletion counts at once. Link SQLite::SQLite3 into the program.
class PowerCutDisk
{
public:
    PowerCutDisk();
    ~PowerCutDisk();
    PowerCutDisk(const PowerCutDisk &) = delete;
    PowerCutDisk &operator=(const PowerCutDisk &) = delete;

    // The files as a power cut now would leave them: a file's content at its last flush, none for
    // a file never flushed.
    using Image = QHash<QString, std::optional<QByteArray>>;
    Image cut(const QStringList &paths) const;
    // Puts the files back on the real disk as the image has them (once nobody holds them open).
    static void restore(const Image &image);
    // How many flushes the files were given since this disk was made: each one a wait for the
    // real disk, what a save pays for being durable.
    int flushes() const;

    // For the file layer's callbacks.
    void flushed(const QString &path);
    void deleted(const QString &path);

private:
    mutable QMutex m_lock;
    QHash<QString, QByteArray> m_flushed;
    int m_flushes = 0;
};
