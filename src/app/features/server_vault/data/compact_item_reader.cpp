#include "features/server_vault/data/compact_item_reader.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace {

enum class JsonKind { String, Number, True, False, Null, Object, Array };

// One value's place in the text: a text between its quotes (escapes not undone), else the whole
// token, object or array.
struct JsonSpan
{
    JsonKind kind = JsonKind::Null;
    QByteArrayView text;
    bool escaped = false;
};

// Checks the grammar of compact JSON in printable ASCII, stricter than any JSON reader: what it
// passes, the tree reader reads the same way.
class JsonScan
{
public:
    explicit JsonScan(QByteArrayView text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    bool atEnd() const { return m_at == m_end; }
    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }
    bool value(JsonSpan &out, int depth)
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '"': return string(out);
        case '{': return composite('}', JsonKind::Object, out, depth);
        case '[': return composite(']', JsonKind::Array, out, depth);
        case 't': return literal("true", JsonKind::True, out);
        case 'f': return literal("false", JsonKind::False, out);
        case 'n': return literal("null", JsonKind::Null, out);
        default: return number(out);
        }
    }
    bool string(JsonSpan &out)
    {
        if (!take('"'))
            return false;
        const char *const begin = m_at;
        out.kind = JsonKind::String;
        out.escaped = false;
        while (m_at < m_end) {
            const char c = *m_at++;
            if (c == '"') {
                out.text = QByteArrayView(begin, m_at - 1 - begin);
                return true;
            }
            if (c < 0x20 || c > 0x7e)
                return false;
            if (c != '\\')
                continue;
            out.escaped = true;
            if (m_at == m_end)
                return false;
            const char escape = *m_at++;
            if (escape == 'u') {
                for (int i = 0; i < 4; ++i, ++m_at) {
                    if (m_at == m_end || !std::isxdigit(static_cast<unsigned char>(*m_at)))
                        return false;
                }
            } else if (!std::strchr("\"\\/bfnrt", escape) || escape == '\0') {
                return false;
            }
        }
        return false;
    }

private:
    static constexpr int kMaxDepth = 32;
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool literal(const char *word, JsonKind kind, JsonSpan &out)
    {
        const qsizetype length = qsizetype(std::strlen(word));
        if (m_end - m_at < length || std::memcmp(m_at, word, size_t(length)) != 0)
            return false;
        out = {kind, QByteArrayView(m_at, length), false};
        m_at += length;
        return true;
    }
    // Integers and decimal fractions; an exponent, or more digits than a double holds, is left to
    // the tree.
    bool number(JsonSpan &out)
    {
        const char *const begin = m_at;
        take('-');
        if (m_at == m_end || !isDigit(*m_at))
            return false;
        if (!take('0')) {
            while (m_at < m_end && isDigit(*m_at))
                ++m_at;
        }
        if (take('.')) {
            if (m_at == m_end || !isDigit(*m_at))
                return false;
            while (m_at < m_end && isDigit(*m_at))
                ++m_at;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E'))
            return false;
        if (m_at - begin > 17)
            return false;
        out = {JsonKind::Number, QByteArrayView(begin, m_at - begin), false};
        return true;
    }
    bool composite(char close, JsonKind kind, JsonSpan &out, int depth)
    {
        if (depth >= kMaxDepth)
            return false;
        const char *const begin = m_at++;
        if (!take(close)) {
            for (;;) {
                JsonSpan member;
                if (kind == JsonKind::Object && (!string(member) || !take(':')))
                    return false;
                if (!value(member, depth + 1))
                    return false;
                if (take(close))
                    break;
                if (!take(','))
                    return false;
            }
        }
        out = {kind, QByteArrayView(begin, m_at - begin), false};
        return true;
    }

    const char *m_at;
    const char *m_end;
};

