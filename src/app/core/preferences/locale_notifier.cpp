/*
 * Loads the chosen language from storage and saves a new choice. Saving brings the code into its
 * current form first and publishes only after the write has completed, so a failed write leaves
 * the published choice unchanged.
 */
#include "core/preferences/locale_notifier.h"

#include "core/storage/secure_storage_service.h"

#include <QHash>

QString LocaleNotifier::canonicalLanguageCode(const QString &code)
{
    static const QHash<QString, QString> replaced = {
        {"iw", "he"},   {"in", "id"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"},
        {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"},
        {"cka", "cmr"}, {"cmk", "xch"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"hrr", "jal"},
        {"ibi", "opa"}, {"kgh", "kml"}, {"lcq", "ppr"}, {"mst", "mry"}, {"myt", "mry"}, {"sca", "hle"},
        {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tnf", "prs"}, {"ybd", "rki"}, {"yma", "lrr"},
    };
    // The table's keys are lower case, so the case is folded before the lookup: "IW" becomes "iw"
    // and then "he", while "DE" has no entry and comes back as "de".
    const QString lower = code.toLower();
    return replaced.value(lower, lower);
}

QCoro::Task<std::optional<QString>> LocaleNotifier::build()
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    auto reading = storage.getPreferredLocale();
    std::optional<QString> stored = co_await reading;
    co_return stored;
}

QCoro::Task<> LocaleNotifier::setLocale(std::optional<QString> languageCode)
{
    SecureStorageService &storage = ref().read(secureStorageProvider);
    std::optional<QString> stored;
    // Having no choice stays an empty optional down to storage; only a real code is normalized.
    if (languageCode)
        stored = canonicalLanguageCode(*languageCode);
    auto writing = storage.savePreferredLocale(stored);
    co_await writing;
    setState(AsyncValue<std::optional<QString>>::data(languageCode));
}
