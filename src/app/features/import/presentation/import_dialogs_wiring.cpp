/*
 * Supplies the provider overrides through which the import's file source and third-party prompts
 * resolve to their Qt dialogs.
 */
#include "features/import/presentation/import_dialogs_wiring.h"

#include "features/import/presentation/qt_csv_file_source.h"
#include "features/import/presentation/qt_third_party_prompts.h"

std::vector<Override> importDialogsWiring()
{
    return {
        csvFileSourceProvider.overrideWith([](Ref &) { return std::make_shared<QtCsvFileSource>(); }),
        thirdPartyPromptsProvider.overrideWith([](Ref &) { return makeQtThirdPartyPrompts(); }),
    };
}
