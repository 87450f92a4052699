#pragma once

#include <cstdint>
#include <string>

#include "model/ListStore.h"

namespace sorvane::filter {

// The filter's learning operations on the store's lists. Unless the store is
// loading, each one re-marks the messages already held, so the bins always
// agree with the lists. Callers hold the store lock.

// The sender becomes rejected: off the whitelist and friend list, its own
// exception dropped, onto the reject list; its other messages turn
// "Blacklisted". The user's own account addresses are never rejected.
void AddToReject(model::ListStore& store, const std::string& address);
// The sender becomes a friend; its messages turn "Friend" and lose their junk tags.
void AddFriend(model::ListStore& store, const std::string& address);
void RemoveFriend(model::ListStore& store, const std::string& address);
void RemoveReject(model::ListStore& store, const std::string& address);
void AddWhite(model::ListStore& store, const std::string& address);
void RemoveWhite(model::ListStore& store, const std::string& address);
// The reject or friend list pattern for every sender of an address's domain:
// "*@domain"; an address without "@" stands for itself.
std::string DomainPattern(const std::string& address);
void AddContact(model::ListStore& store, const std::string& address);
void RemoveContact(model::ListStore& store, const std::string& address);

// Adds a link in its normalised form (a URL file line may carry its two
// "D:" dates in front); links of a few big legitimate sites are never added.
// Messages that contain it turn "URL".
void AddUrl(model::ListStore& store, const std::string& text, bool checkDuplicate);
// Whether the link's normalised form is listed; counts the match.
bool IsListedUrl(model::ListStore& store, const std::string& url);
// Removes every entry of the link; its junk messages are classified afresh.
void RemoveUrl(model::ListStore& store, const std::string& url);

// Learns a junk body checksum (not when dated more than 60 days ago); the
// messages with it are classified afresh.
void AddChecksum(model::ListStore& store, int32_t checksum, const std::string& from, const std::string& subject,
                 const std::string& dateText);
// The listed entry for a checksum (its last match set to now), or null.
model::ChecksumEntry* IsListedChecksum(model::ListStore& store, int32_t checksum);
void RemoveChecksum(model::ListStore& store, int32_t checksum);

// The normalised forms of a message's links, in list order (cached).
const std::vector<std::string>& NormalisedUrls(model::MailMessage& message);

}  // namespace sorvane::filter
