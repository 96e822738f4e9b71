#pragma once

#include "l10n/app_localizations.h"

#include <QLocale>
#include <QObject>
#include <QStringList>

#include <memory>

class QTranslator;
class QWidget;

// Holds the message catalogue for every widget below root; AppLocalizations::of finds it by
// walking a widget's parent chain. The root view owns one and feeds it the user's preferred
// locale; when the resolved locale changes the scope loads the new catalogue, switches Qt's own
// translations and the root's QLocale to the same language, and emits localizationsChanged so
// screens render again at once.
class LocalizationScope : public QObject
{
    Q_OBJECT
public:
    // preferredLocale empty: no user choice; the system's language applies.
    explicit LocalizationScope(QWidget *root, const QString &preferredLocale = QString(),
                               const QStringList &systemLocales = QLocale::system().uiLanguages());
    ~LocalizationScope() override;

    // The nearest scope owned by context or one of its ancestors; else the scope held anywhere in
    // context's top-level window (a dialog parented to the main window, or the main window
    // itself, whose root view holds the scope lower down); or null.
    static LocalizationScope *find(const QObject *context);
    // The catalogue for a window that stands on its own (a file dialog with no parent): that of
    // the active window, else of the first top-level window that holds a scope.
    static std::shared_ptr<const AppLocalizations> localizationsOfApplication();
    // The catalogue of that scope; none outside every scope (where AppLocalizations::of throws).
    static std::shared_ptr<const AppLocalizations> localizationsNear(const QObject *context)
    {
        const LocalizationScope *scope = find(context);
        return scope ? scope->localizations() : nullptr;
    }

    std::shared_ptr<const AppLocalizations> localizations() const { return m_localizations; }
    QString locale() const { return m_locale; }

    void setPreferredLocale(const QString &preferredLocale);
    void setSystemLocales(const QStringList &systemLocales);

Q_SIGNALS:
    void localizationsChanged();

private:
    void resolve();

    QWidget *m_root;
    QString m_preferred;
    QStringList m_systemLocales;
    QString m_locale;
    std::shared_ptr<const AppLocalizations> m_localizations;
    std::unique_ptr<QTranslator> m_toolkitTranslator;
};
