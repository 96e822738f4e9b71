/*
 * Makes the item detail's URL marks come from the URL-safety report instead of the default.
 */
#include "features/url_safety/presentation/url_safety_wiring.h"

#include "features/url_safety/presentation/url_safety_marks_adapter.h"
#include "features/vault/presentation/detail/url_safety_marks.h"

std::vector<Override> urlSafetyWiring()
{
    return {
        urlSafetyMarksProvider.overrideWith(makeUrlSafetyMarks),
    };
}
