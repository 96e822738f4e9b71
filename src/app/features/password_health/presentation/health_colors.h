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

// The badges of an item row, in their order, with their fixed texts.
inline constexpr char kWeakBadge[] = "Weak";
inline constexpr char kReusedBadge[] = "Reused";
inline constexpr char kPwnedBadge[] = "Pwned";
