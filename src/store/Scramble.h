#pragma once

#include <string>
#include <string_view>

namespace sorvane::store {

// The base offset K of the password scrambling in sorvane.cfg.
inline constexpr int kScrambleOffset = 5;

// The stored form of a password: byte i raised by K + i (modulo 256).
std::string ScramblePassword(std::string_view password);
// The inverse; stops at the first zero byte.
std::string UnscramblePassword(std::string_view stored);
// Whether a password read back from sorvane.cfg equals the one saved: its
// stored form must hold no LF or zero byte and the reader's trimming must
// not change it (no white space at its ends, none created by scrambling).
bool PasswordSurvivesFile(std::string_view password);

}  // namespace sorvane::store
