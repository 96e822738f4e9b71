#pragma once

#include "core/theme/tone_colors.h"

class AppLocalizations;
class QString;

// The score's band: its label and colour.
struct ScoreBand
{
    Tone tone;
    QString (*label)(const AppLocalizations &);
};
ScoreBand scoreBand(int score);
