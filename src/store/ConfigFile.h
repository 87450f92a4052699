#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/MailAccount.h"
#include "store/AppConfig.h"

namespace sorvane::store {

inline constexpr const char* kConfigFileName = "sorvane.cfg";

// One "BlackList_DNS_Servers:" line: the zone as written (the first
// character after the TAB is the flag and is not part of it).
struct DnsblZoneLine {
  std::string zone;
  bool enabled = true;
};

// The sections of sorvane.cfg beside the settings.
struct ConfigFileLists {
  std::vector<DnsblZoneLine> dnsblServers;        // in file order (read) / list order (write)
  std::vector<std::string> inactiveDictionaries;  // names, in file order / set order
  std::vector<model::MailAccount> accounts;       // newest first: file order reversed when read
};

// Reads sorvane.cfg: an optional "+" marker line, then the keys in their
// fixed order (a missing key keeps the field's value; a key out of order is
// not recognised), the DNSBL zones, the inactive dictionaries and the
// account blocks, taken line by line by position. Never fails: malformed
// content is skipped or read as 0 as it comes.
void ReadConfigFile(std::string_view bytes, AppConfig& config, ConfigFileLists& lists);

// The file's bytes: every line ending in CR LF, the accounts from the head
// of the list, passwords scrambled.
std::string FormatConfigFile(const AppConfig& config, const ConfigFileLists& lists);

// atoi with 32-bit results: leading blanks, a sign, digits; 0 when none;
// out-of-range values saturate.
int32_t ParseInt32(std::string_view text);

}  // namespace sorvane::store
