#pragma once

#include "features/import/data/third_party_prompts.h"

#include <memory>

// The import sources' dialogs, each window-modal over the page that asked.
std::shared_ptr<ThirdPartyPrompts> makeQtThirdPartyPrompts();
