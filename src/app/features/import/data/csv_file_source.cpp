/*
 * Reads a whole file into memory and decodes it strictly, giving no text rather than a damaged
 * one.
 */
#include "features/import/data/csv_file_source.h"

#include <QFile>
#include <QStringDecoder>

std::optional<QString> readCsvFileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // `readAll` returns what it got before a failure, so only the error state reveals a partial
    // read.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
