#pragma once

// Whether the server vault's keys are in memory.
enum class LockState { Locked, Unlocked };
