/*
 * Turns the password exports of browsers and LastPass into vault items. The format is fixed at
 * construction; `parse` gives the shared `parseCsvRows` a header check and a row reader that both
 * depend on it. Each format has its own row function, which first settles a name, falling back to
 * the URL's host, and then builds the item, mostly through `loginItem`. A row for which no name
 * can be found gives no item and is counted as skipped.
 */
#include "features/import/data/browser_csv_importer.h"

#include "features/import/data/csv_format_error.h"
#include "features/import/data/csv_importer_frame.h"

#include <QUrl>

#include <stdexcept>

namespace {

const QString kUrl = QStringLiteral("url");
const QString kLastPassNoteUrl = QStringLiteral("http://sn");

QStringList urisOf(const QString &url)
{
    // A row without a URL gets an empty list, not a list holding one empty text.
    return url.isEmpty() ? QStringList() : QStringList{url};
}

// `url` comes in already trimmed, while user name and password are stored as written. Without a
// `totpColumn` the TOTP value is left unset, as for Chrome and Firefox rows.
VaultItem loginItem(const QString &name, const QString &url, const CsvRow &row,
                    const std::optional<QString> &totpColumn = std::nullopt)
{
    VaultItem item = newImportedItem(CipherType::Login, name);
    LoginDetails login;
    login.uris = urisOf(url);
    login.username = row.valueOrAbsent(QStringLiteral("username"));
    login.password = row.valueOrAbsent(QStringLiteral("password"));
    if (totpColumn)
        login.totp = row.valueOrAbsent(*totpColumn);
    item.login = login;
    return item;
}

} // namespace

BrowserCsvImporter::BrowserCsvImporter(DetectedCsvFormat format) : m_format(format)
{
    // Refused at construction because `rowToItem` has no reader for this format and would skip
    // every row.
    if (format == DetectedCsvFormat::Bitwarden)
        throw std::logic_error("Use BitwardenCsvImporter for bitwarden format");
}

CsvImportParseResult BrowserCsvImporter::parse(const QString &text) const
{
    return parseCsvRows(
        text, [this](const QHash<QString, int> &header) { requireColumns(header); },
        [this](const CsvRow &row) { return rowToItem(row); });
}

QString BrowserCsvImporter::hostFromUrl(const QString &url)
{
    if (url.isEmpty())
        return QString();
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return url;
    const QString host = parsed.host();
    return host.isEmpty() ? url : host;
}

void BrowserCsvImporter::requireAny(const QHash<QString, int> &header, const QStringList &columns)
{
    for (const QString &column : columns) {
        if (!header.contains(column))
            throw CsvFormatError(QStringLiteral("csv_missing_column_") + column);
    }
}

void BrowserCsvImporter::requireColumns(const QHash<QString, int> &header) const
{
    // Needed by every format, and tested in this order, so a header lacking both reports "url".
    requireAny(header, {kUrl, QStringLiteral("password")});
    const bool hasTitleOrName = header.contains(QStringLiteral("title")) || header.contains(QStringLiteral("name"));
    // Either column passes the check for both formats; they differ in the column that the error
    // names.
    if (m_format == DetectedCsvFormat::Safari && !hasTitleOrName)
        throw CsvFormatError(QStringLiteral("csv_missing_column_title"));
    if (m_format == DetectedCsvFormat::LastPass && !hasTitleOrName)
        throw CsvFormatError(QStringLiteral("csv_missing_column_name"));
}

std::optional<VaultItem> BrowserCsvImporter::rowToItem(const CsvRow &row) const
{
    switch (m_format) {
    case DetectedCsvFormat::Chrome: return chromeRow(row);
    case DetectedCsvFormat::Firefox: return firefoxRow(row);
    case DetectedCsvFormat::Safari: return safariRow(row);
    case DetectedCsvFormat::LastPass: return lastPassRow(row);
    case DetectedCsvFormat::Bitwarden: break;
    }
    return std::nullopt;
}

std::optional<VaultItem> BrowserCsvImporter::chromeRow(const CsvRow &row)
{
    const QString url = row.trimmed(kUrl);
    QString name = row.trimmed(QStringLiteral("name"));
    if (name.isEmpty())
        name = hostFromUrl(url);
    if (name.isEmpty())
        return std::nullopt;
    VaultItem item = loginItem(name, url, row);
    // The choice depends on the header, not the cell: where a "note" column exists, a blank cell
    // in it does not fall back to "notes".
    item.notes = row.valueOrAbsent(row.has(QStringLiteral("note")) ? QStringLiteral("note") : QStringLiteral("notes"));
    return item;
}

std::optional<VaultItem> BrowserCsvImporter::firefoxRow(const CsvRow &row)
{
    const QString url = row.trimmed(kUrl);
    QString name = hostFromUrl(url);
    // The host is empty only when the URL is, so the realm names just the rows without a URL. With
    // both empty the row is skipped.
    if (name.isEmpty()) {
        const QString realm = row.trimmed(QStringLiteral("httprealm"));
        name = realm.isEmpty() ? url : realm;
    }
    if (name.isEmpty())
        return std::nullopt;
    return loginItem(name, url, row);
}

std::optional<VaultItem> BrowserCsvImporter::safariRow(const CsvRow &row)
{
    const QString url = row.trimmed(kUrl);
    QString name = row.trimmed(QStringLiteral("title"));
    if (name.isEmpty())
        name = hostFromUrl(url);
    if (name.isEmpty())
        return std::nullopt;
    VaultItem item = loginItem(name, url, row, QStringLiteral("otpauth"));
    item.notes = row.valueOrAbsent(QStringLiteral("notes"));
    return item;
}

std::optional<VaultItem> BrowserCsvImporter::lastPassRow(const CsvRow &row)
{
    const QString url = row.trimmed(kUrl);
    // LastPass marks a secure note by this fixed URL. It is tested before the name is settled,
    // because `hostFromUrl` would otherwise name an untitled note "sn".
    const bool secureNote = url == kLastPassNoteUrl;
    QString name = row.trimmed(QStringLiteral("name"));
    if (name.isEmpty())
        name = secureNote ? QStringLiteral("Note") : hostFromUrl(url);
    if (name.isEmpty())
        return std::nullopt;
    // A note takes neither the marker URL nor the user name and password cells; its text comes
    // from "extra", as a login's notes do.
    VaultItem item = secureNote ? newImportedItem(CipherType::SecureNote, name)
                                : loginItem(name, url, row, QStringLiteral("totp"));
    item.notes = row.valueOrAbsent(QStringLiteral("extra"));
    item.favorite = row.trimmed(QStringLiteral("fav")) == u"1";
    return item;
}
