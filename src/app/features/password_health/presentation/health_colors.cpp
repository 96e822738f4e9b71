/*
 * Maps a score to a tone and a label, testing inclusive lower bounds from the top: 80 is green, 79
 * teal, 39 red.
 */
#include "features/password_health/presentation/health_colors.h"

#include "l10n/app_localizations.h"

ScoreBand scoreBand(int score)
{
    // The lambdas capture nothing, which lets them convert to ScoreBand's plain function pointer.
    if (score >= 80)
        return {Tone::Green, [](const AppLocalizations &l) { return l.healthScoreExcellent(); }};
    if (score >= 60)
        return {Tone::Teal, [](const AppLocalizations &l) { return l.healthScoreGood(); }};
    if (score >= 40)
        return {Tone::Orange, [](const AppLocalizations &l) { return l.healthScoreFair(); }};
    return {Tone::Red, [](const AppLocalizations &l) { return l.healthScorePoor(); }};
}