// A text's characters with its escapes undone; none for an escape this reader leaves to the tree.
std::optional<QByteArray> unescaped(const JsonSpan &span)
{
    if (!span.escaped)
        return span.text.toByteArray();
    QByteArray out;
    out.reserve(span.text.size());
    for (qsizetype i = 0; i < span.text.size(); ++i) {
        char c = span.text.at(i);
        if (c == '\\') {
            c = span.text.at(++i);
            switch (c) {
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'u': {
                // The scan let only four hex digits through.
                const uint code = QByteArray(span.text.sliced(i + 1, 4).data(), 4).toUInt(nullptr, 16);
                // Beyond printable ASCII the tree's UTF-16 text and its UTF-8 bytes part ways.
                if (code < 0x20 || code > 0x7e)
                    return std::nullopt;
                c = char(code);
                i += 4;
                break;
            }
            default: break; // '"', '\\' and '/' stand for themselves
            }
        }
        out.append(c);
    }
    return out;
}

// The members of one object, in text order.
class JsonMembers
{
public:
    // False when `object` is not one object of compact JSON this reader reads.
    bool read(QByteArrayView object)
    {
        JsonScan scan(object);
        if (!scan.take('{'))
            return false;
        if (!scan.take('}')) {
            for (;;) {
                if (m_count == kMaxMembers)
                    return false;
                Member &member = m_members[size_t(m_count++)];
                JsonSpan key;
                if (!scan.string(key) || key.escaped || !scan.take(':') || !scan.value(member.value, 1))
                    return false;
                member.key = key.text;
                if (scan.take('}'))
                    break;
                if (!scan.take(','))
                    return false;
            }
        }
        return scan.atEnd();
    }

    // The value under exactly this key, none when absent. `twice` is set when the key is given
    // more than once, which this reader leaves to the tree.
    const JsonSpan *find(QByteArrayView key, bool &twice) const
    {
        const JsonSpan *found = nullptr;
        for (int i = 0; i < m_count; ++i) {
            if (m_members[size_t(i)].key != key)
                continue;
            if (found)
                twice = true;
            found = &m_members[size_t(i)].value;
        }
        return found;
    }

private:
    static constexpr int kMaxMembers = 48;
    struct Member
    {
        QByteArrayView key;
        JsonSpan value;
    };
    std::array<Member, kMaxMembers> m_members;
    int m_count = 0;
};

// The values of one object under either spelling of a key, as JsonFields reads them: the second
// spelling only when the first is absent or null, null counting as absent. A value the tree would
// refuse, or that this reader leaves to it, sets `failed`; the caller then gives up the item.
class CompactFields
{
public:
    CompactFields(const JsonMembers &members, bool &failed) : m_members(members), m_failed(failed) {}

    const JsonSpan *value(const char *camel, const char *pascal = nullptr) const
    {
        const JsonSpan *found = present(QByteArrayView(camel, qsizetype(std::strlen(camel))));
        if (found)
            return found;
        if (pascal)
            return present(QByteArrayView(pascal, qsizetype(std::strlen(pascal))));
        char derived[48];
        const size_t length = std::strlen(camel);
        if (length == 0 || length >= sizeof derived)
            return nullptr;
        std::memcpy(derived, camel, length);
        if (derived[0] >= 'a' && derived[0] <= 'z')
            derived[0] = char(derived[0] - 'a' + 'A');
        return present(QByteArrayView(derived, qsizetype(length)));
    }
    const JsonSpan *of(JsonKind kind, const char *camel, const char *pascal = nullptr) const
    {
        const JsonSpan *found = value(camel, pascal);
        if (found && found->kind != kind)
            return fail();
        return found;
    }
    std::optional<CipherText> cipherText(const char *camel, const char *pascal = nullptr) const
    {
        const JsonSpan *found = of(JsonKind::String, camel, pascal);
        return found ? textOf(*found) : std::nullopt;
    }
    std::optional<QString> text(const char *camel, const char *pascal = nullptr) const
    {
        const JsonSpan *found = of(JsonKind::String, camel, pascal);
        return found ? latin1Of(*found) : std::nullopt;
    }
    // The text of a string value: straight from its bytes unless it holds an escape.
    std::optional<QString> latin1Of(const JsonSpan &span) const
    {
        if (!span.escaped)
            return QString::fromLatin1(span.text);
        const std::optional<QByteArray> text = textOf(span);
        return text ? std::optional<QString>(QString::fromLatin1(*text)) : std::nullopt;
    }
    std::optional<qint64> integer(const char *camel, const char *pascal = nullptr) const
    {
        const JsonSpan *found = of(JsonKind::Number, camel, pascal);
        return found ? integerOf(*found) : std::nullopt;
    }
    std::optional<bool> boolean(const char *camel, const char *pascal = nullptr) const
    {
        const JsonSpan *found = value(camel, pascal);
        if (!found)
            return std::nullopt;
        if (found->kind != JsonKind::True && found->kind != JsonKind::False) {
            fail();
            return std::nullopt;
        }
        return found->kind == JsonKind::True;
    }
    std::optional<QStringList> texts(const char *camel) const;

