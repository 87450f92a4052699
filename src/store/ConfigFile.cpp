/*
 * Reads and writes sorvane.cfg, a line-based file whose meaning rests on position. ReadConfigFile
 * walks the settings keys in the fixed order of Keys(), then the zone, dictionary and account
 * sections, each ended by the next header line. FormatConfigFile writes the same sequence, with
 * the flag characters and TAB indents the reader strips, unscrambled passwords going back through
 * ScramblePassword.
 */
#include "store/ConfigFile.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "common/TextUtil.h"
#include "store/LineReader.h"
#include "store/Scramble.h"

namespace sorvane::store {
namespace {

// The marker and key lines are read with a 2048-byte buffer, the sections
// with a 1024-byte one.
constexpr size_t kKeyLineLength = 2047;
constexpr size_t kSectionLineLength = 1023;

constexpr const char* kCrLf = "\r\n";

// The next trimmed line; false (and "") at the end of the file.
bool ReadLine(LineReader& reader, std::string& line, size_t maxLength = kSectionLineLength) {
  std::string raw;
  const bool got = reader.Next(raw, maxLength);
  line = common::Trimmed(raw);
  return got;
}

// One settings key. `apply` gets the value from `valueAt` on, or "" when the line is no longer,
// and the whole line for flags that follow the value.
struct Key {
  const char* text;
  size_t valueAt;  // where the value starts: the key's length ("CheckMail" assumes its "=")
  std::function<void(AppConfig&, const std::string& value, const std::string& line)> apply;
};

void SetNumber(int32_t& field, const std::string& value) { field = ParseInt32(value); }

const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      {"CheckMail", 10, [](AppConfig& c, const std::string& v, const std::string&) { SetNumber(c.checkMail, v); }},
      {"Quarantine=", 11,
       [](AppConfig& c, const std::string& v, const std::string& line) {
         // ParseInt32 stops at the "-", so "Quarantine=1-" still sets quarantine to 1.
         SetNumber(c.quarantine, v);
         // "Quarantine=1-": a "-" after the twelfth character keeps viruses out.
         if (line.size() > 12 && line[12] == '-') c.skipVirusQuarantine = 0;
       }},
      {"QuarantineDays=", 15,
       [](AppConfig& c, const std::string& v, const std::string&) { SetNumber(c.quarantineDays, v); }},
      {"QuarantinePath=", 15,
       [](AppConfig& c, const std::string& v, const std::string&) { c.quarantinePath = common::Trimmed(v); }},
      {"SMTPServer=", 11,
       [](AppConfig& c, const std::string& v, const std::string&) { c.smtpServer = common::Trimmed(v); }},
      {"Authenticate=", 13,
       [](AppConfig& c, const std::string& v, const std::string&) { SetNumber(c.authenticate, v); }},
      {"AuthLogin=", 10,
       [](AppConfig& c, const std::string& v, const std::string&) { c.authLogin = common::Trimmed(v); }},
      {"AuthPasswd=", 11,
       [](AppConfig& c, const std::string& v, const std::string&) {
         c.authPasswd = common::Trimmed(UnscramblePassword(common::Trimmed(v)));
       }},
      {"AutoDelete=", 11, [](AppConfig& c, const std::string& v, const std::string&) { SetNumber(c.autoDelete, v); }},
      {"ShowTextOnly=", 13,
       [](AppConfig& c, const std::string& v, const std::string&) { SetNumber(c.showTextOnly, v); }},
      {"LearningFilter=", 15,
       [](AppConfig& c, const std::string& v, const std::string&) { SetNumber(c.learningFilter, v); }},
  };
  return keys;
}

void ReadAccounts(LineReader& reader, std::vector<model::MailAccount>& accounts) {
  std::vector<model::MailAccount> inFileOrder;
  std::string line;
  while (ReadLine(reader, line)) {
    // Blank lines between blocks are skipped. Any other line starts a block, led by a "-"
    // (disabled) or "+" flag when present.
    if (line.empty()) continue;
    model::MailAccount& account = inFileOrder.emplace_back();
    std::string_view name = line;
    if (name.front() == '-' || name.front() == '+') {
      account.disabled = name.front() == '-';
      name.remove_prefix(1);
    }
    account.name = common::Trimmed(name);
    ReadLine(reader, line);
    // The address line is optional and told apart only by its "@". Without one, this line is the
    // server, and the user and password follow.
    if (line.find('@') != std::string::npos) {
      account.address = line;
      ReadLine(reader, line);
    }
    account.server = line;
    ReadLine(reader, account.user);
    ReadLine(reader, line);
    std::string password = UnscramblePassword(line);
    if (!password.empty()) account.password = std::move(password);
  }
  // Each account went to the head of the list as it was read.
  accounts.insert(accounts.begin(), inFileOrder.rbegin(), inFileOrder.rend());
}

}  // namespace

