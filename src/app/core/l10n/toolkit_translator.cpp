#include "core/l10n/toolkit_translator.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

std::unique_ptr<QTranslator> loadToolkitTranslator(const QString &language)
{
    auto translator = std::make_unique<QTranslator>();
    // QLocale("pt") is pt_BR, whose file is the only Portuguese one Qt ships.
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}