    std::optional<CipherText> textOf(const JsonSpan &span) const
    {
        std::optional<QByteArray> text = unescaped(span);
        if (!text)
            fail();
        return text;
    }
    // A plain integer of at most fifteen digits, which a double holds exactly.
    std::optional<qint64> integerOf(const JsonSpan &span) const
    {
        const QByteArrayView digits = span.text.startsWith('-') ? span.text.sliced(1) : span.text;
        if (digits.isEmpty() || digits.size() > 15 || digits.contains('.')) {
            fail();
            return std::nullopt;
        }
        qint64 value = 0;
        for (const char c : digits)
            value = value * 10 + (c - '0');
        return span.text.startsWith('-') ? -value : value;
    }
    std::nullptr_t fail() const
    {
        m_failed = true;
        return nullptr;
    }

private:
    const JsonSpan *present(QByteArrayView key) const
    {
        bool twice = false;
        const JsonSpan *found = m_members.find(key, twice);
        if (twice)
            return fail();
        return found && found->kind != JsonKind::Null ? found : nullptr;
    }

    const JsonMembers &m_members;
    bool &m_failed;
};

// Calls `each` for every element of an array the scan has passed.
template<typename Each>
void forEachElement(const JsonSpan &array, Each each)
{
    JsonScan scan(array.text);
    scan.take('[');
    if (scan.take(']'))
        return;
    for (;;) {
        JsonSpan element;
        scan.value(element, 1);
        each(element);
        if (!scan.take(','))
            return;
    }
}

std::optional<QStringList> CompactFields::texts(const char *camel) const
{
    const JsonSpan *array = of(JsonKind::Array, camel);
    if (!array)
        return std::nullopt;
    QStringList result;
    forEachElement(*array, [&](const JsonSpan &element) {
        if (element.kind != JsonKind::String) {
            fail();
            return;
        }
        if (const std::optional<QString> text = latin1Of(element))
            result.append(*text);
    });
    return result;
}

template<typename Details, std::size_t Count>
void readTexts(const CompactFields &f, const DetailsField<Details> (&table)[Count], Details &details)
{
    for (const DetailsField<Details> &field : table) {
        std::optional<CipherText> &value = details.*field.member;
        value = f.cipherText(field.name, field.pascal);
        // A server's own spelling of a key with one, "Ssn", is tried last.
        if (!value && field.pascal)
            value = f.cipherText(field.name);
    }
}

template<typename Details>
void readDetails(const CompactFields &item, const char *camel, HeapOptional<Details> &out, bool &failed)
{
    const JsonSpan *object = item.of(JsonKind::Object, camel);
    if (!object)
        return;
    JsonMembers members;
    if (!members.read(object->text)) {
        failed = true;
        return;
    }
    Details details;
    readTexts(CompactFields(members, failed), detailsFields<Details>(), details);
    out = std::move(details);
}

