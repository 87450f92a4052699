#pragma once

#include <cstdint>

#include "model/MailMessage.h"

namespace sorvane::filter {

// The category texts the engine gives (a custom rule may give any other).
namespace category {
inline constexpr const char* kFriend = "Friend";
inline constexpr const char* kWhitelisted = "-";
inline constexpr const char* kBlacklisted = "Blacklisted";
inline constexpr const char* kRestored = "Restored";
inline constexpr const char* kVirus = "Virus";
inline constexpr const char* kImage = "IMG";
inline constexpr const char* kDnsbl = "DNSBL";
inline constexpr const char* kUrl = "URL";
inline constexpr const char* kTagged = "Tagged";
inline constexpr const char* kSpam = "Spam";
inline constexpr const char* kJunk = "Junk";
inline constexpr const char* kAccepted = "Accepted";
}  // namespace category

// The row colour of a message (0x00BBGGRR; 0 = the list's normal colour).
// With showSimple every junk category is drawn in one grey.
uint32_t CategoryColour(const model::MailMessage& message, bool showSimple);

}  // namespace sorvane::filter
