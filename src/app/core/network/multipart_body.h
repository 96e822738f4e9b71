#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A multipart/form-data body built in memory, so that the request stays a plain copyable value
// (it may be sent again on failover or after a token refresh).
class MultipartBody
{
public:
    MultipartBody();

    void addField(const QString &name, const QString &value);
    void addFile(const QString &name, const QString &fileName, const QByteArray &data,
                 const QByteArray &contentType = "application/octet-stream");

    QByteArray contentType() const; // with the boundary
    QByteArray toBytes() const;
    // Serialises the body once, on the caller's thread, and drops its parts: a large file is then
    // held once, and toBytes() gives that one copy without building another. Nothing can be
    // added afterwards.
    void freeze();

private:
    struct Part
    {
        QString name;
        QString fileName; // empty for a plain field
        QByteArray contentType;
        QByteArray data;
    };
    QByteArray m_boundary;
    QList<Part> m_parts;
    std::optional<QByteArray> m_frozen;
};