// The login, and the addresses' rules as CipherWriteExtras::of keeps them: the compact text of
// {"login":{"uris":[…]}}, keys in the order a JSON object sorts them.
void readLogin(const JsonSpan &object, LoginDataRaw &login, QByteArray &extras, bool &failed)
{
    JsonMembers members;
    if (!members.read(object.text)) {
        failed = true;
        return;
    }
    const CompactFields f(members, failed);
    readTexts(f, kLoginTextFieldsOf<LoginDataRaw>, login);
    login.passwordExpiresAt = f.text("passwordExpiresAt");
    if (f.value("fido2Credentials"))
        f.fail(); // sent back as received: the tree keeps them
    const JsonSpan *uris = f.of(JsonKind::Array, "uris");
    if (!uris)
        return;
    QList<UriRaw> list;
    QByteArray uriExtras;
    bool anyUriExtra = false;
    forEachElement(*uris, [&](const JsonSpan &element) {
        JsonMembers uriMembers;
        if (element.kind != JsonKind::Object || !uriMembers.read(element.text)) {
            failed = true;
            return;
        }
        const CompactFields u(uriMembers, failed);
        list.append(UriRaw{u.cipherText("uri")});
        const std::optional<qint64> match = u.integer("match");
        std::optional<QByteArray> checksum;
        if (const JsonSpan *value = u.value("uriChecksum")) {
            checksum = value->kind == JsonKind::String ? u.textOf(*value) : std::nullopt;
            // Written back as the tree writes a text only when nothing in it needs an escape.
            if (!checksum || std::any_of(checksum->cbegin(), checksum->cend(), [](char c) {
                    return c < 0x20 || c == '"' || c == '\\';
                }))
                failed = true;
        }
        uriExtras.append(uriExtras.isEmpty() ? "[{" : ",{");
        if (match)
            uriExtras.append("\"match\":").append(QByteArray::number(*match));
        if (checksum)
            uriExtras.append(match ? ",\"uriChecksum\":\"" : "\"uriChecksum\":\"").append(*checksum).append('"');
        uriExtras.append('}');
        anyUriExtra = anyUriExtra || match || checksum;
    });
    login.uris = std::move(list);
    if (anyUriExtra)
        extras = "{\"login\":{\"uris\":" + uriExtras + "]}}";
}

void readFields(const JsonSpan &array, QList<FieldRaw> &fields, bool &failed)
{
    forEachElement(array, [&](const JsonSpan &element) {
        JsonMembers members;
        if (element.kind != JsonKind::Object || !members.read(element.text)) {
            failed = true;
            return;
        }
        const CompactFields f(members, failed);
        FieldRaw field;
        field.name = f.cipherText("name");
        field.value = f.cipherText("value");
        const std::optional<qint64> type = f.integer("type");
        field.type = type ? std::optional<int>(int(*type)) : std::nullopt;
        const std::optional<qint64> linkedId = f.integer("linkedId");
        field.linkedId = linkedId ? std::optional<int>(int(*linkedId)) : std::nullopt;
        fields.append(std::move(field));
    });
}

// A row's key as the store takes it: under exactly "id" when the object has that key, else "Id".
// Where the record took its text from the same member, the key is that text, not a second one.
std::optional<QString> rowKey(const JsonMembers &members, const char *camel, const char *pascal,
                              const JsonSpan *recordSpan, const QString &recordText)
{
    bool twice = false;
    const JsonSpan *value = members.find(QByteArrayView(camel, qsizetype(std::strlen(camel))), twice);
    if (!value)
        value = members.find(QByteArrayView(pascal, qsizetype(std::strlen(pascal))), twice);
    if (twice)
        return std::nullopt;
    if (!value || value->kind == JsonKind::Null)
        return QString();
    if (value->kind != JsonKind::String)
        return std::nullopt;
    if (value == recordSpan)
        return recordText;
    const std::optional<QByteArray> text = unescaped(*value);
    return text ? std::optional<QString>(QString::fromLatin1(*text)) : std::nullopt;
}

} // namespace

