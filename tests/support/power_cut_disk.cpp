/*
 * Puts a thin SQLite file layer (VFS) over the default one and copies a file's content each time
 * SQLite syncs it. Opening a database goes through cutOpen, which wraps the real file in a
 * CutFile; from then on SQLite calls cutMethods, and cutSync and cutDelete report to the
 * PowerCutDisk. cut() reads those copies and restore() writes them back. The layer's state is
 * global to the process, so one PowerCutDisk may live at a time, made before the databases are
 * opened.
 */
#include "support/power_cut_disk.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstring>

namespace {

// SQLite's callbacks are plain functions, so they find the disk here. It is null once the disk is
// gone; a file still open then keeps working, but its flushes are not recorded.
PowerCutDisk *activeDisk = nullptr;
sqlite3_vfs *realVfs = nullptr;
sqlite3_vfs cutVfs;

// Ours first, the real layer's file right behind it in the same block.
struct CutFile
{
    // Must stay the first member: SQLite knows only this part, and cutFile() casts its address
    // back to the whole.
    sqlite3_file base;
    // A raw pointer because SQLite hands over plain memory, so no constructor or destructor of
    // CutFile runs: cutOpen makes the string and cutClose deletes it.
    QString *path;
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

CutFile *cutFile(sqlite3_file *file)
{
    return reinterpret_cast<CutFile *>(file);
}

int cutClose(sqlite3_file *file)
{
    CutFile *f = cutFile(file);
    const int rc = f->real()->pMethods->xClose(f->real());
    delete f->path;
    f->path = nullptr;
    return rc;
}

int cutSync(sqlite3_file *file, int flags)
{
    CutFile *f = cutFile(file);
    const int rc = f->real()->pMethods->xSync(f->real(), flags);
    // Only a sync that succeeded counts; after a failed one the copy of the flush before it
    // stands.
    if (rc == SQLITE_OK && f->path && activeDisk)
        activeDisk->flushed(*f->path);
    return rc;
}

// Everything else goes to the real layer as it is.
int cutRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o)
{
    return cutFile(f)->real()->pMethods->xRead(cutFile(f)->real(), b, n, o);
}
int cutWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    return cutFile(f)->real()->pMethods->xWrite(cutFile(f)->real(), b, n, o);
}
int cutTruncate(sqlite3_file *f, sqlite3_int64 s)
{
    return cutFile(f)->real()->pMethods->xTruncate(cutFile(f)->real(), s);
}
int cutFileSize(sqlite3_file *f, sqlite3_int64 *s)
{
    return cutFile(f)->real()->pMethods->xFileSize(cutFile(f)->real(), s);
}
int cutLock(sqlite3_file *f, int l)
{
    return cutFile(f)->real()->pMethods->xLock(cutFile(f)->real(), l);
}
int cutUnlock(sqlite3_file *f, int l)
{
    return cutFile(f)->real()->pMethods->xUnlock(cutFile(f)->real(), l);
}
int cutCheckReserved(sqlite3_file *f, int *r)
{
    return cutFile(f)->real()->pMethods->xCheckReservedLock(cutFile(f)->real(), r);
}
int cutFileControl(sqlite3_file *f, int op, void *a)
{
    return cutFile(f)->real()->pMethods->xFileControl(cutFile(f)->real(), op, a);
}
int cutSectorSize(sqlite3_file *f)
{
    return cutFile(f)->real()->pMethods->xSectorSize(cutFile(f)->real());
}
int cutDevice(sqlite3_file *f)
{
    return cutFile(f)->real()->pMethods->xDeviceCharacteristics(cutFile(f)->real());
}
int cutShmMap(sqlite3_file *f, int p, int s, int e, void volatile **m)
{
    return cutFile(f)->real()->pMethods->xShmMap(cutFile(f)->real(), p, s, e, m);
}
int cutShmLock(sqlite3_file *f, int o, int n, int fl)
{
    return cutFile(f)->real()->pMethods->xShmLock(cutFile(f)->real(), o, n, fl);
}
void cutShmBarrier(sqlite3_file *f)
{
    cutFile(f)->real()->pMethods->xShmBarrier(cutFile(f)->real());
}
int cutShmUnmap(sqlite3_file *f, int d)
{
    return cutFile(f)->real()->pMethods->xShmUnmap(cutFile(f)->real(), d);
}
int cutFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p)
{
    return cutFile(f)->real()->pMethods->xFetch(cutFile(f)->real(), o, n, p);
}
int cutUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p)
{
    return cutFile(f)->real()->pMethods->xUnfetch(cutFile(f)->real(), o, p);
}

