#pragma once

#include <QtGlobal>

// From this many items on, a vault counts as big: what a change costs in proportion to the whole
// vault (searching it, working out the list's row changes) runs on the worker pool, as on the UI
// thread it would cost more than a frame per key.
inline constexpr qsizetype kBigVaultFrom = 2000;
