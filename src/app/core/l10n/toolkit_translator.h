#pragma once

#include <QString>

#include <memory>

class QTranslator;

// Qt's own translations (standard dialogs, text-editing menus) for a catalogue language, or null
// when Qt ships none for it. Qt has only Brazilian Portuguese, which serves "pt" as well.
std::unique_ptr<QTranslator> loadToolkitTranslator(const QString &language);