// The leading 3 is the version, which tells SQLite that the shared memory and fetch calls exist.
// They are forwarded unchecked, so the real file's methods must be version 3 too.
const sqlite3_io_methods cutMethods = {
    3,          cutClose,      cutRead,          cutWrite,       cutTruncate,   cutSync,   cutFileSize,
    cutLock,    cutUnlock,     cutCheckReserved, cutFileControl, cutSectorSize, cutDevice, cutShmMap,
    cutShmLock, cutShmBarrier, cutShmUnmap,      cutFetch,       cutUnfetch};

int cutOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    CutFile *f = cutFile(file);
    f->base.pMethods = nullptr;
    f->path = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, f->real(), flags, outFlags);
    // SQLite calls xClose after a failed open as well if pMethods is set. Ours is therefore set
    // exactly when the real layer set its own, so that the real file is closed and the path freed.
    // A temporary file has a null name.
    if (f->real()->pMethods) {
        f->path = new QString(name ? QString::fromUtf8(name) : QString());
        f->base.pMethods = &cutMethods;
    }
    return rc;
}

int cutDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    const int rc = realVfs->xDelete(realVfs, name, syncDir);
    // With a rollback journal, deleting the journal is what commits, so the image must not bring
    // it back.
    if (activeDisk)
        activeDisk->deleted(QString::fromUtf8(name));
    return rc;
}

int cutAccess(sqlite3_vfs *, const char *n, int f, int *r)
{
    return realVfs->xAccess(realVfs, n, f, r);
}
int cutFullPathname(sqlite3_vfs *, const char *n, int s, char *o)
{
    return realVfs->xFullPathname(realVfs, n, s, o);
}

} // namespace

PowerCutDisk::PowerCutDisk()
{
    realVfs = sqlite3_vfs_find(nullptr);
    std::memcpy(&cutVfs, realVfs, sizeof cutVfs);
    // Version 1 calls only: the rest (dynamic loading, time, randomness) stay the real layer's.
    cutVfs.zName = "power_cut_disk";
    // SQLite allocates this many bytes for each file: our CutFile and, behind it, what the real
    // layer needs for its own.
    cutVfs.szOsFile = int(sizeof(CutFile)) + realVfs->szOsFile;
    cutVfs.pNext = nullptr;
    cutVfs.xOpen = cutOpen;
    cutVfs.xDelete = cutDelete;
    cutVfs.xAccess = cutAccess;
    cutVfs.xFullPathname = cutFullPathname;
    activeDisk = this;
    sqlite3_vfs_register(&cutVfs, 1);
}

PowerCutDisk::~PowerCutDisk()
{
    // The real layer becomes the default again before ours goes; otherwise SQLite would pick the
    // next default itself.
    sqlite3_vfs_register(realVfs, 1);
    sqlite3_vfs_unregister(&cutVfs);
    activeDisk = nullptr;
}

void PowerCutDisk::flushed(const QString &path)
{
    // The file is read before the lock is taken, so a long read does not hold up cut() or
    // flushes(). A file that cannot be read still counts as a flush.
    QFile file(path);
    const bool read = file.open(QIODevice::ReadOnly);
    const QByteArray content = read ? file.readAll() : QByteArray();
    const QMutexLocker locker(&m_lock);
    ++m_flushes;
    if (read)
        m_flushed.insert(QFileInfo(path).absoluteFilePath(), content);
}

int PowerCutDisk::flushes() const
{
    const QMutexLocker locker(&m_lock);
    return m_flushes;
}

void PowerCutDisk::deleted(const QString &path)
{
    const QMutexLocker locker(&m_lock);
    m_flushed.remove(QFileInfo(path).absoluteFilePath());
}

PowerCutDisk::Image PowerCutDisk::cut(const QStringList &paths) const
{
    // One lock for the whole list, so a database and its journal are shown as of the same moment.
    // Lookups use absolute paths, but the image keeps the paths as the caller gave them.
    const QMutexLocker locker(&m_lock);
    Image image;
    for (const QString &path : paths) {
        const auto it = m_flushed.constFind(QFileInfo(path).absoluteFilePath());
        image.insert(path, it == m_flushed.cend() ? std::nullopt : std::optional(*it));
    }
    return image;
}

void PowerCutDisk::restore(const Image &image)
{
    for (auto it = image.cbegin(); it != image.cend(); ++it) {
        // No content means the file never reached the disk and is removed; an empty content
        // instead leaves a file of zero bytes.
        if (!it.value()) {
            QFile::remove(it.key());
            continue;
        }
        QFile file(it.key());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(*it.value());
    }
}
