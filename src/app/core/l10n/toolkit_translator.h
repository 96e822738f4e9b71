#pragma once

#include <QString>

#include <memory>

class QTranslator;

// Qt's own texts (standard dialogs, text-editing menus) in a catalogue language. The file
// dialog's texts, the answers of the box that asks before a file is replaced and the file
// system's column and kind names come from the catalogue: Qt's translations lack some of them
// ("Folder" in French, Italian and Spanish) and Qt has Brazilian Portuguese only, whose words
// ("arquivo", "salvar") are not those of the catalogue's European Portuguese. Every other text
// comes from Qt's translation of the language, for Portuguese from none.
std::unique_ptr<QTranslator> loadToolkitTranslator(const QString &language);

// Qt's translations for the time before the first window's localisation scope takes over (the
// scope drops them): a box shown at start-up then speaks the chosen language too.
void installStartupToolkitTranslator(const QString &language);
void removeStartupToolkitTranslator();
