/*
 * Resolves the preferred and system locales to one locale, loads its catalogue and carries the
 * language over to the root's QLocale and Qt's translator. The constructor and both setters go
 * through resolve(), which stops early when the locale has not changed. Lookups run the other way,
 * from an object up through its parents to a scope, whose catalogue AppLocalizations::of()
 * returns.
 */
#include "core/widgets/localization_scope.h"

#include "core/errors.h"
#include "core/l10n/locale_code.h"
#include "core/l10n/locale_resolution.h"
#include "core/l10n/toolkit_translator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTranslator>
#include <QWidget>

LocalizationScope::LocalizationScope(QWidget *root, const QString &preferredLocale, const QStringList &systemLocales)
    : QObject(root), m_root(root), m_preferred(preferredLocale), m_systemLocales(systemLocales)
{
    resolve();
}

LocalizationScope::~LocalizationScope()
{
    if (m_toolkitTranslator)
        QCoreApplication::removeTranslator(m_toolkitTranslator.get());
}

LocalizationScope *LocalizationScope::find(const QObject *context)
{
    const QObject *top = nullptr;
    for (const QObject *object = context; object; object = object->parent()) {
        // A scope is a child of its root, not an ancestor of the widgets it serves, so the direct
        // children of each ancestor are searched.
        if (auto scope = object->findChild<LocalizationScope *>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
        top = object;
    }
    // top is now the object without a parent, and this search covers its whole tree. A null
    // context leaves it null.
    return top ? top->findChild<LocalizationScope *>() : nullptr;
}

std::shared_ptr<const AppLocalizations> LocalizationScope::localizationsOfApplication()
{
    if (const auto near = localizationsNear(QApplication::activeWindow()))
        return near;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (const auto near = localizationsNear(window))
            return near;
    }
    return nullptr;
}

void LocalizationScope::setPreferredLocale(const QString &preferredLocale)
{
    m_preferred = preferredLocale;
    resolve();
}

void LocalizationScope::setSystemLocales(const QStringList &systemLocales)
{
    m_systemLocales = systemLocales;
    resolve();
}

void LocalizationScope::resolve()
{
    const QString locale = resolveAppLocale(m_preferred, m_systemLocales);
    // The null check lets the first call load a catalogue whatever the locale is.
    if (m_localizations && locale == m_locale)
        return;
    m_locale = locale;
    m_localizations = AppLocalizationsDelegate().load(locale).result();

    // Qt's own texts and locale-dependent controls follow the catalogue's language.
    const QString language = m_localizations->catalogueLocale();
    if (m_root)
        m_root->setLocale(QLocale(catalogueRegionLocale(language)));
    if (QCoreApplication::instance()) {
        removeStartupToolkitTranslator();
        // The assignment below destroys the old translator, so it is taken out of the application
        // first.
        if (m_toolkitTranslator)
            QCoreApplication::removeTranslator(m_toolkitTranslator.get());
        m_toolkitTranslator = loadToolkitTranslator(language);
        if (m_toolkitTranslator)
            QCoreApplication::installTranslator(m_toolkitTranslator.get());
    }
    // Emitted last, so that receivers find the new catalogue, QLocale and translator in place.
    Q_EMIT localizationsChanged();
}

std::shared_ptr<const AppLocalizations> AppLocalizations::of(const QObject *context)
{
    if (LocalizationScope *scope = LocalizationScope::find(context))
        return scope->localizations();
    throw StateError(QStringLiteral("AppLocalizations::of called outside a LocalizationScope"));
}
