/*
 * Reads the decrypted XML into a tree of groups and entries by recursive descent over one
 * forward-only reader. Protected values are enciphered with one continuous key stream, so the
 * methods share that stream as well as the XML position, and each protected value must be drawn
 * once, in document order, even where its element is of no interest. That is why unwanted elements
 * go through skip() and not through the XML reader's own skipping. Each read method starts on a
 * start tag and returns on the matching end tag.
 */
#include "features/import/data/keepass/kdbx_xml.h"

#include "core/crypto/stream_ciphers.h"
#include "features/import/data/keepass/kdbx_bytes.h"
#include "features/import/data/keepass/kdbx_failure.h"

#include <QXmlStreamReader>

namespace {

// Deeper trees than this are not made by any KeePass program; the limit keeps the recursion
// of a crafted file bounded.
constexpr int kMaxGroupDepth = 200;

class KdbxXmlParser
{
public:
    // The XML is copied, so the caller's bytes need not outlive the parser. The stream is borrowed
    // and may be null.
    KdbxXmlParser(QByteArrayView xml, KeyStream *stream) : m_xml(xml.toByteArray()), m_stream(stream) {}

    KeePassDatabase parse()
    {
        KeePassDatabase database;
        bool haveRoot = false;
        if (!m_xml.readNextStartElement() || m_xml.name() != u"KeePassFile")
            fail();
        while (m_xml.readNextStartElement()) {
            // readRoot stands on the left of the || so that it runs for each Root element; the
            // other way round, a second one would be left unread once a group had been found.
            if (m_xml.name() == u"Root")
                haveRoot = readRoot(database.root) || haveRoot;
            else
                skip();
        }
        // The loop ends in the same way at the closing tag and on malformed XML, so only this
        // check tells a complete document from a broken one.
        if (m_xml.hasError() || !haveRoot)
            fail();
        return database;
    }

private:
    [[noreturn]] void fail()
    {
        KdbxFailure::corrupt(m_xml.hasError() ? QStringLiteral("bad XML: %1").arg(m_xml.errorString())
                                              : QStringLiteral("no root group"));
    }

    bool isProtected() const
    {
        return m_xml.attributes().value(QLatin1StringView("Protected")).compare(u"True", Qt::CaseInsensitive) == 0;
    }

    // The element's text, taken out of the key stream when it is protected.
    QString text()
    {
        // Has to be asked before the text is read: attributes belong to the start tag, and
        // readElementText moves on to the end tag.
        const bool protectedValue = isProtected();
        const QString raw = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
        if (!protectedValue || !m_stream)
            return raw;
        // The stream advances by the number of decoded bytes: 12 base64 characters ending in one
        // "=" hold 8 bytes and use up 8 bytes of key stream. Reading a value twice or not at all
        // would garble all protected values after it.
        const QByteArray plain = m_stream->apply(QByteArray::fromBase64(raw.toLatin1()));
        return QString::fromUtf8(plain);
    }

    // Steps over the current element, still drawing every protected value inside it from the
    // key stream.
    void skip()
    {
        if (isProtected()) {
            text();
            return;
        }
        // Counts the open elements. text() consumes a protected element up to its end tag, so that
        // one must not be counted. For an element holding a plain child and then a protected one,
        // the depth goes 1, 2, 1, stays 1 over the protected child and reaches 0 at the element's
        // own end tag.
        int depth = 1;
        while (depth > 0 && !m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                if (isProtected())
                    text();
                else
                    ++depth;
                break;
            case QXmlStreamReader::EndElement: --depth; break;
            default: break;
            }
        }
    }

    bool readRoot(KeePassGroup &root)
    {
        bool found = false;
        while (m_xml.readNextStartElement()) {
            // Only the first group becomes the root; later ones are skipped, which still draws
            // their protected values.
            if (m_xml.name() == u"Group" && !found) {
                root = readGroup(0);
                found = true;
            } else {
                skip();
            }
        }
        return found;
    }

    KeePassGroup readGroup(int depth)
    {
        // The root group has depth 0, so 200 is the deepest level accepted and 201 fails.
        if (depth > kMaxGroupDepth)
            KdbxFailure::corrupt(QStringLiteral("groups nested too deep"));
        KeePassGroup group;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"Name")
                group.name = text();
            else if (m_xml.name() == u"Entry")
                group.entries.append(readEntry(true));
            else if (m_xml.name() == u"Group")
                group.groups.append(readGroup(depth + 1));
            else
                skip();
        }
        return group;
    }

    // Entries inside a history are read with withHistory false, so a History within them is merely
    // skipped and this recursion goes one level deep.
    KeePassEntry readEntry(bool withHistory)
    {
        KeePassEntry entry;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"UUID") {
                entry.uuid = QByteArray::fromBase64(text().toLatin1());
            } else if (m_xml.name() == u"String") {
                readString(entry);
            } else if (m_xml.name() == u"Times") {
                readTimes(entry);
            } else if (m_xml.name() == u"History" && withHistory) {
                // Older states of the entry: read for their protected values only.
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"Entry")
                        readEntry(false);
                    else
                        skip();
                }
            } else {
                skip();
            }
        }
        return entry;
    }

    void readString(KeePassEntry &entry)
    {
        // Optional, so that an absent Key differs from an empty one. Without a Key the value is
        // dropped, but it has been drawn from the stream by then. If a key occurs twice in an
        // entry, the later value wins.
        std::optional<QString> key;
        QString value;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"Key")
                key = text();
            else if (m_xml.name() == u"Value")
                value = text();
            else
                skip();
        }
        if (key)
            entry.strings.insert(*key, value);
    }

    void readTimes(KeePassEntry &entry)
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"LastModificationTime")
                entry.lastModified = timeOf(text());
            else
                skip();
        }
    }

    // KDBX 3.1 writes ISO 8601 texts; KDBX 4 the base64 of the seconds since 0001-01-01 UTC.
    static std::optional<QDateTime> timeOf(const QString &value)
    {
        QDateTime iso = QDateTime::fromString(value.trimmed(), Qt::ISODate);
        if (iso.isValid())
            return iso.toUTC();
        const QByteArray bytes = QByteArray::fromBase64(value.trimmed().toLatin1());
        if (bytes.size() != 8)
            return std::nullopt;
        const std::uint64_t seconds = kdbxLe64(bytes);
        // Year 9999 at most: QDateTime holds far more, but no file means such a time.
        if (seconds > 315'537'897'599ull)
            return std::nullopt;
        // The bound above keeps the count well within qint64, so the cast does not change it. A
        // count of 0 is the epoch itself and 86400 is 0001-01-02 00:00 UTC.
        const QDateTime epoch(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        return epoch.addSecs(qint64(seconds));
    }

    QXmlStreamReader m_xml;
    // Not owned; it must stay alive until parse() returns and cannot be used for a second pass,
    // since its position has moved on.
    KeyStream *m_stream;
};

} // namespace

KeePassDatabase parseKdbxXml(QByteArrayView xml, KeyStream *protectedValues)
{
    KdbxXmlParser parser(xml, protectedValues);
    return parser.parse();
}
