#pragma once

// Ends the process at once with the given exit status: no event loop turn, no window closing and
// no destructors run, so nothing the application would write on its way out is written.
[[noreturn]] void exitProcessNow(int status);
