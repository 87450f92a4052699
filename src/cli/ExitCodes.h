#pragma once

namespace sorvane::cli {

// What sorvane-cli exits with.
inline constexpr int kExitOk = 0;      // everything asked was done
inline constexpr int kExitFailed = 1;  // something failed; each failure is named on stderr
inline constexpr int kExitUsage = 2;   // bad usage; nothing was changed
// Stopped by Ctrl-C (128 + SIGINT, as the shells report it).
inline constexpr int kExitInterrupted = 130;

}  // namespace sorvane::cli