std::optional<CompactItem> CompactItemReader::read(QByteArrayView text)
{
    JsonMembers members;
    if (!members.read(text))
        return std::nullopt;
    bool failed = false;
    const CompactFields f(members, failed);
    CompactItem item;
    CipherItemRaw &r = item.record;
    // The record's id and revision and the row's keys are mostly the same members: each text is
    // made once.
    const JsonSpan *idSpan = f.of(JsonKind::String, "id");
    r.id = idSpan ? f.latin1Of(*idSpan).value_or(QString()) : QString();
    r.type = int(f.integer("type").value_or(0));
    r.name = f.cipherText("name").value_or(CipherText());
    r.organizationId = f.text("organizationId");
    r.folderId = f.text("folderId");
    r.collectionIds = f.texts("collectionIds").value_or(QStringList());
    if (const JsonSpan *attachments = f.of(JsonKind::Array, "attachments"); attachments && attachments->text != "[]")
        return std::nullopt;
    r.notes = f.cipherText("notes");
    if (const JsonSpan *login = f.of(JsonKind::Object, "login")) {
        LoginDataRaw raw;
        readLogin(*login, raw, item.writeExtras, failed);
        r.login = std::move(raw);
    }
    readDetails(f, "card", r.card, failed);
    readDetails(f, "identity", r.identity, failed);
    readDetails(f, "sshKey", r.sshKey, failed);
    if (const JsonSpan *fields = f.of(JsonKind::Array, "fields")) {
        QList<FieldRaw> list;
        readFields(*fields, list, failed);
        r.fields = std::move(list);
    }
    r.tags = f.texts("tags").value_or(QStringList());
    r.favorite = f.boolean("favorite").value_or(false);
    r.reprompt = int(f.integer("reprompt").value_or(0));
    const JsonSpan *revisionSpan = f.of(JsonKind::String, "revisionDate");
    r.revisionDate = revisionSpan ? f.latin1Of(*revisionSpan).value_or(QString()) : QString();
    r.deletedDate = f.text("deletedDate");
    r.key = f.cipherText("key");
    if (f.value("passwordHistory"))
        return std::nullopt; // sent back as received: the tree keeps it
    const std::optional<QString> rowId = rowKey(members, "id", "Id", idSpan, r.id);
    const std::optional<QString> rowRevision = rowKey(members, "revisionDate", "RevisionDate", revisionSpan,
                                                      r.revisionDate);
    if (failed || !rowId || !rowRevision)
        return std::nullopt;
    item.rowId = *rowId;
    item.rowRevision = *rowRevision;
    return item;
}

std::optional<QByteArray> CompactItemReader::compacted(QByteArrayView text)
{
    // Two tokens stay apart without the space between them unless both are numbers or words.
    const auto delimits = [](char c) {
        return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == '"';
    };
    QByteArray out(text.size(), Qt::Uninitialized);
    char *to = out.data();
    const char *at = text.data();
    const char *const end = at + text.size();
    char last = '{'; // nothing before the first token to join it to
    bool spaced = false;
    while (at < end) {
        const char c = *at++;
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            spaced = true;
            continue;
        }
        if (spaced && !delimits(last) && !delimits(c))
            return std::nullopt;
        spaced = false;
        *to++ = c;
        last = c;
        if (c != '"')
            continue;
        // A string as it is, to its closing quote.
        while (at < end) {
            const char s = *at++;
            *to++ = s;
            if (s == '"')
                break;
            if (s == '\\' && at < end)
                *to++ = *at++;
        }
    }
    out.truncate(to - out.constData());
    return out;
}
