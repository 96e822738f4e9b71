/*
 * Splits CSV text in two passes: first into records, with quotes tracked only to tell which line
 * breaks count, then each record into fields, with the quotes removed. A header record becomes a
 * map from name to column, through which cells are looked up. The functions share no state and
 * build on one definition of white space.
 */
#include "features/import/data/csv_parser.h"

namespace {

constexpr QChar kQuote = u'"';
constexpr QChar kComma = u',';
constexpr QChar kCr = u'\r';
constexpr QChar kLf = u'\n';
constexpr QChar kByteOrderMark = QChar(0xFEFF);

} // namespace

bool isCsvWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0x09 && u <= 0x0D) || u == 0x20)
        return true;
    // Most text lies below 0x85 and is settled here, before the long comparison.
    if (u < 0x85)
        return false;
    return u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029
           || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

QString trimCsvWhiteSpace(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isCsvWhiteSpace(text.at(begin)))
        ++begin;
    while (end > begin && isCsvWhiteSpace(text.at(end - 1)))
        --end;
    // With nothing to trim, the string is returned as it is, sharing its data.
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

bool isCsvBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!isCsvWhiteSpace(c))
            return false;
    }
    return true;
}

QString normalizeCsvInput(const QString &text)
{
    QString normalized = trimCsvWhiteSpace(text);
    if (normalized.startsWith(kByteOrderMark))
        normalized.remove(0, 1);
    return normalized;
}

QStringList splitCsvLinesRespectingQuotes(const QString &text, qsizetype maxRecords)
{
    QStringList records;
    // Records are slices of the text: a record ends at a line break outside quotes and keeps
    // everything else, so no character needs copying one by one.
    qsizetype start = 0;
    bool inQuotes = false;
    // Takes the slice from `start` up to `end`, which excludes the line break. An empty slice is
    // dropped only while no record has been found.
    const auto finish = [&](qsizetype end) {
        if (end > start || !records.isEmpty())
            records.append(text.mid(start, end - start));
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == kQuote) {
            if (inQuotes && i + 1 < size && text.at(i + 1) == kQuote)
                ++i; // a doubled quote stays in the record and keeps the quotes open
            else
                inQuotes = !inQuotes;
        } else if ((c == kCr || c == kLf) && !inQuotes) {
            finish(i);
            // The default of -1 never equals a size, so it sets no limit.
            if (records.size() == maxRecords)
                return records;
            // CR LF is one break. In "a\r\nb" the CR at 1 ends the record, `i` moves to 2 and the
            // next record starts at 3; otherwise the LF would add an empty record.
            if (c == kCr && i + 1 < size && text.at(i + 1) == kLf)
                ++i;
            start = i + 1;
        }
    }
    // The last record has no break behind it. Text that does end in a break gains an empty record
    // here.
    finish(size);
    return records;
}

// A quote opens a quoted field only as the field's first character, so a"b stays as written. The
// record "x ""y""",z gives the fields x "y" and z.
QStringList parseCsvLine(const QString &line)
{
    QStringList fields;
    const qsizetype size = line.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (line.at(pos) == kQuote) {
            QString field;
            ++pos;
            while (pos < size) {
                const QChar c = line.at(pos);
                if (c == kQuote) {
                    if (pos + 1 < size && line.at(pos + 1) == kQuote) {
                        field.append(kQuote);
                        pos += 2;
                        continue;
                    }
                    ++pos; // the closing quote
                    break;
                }
                field.append(c);
                ++pos;
            }
            fields.append(field);
        } else {
            qsizetype end = line.indexOf(kComma, pos);
            if (end < 0)
                end = size;
            fields.append(line.mid(pos, end - pos));
            pos = end;
        }
        // Steps over the separator. An empty field between commas is kept, but a comma at the very
        // end adds none: "a,,b" has three fields and "a," has one.
        if (pos < size && line.at(pos) == kComma)
            ++pos;
    }
    return fields;
}

QHash<QString, int> csvHeaderIndex(const QStringList &headerFields)
{
    QHash<QString, int> index;
    for (int column = 0; column < headerFields.size(); ++column) {
        const QString name = trimCsvWhiteSpace(headerFields.at(column)).toLower();
        // Columns without a name cannot be looked up, yet they still count in the positions of the
        // others.
        if (!name.isEmpty())
            index.insert(name, column);
    }
    return index;
}

QString csvCellOrEmpty(const QHash<QString, int> &header, const QStringList &fields, const QString &name)
{
    const auto it = header.constFind(name);
    // Rows may be shorter than the header, so a cell beyond the row's end reads as empty.
    if (it == header.cend() || *it >= fields.size())
        return QString();
    return fields.at(*it);
}