int32_t ParseInt32(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Digits add up in 64 bits, held at INT32_MAX + 1, so no input overflows and "-2147483648"
    // still gives INT32_MIN. For example, "99999999999" stops at 2147483648 and clamps to
    // 2147483647.
    if (value > static_cast<long long>(INT32_MAX) + 1) value = static_cast<long long>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

void ReadConfigFile(std::string_view bytes, AppConfig& config, ConfigFileLists& lists) {
  LineReader reader(bytes);
  std::string line;
  ReadLine(reader, line, kKeyLineLength);
  // Without the marker, the first line is already the first key.
  if (line == "+") ReadLine(reader, line, kKeyLineLength);

  for (const Key& key : Keys()) {
    // Each key is sought once, in Keys() order, as a substring of the current line. A line that
    // lacks it stays for the next key, so a missing key keeps its field, and a key that comes
    // after a later one in the file is never matched.
    if (line.find(key.text) == std::string::npos) continue;
    const std::string value = key.valueAt < line.size() ? line.substr(key.valueAt) : std::string();
    key.apply(config, value, line);
    ReadLine(reader, line, kKeyLineLength);
  }
  // `line` is now taken for the "BlackList_DNS_Servers:" header, unchecked.

  while (ReadLine(reader, line)) {
    if (line == "Exclusions:") break;
    if (line.empty()) continue;
    // The line is trimmed, so its first character is the flag, and anything but "-" counts as
    // enabled.
    lists.dnsblServers.push_back({line.substr(1), line.front() != '-'});
  }

  // The line after "Exclusions:" is consumed whether or not it is the dictionaries header. Without
  // that header, the accounts start on the line that follows.
  ReadLine(reader, line);
  if (line == "Inactive Dictionaries:") {
    while (ReadLine(reader, line) && line != "Accounts:") {
      if (!line.empty() && line.front() == '-') lists.inactiveDictionaries.push_back(line.substr(1));
    }
  }
  ReadAccounts(reader, lists.accounts);
}

std::string FormatConfigFile(const AppConfig& c, const ConfigFileLists& lists) {
  std::string out;
  auto put = [&out](const std::string& text) { out += text + kCrLf; };
  put("+");
  put("CheckMail=" + std::to_string(c.checkMail));
  put("Quarantine=" + std::to_string(c.quarantine) + (c.skipVirusQuarantine == 0 ? "-" : ""));
  put("QuarantineDays=" + std::to_string(c.quarantineDays));
  put("QuarantinePath=" + c.quarantinePath);
  put("SMTPServer=" + c.smtpServer);
  put("Authenticate=" + std::to_string(c.authenticate));
  put("AuthLogin=" + c.authLogin);
  put("AuthPasswd=" + ScramblePassword(c.authPasswd));
  put("AutoDelete=" + std::to_string(c.autoDelete));
  put("ShowTextOnly=" + std::to_string(c.showTextOnly));
  // Written only when switched off, so that a file with the defaults stays
  // as older versions wrote and read it.
  if (c.learningFilter != 1) put("LearningFilter=" + std::to_string(c.learningFilter));
  put("BlackList_DNS_Servers:");
  // Each zone gets a TAB and its flag, which the reader drops. Empty zones are left out, since
  // their line would carry only the flag.
  for (const DnsblZoneLine& server : lists.dnsblServers)
    if (!server.zone.empty()) put(std::string("\t") + (server.enabled ? "+" : "-") + server.zone);
  put("Exclusions:");
  put("Inactive Dictionaries:");
  // Each name carries the "-" the reader requires.
  for (const std::string& name : lists.inactiveDictionaries) put("\t-" + name);
  put("Accounts:");
  for (const model::MailAccount& account : lists.accounts) {
    put(std::string(account.disabled ? "-" : "+") + "\t" + account.name);
    // The address is written only when it has an "@", since the reader tells the address line from
    // the server line by that character alone.
    if (!account.address.empty() && account.address.find('@') != std::string::npos) put("\t\t" + account.address);
    put("\t\t" + account.server);
    put("\t\t" + account.user);
    put("\t\t" + ScramblePassword(account.password));
  }
  return out;
}

}  // namespace sorvane::store
