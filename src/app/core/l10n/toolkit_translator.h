#pragma once

#include <QString>

#include <memory>

class QTranslator;

// Qt's own translations (standard dialogs, text-editing menus) for a catalogue language, or null
// when Qt ships none for it. Portuguese gets none: Qt has only Brazilian Portuguese, whose words
// ("arquivo", "salvar") are not those of the catalogue's European Portuguese; the dialogs the
// application opens take their words from the catalogue instead.
std::unique_ptr<QTranslator> loadToolkitTranslator(const QString &language);

// Qt's translations for the time before the first window's localisation scope takes over (the
// scope drops them): a box shown at start-up then speaks the chosen language too.
void installStartupToolkitTranslator(const QString &language);
void removeStartupToolkitTranslator();
