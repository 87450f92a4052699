/*
 * Turns a password into the byte-shifted form stored in the configuration file and back again, and
 * checks that a password will read back unchanged after the file's line splitting and trimming.
 */
#include "store/Scramble.h"

#include "common/TextUtil.h"

namespace sorvane::store {

// The file keeps lines of at most 1023 bytes; an account password line
// starts with two TABs.
constexpr size_t kLongestPassword = 1000;

std::string ScramblePassword(std::string_view password) {
  std::string out(password);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) + kScrambleOffset + i);
  return out;
}

std::string UnscramblePassword(std::string_view stored) {
  std::string out;
  for (size_t i = 0; i < stored.size() && stored[i] != '\0'; ++i)
    out += static_cast<char>(static_cast<unsigned char>(stored[i]) - kScrambleOffset - i);
  return out;
}

bool PasswordSurvivesFile(std::string_view password) {
  if (password.size() > kLongestPassword) return false;
  const std::string stored = ScramblePassword(password);
  if (stored.find('\n') != std::string::npos || stored.find('\0') != std::string::npos) return false;
  // Trims the stored form as the reader would, then trims the unscrambled result; a change from
  // either trim makes the comparison fail.
  return common::Trimmed(UnscramblePassword(common::Trimmed(stored))) == password;
}

}  // namespace sorvane::store
