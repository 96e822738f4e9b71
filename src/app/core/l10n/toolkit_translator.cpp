#include "core/l10n/toolkit_translator.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

std::unique_ptr<QTranslator> &startupTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

std::unique_ptr<QTranslator> loadToolkitTranslator(const QString &language)
{
    if (language == QLatin1String("pt"))
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

void installStartupToolkitTranslator(const QString &language)
{
    removeStartupToolkitTranslator();
    startupTranslator() = loadToolkitTranslator(language);
    if (startupTranslator())
        QCoreApplication::installTranslator(startupTranslator().get());
}

void removeStartupToolkitTranslator()
{
    if (!startupTranslator())
        return;
    QCoreApplication::removeTranslator(startupTranslator().get());
    startupTranslator().reset();
}
