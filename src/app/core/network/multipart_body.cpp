/*
 * Collects form parts in memory and writes them out as one multipart body. The boundary is chosen
 * once at construction, so contentType() and toBytes() agree however often they are called. Parts
 * come first, then optionally freeze(), after which toBytes() hands out the stored bytes.
 */
#include "core/network/multipart_body.h"

#include <QRandomGenerator>

namespace {

// Quotes in a disposition parameter would end it early; line breaks would end the header.
QByteArray quoted(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // The name a"b\c goes out as "a%22b\\c".
    bytes.replace('\\', "\\\\").replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

} // namespace

MultipartBody::MultipartBody()
{
    quint32 words[4];
    // 128 random bits, written as 32 hex digits. toBytes() does not search the data for the
    // boundary, so it relies on a clash being practically impossible.
    QRandomGenerator::system()->fillRange(words);
    m_boundary = "--olvarin-boundary-" + QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

void MultipartBody::addField(const QString &name, const QString &value)
{
    Q_ASSERT(!m_frozen);
    // The null file name makes toBytes() leave out the filename parameter, and the empty type
    // leaves out the Content-Type line.
    m_parts.append({name, {}, {}, value.toUtf8()});
}

void MultipartBody::addFile(const QString &name, const QString &fileName, const QByteArray &data,
                            const QByteArray &contentType)
{
    Q_ASSERT(!m_frozen);
    m_parts.append({name, fileName, contentType, data});
}

QByteArray MultipartBody::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

void MultipartBody::freeze()
{
    if (m_frozen)
        return;
    // Must come before the clear, since the parts are what toBytes() serialises.
    m_frozen = toBytes();
    m_parts.clear();
}

QByteArray MultipartBody::toBytes() const
{
    if (m_frozen)
        return *m_frozen;
    // Sized once: a large file is then copied once, not again at every growth of the buffer.
    qsizetype size = 0;
    // An upper bound: a UTF-16 unit takes at most 3 bytes in UTF-8 or when escaped, and 160 covers
    // the fixed header text and line ends.
    for (const Part &part : m_parts)
        size += part.data.size() + part.name.size() * 3 + part.fileName.size() * 3 + part.contentType.size() + 160
                + m_boundary.size();
    QByteArray out;
    out.reserve(size + m_boundary.size() + 8);
    for (const Part &part : m_parts) {
        out += "--" + m_boundary + "\r\n";
        out += "Content-Disposition: form-data; name=" + quoted(part.name);
        if (!part.fileName.isNull())
            out += "; filename=" + quoted(part.fileName);
        out += "\r\n";
        if (!part.contentType.isEmpty())
            out += "Content-Type: " + part.contentType + "\r\n";
        out += "\r\n";
        out += part.data;
        out += "\r\n";
    }
    out += "--" + m_boundary + "--\r\n";
    return out;
}
