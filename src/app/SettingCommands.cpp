// sorvane-cli set KEY VALUE, dnsbl add | remove ZONE
#include <functional>
#include <optional>

#include "app/CommandInput.h"
#include "app/ConfigCommands.h"
#include "app/ConsoleStore.h"
#include "app/ConsoleText.h"
#include "common/TextUtil.h"
#include "filter/Dnsbl.h"
#include "store/Scramble.h"

namespace sorvane::app {
namespace {

// Exit codes are 0 on success, 1 when the data could not be loaded or saved, and 2 for a usage
// error reported through Bad.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// This is the top of the range allowed for Number keys, the largest int32_t.
constexpr int32_t kLargest = 2147483647;

// Writes the problem to standard error after the program's name and returns the usage code, so
// callers can return its result directly.
int Bad(CommandStreams& io, const std::string& problem) {
  io.err << ConsoleText("sorvane-cli: " + problem) << "\n";
  return kExitUsage;
}

// Picks how a value is checked: Number and Flag go through setNumber, Text and OptionalText
// through ConfigField and then setText, and Password is read from standard input.
enum class Kind { Number, Flag, Text, OptionalText, Password };

// A setting that `set` may change, and where its value goes: the keys of
// sorvane.cfg, and MessageCache of the settings file.
struct SettableKey {
  const char* name;
  Kind kind;
  // Each key sets only the setter that matches its kind; the other one is null.
  std::function<void(store::AppConfig&, int32_t)> setNumber;
  std::function<void(store::AppConfig&, const std::string&)> setText;
};

// The table is built once, on first use, and its order is the order KeyNames lists.
const std::vector<SettableKey>& Keys() {
  using C = store::AppConfig;
  static const std::vector<SettableKey> keys = {
      {"CheckMail", Kind::Number, [](C& c, int32_t v) { c.checkMail = v; }, nullptr},
      {"Quarantine", Kind::Flag, [](C& c, int32_t v) { c.quarantine = v; }, nullptr},
      {"QuarantineDays", Kind::Number, [](C& c, int32_t v) { c.quarantineDays = v; }, nullptr},
      {"QuarantinePath", Kind::Text, nullptr, [](C& c, const std::string& v) { c.quarantinePath = v; }},
      {"SMTPServer", Kind::OptionalText, nullptr, [](C& c, const std::string& v) { c.smtpServer = v; }},
      {"Authenticate", Kind::Flag, [](C& c, int32_t v) { c.authenticate = v; }, nullptr},
      {"AuthLogin", Kind::OptionalText, nullptr, [](C& c, const std::string& v) { c.authLogin = v; }},
      {"AuthPasswd", Kind::Password, nullptr, [](C& c, const std::string& v) { c.authPasswd = v; }},
      {"AutoDelete", Kind::Flag, [](C& c, int32_t v) { c.autoDelete = v; }, nullptr},
      {"ShowTextOnly", Kind::Flag, [](C& c, int32_t v) { c.showTextOnly = v; }, nullptr},
      {"LearningFilter", Kind::Flag, [](C& c, int32_t v) { c.learningFilter = v; }, nullptr},
      {"MessageCache", Kind::Flag, [](C& c, int32_t v) { c.messageCache = v; }, nullptr},
  };
  return keys;
}

std::string KeyNames() {
  std::string names;
  // Joins the names with a comma and a space, e.g. "CheckMail, Quarantine, ...".
  for (const SettableKey& key : Keys()) names += (names.empty() ? "" : ", ") + std::string(key.name);
  return names;
}

bool SameZone(const std::string& a, const std::string& b) { return common::EqualsNoCase(a, b); }

}  // namespace

int RunSetCommand(const std::vector<std::string>& args, CommandStreams io, common::ErrorReporter& errors,
                  const std::string& dictionaryFolder) {
  if (args.empty()) return Bad(io, "set needs a key and a value; the keys are " + KeyNames());
  const SettableKey* key = nullptr;
  for (const SettableKey& candidate : Keys())
    if (common::EqualsNoCase(candidate.name, args[0])) key = &candidate;
  if (key == nullptr) return Bad(io, "unknown key '" + args[0] + "'; the keys are " + KeyNames());

  // Check the value before anything is loaded, so bad input changes nothing.
  std::function<void(store::AppConfig&)> apply;
  if (key->kind == Kind::Password) {
    // A password given on the command line is refused; only the key may be given there.
    if (args.size() != 1) return Bad(io, "set AuthPasswd reads the password from standard input, not the command line");
    std::optional<std::string> password = ReadSecretLine(io.in);
    if (!password) return Bad(io, "set AuthPasswd reads the password from standard input; none came");
    // Refuses a password that would not read back the same from the config file.
    if (!store::PasswordSurvivesFile(*password))
      return Bad(io, "this password cannot be kept in sorvane.cfg (blanks at its ends, or bytes it cannot hold)");
    // The lambda keeps a copy of the value and the key pointer; the pointer stays valid because
    // the key table is static.
    apply = [key, value = *password](store::AppConfig& c) { key->setText(c, value); };
  } else {
    if (args.size() != 2) return Bad(io, std::string("set ") + key->name + " needs exactly one value");
    const std::string& given = args[1];
    if (key->kind == Kind::Number || key->kind == Kind::Flag) {
      // Flags accept 0 to 1 and numbers accept 0 to kLargest, so "2" for Authenticate is rejected.
      const std::optional<int32_t> number = WholeNumber(given, 0, key->kind == Kind::Flag ? 1 : kLargest);
      if (!number)
        return Bad(io, std::string(key->name) + " takes " + (key->kind == Kind::Flag ? "0 or 1" : "a whole number") +
                           ", not '" + given + "'");
      apply = [key, value = *number](store::AppConfig& c) { key->setNumber(c, value); };
    } else {
      std::string problem;
      std::optional<std::string> text = ConfigField(key->name, given, key->kind == Kind::OptionalText, problem);
      if (!text) return Bad(io, problem);
      apply = [key, value = *text](store::AppConfig& c) { key->setText(c, value); };
    }
  }

  // Because loading comes only after validation, a rejected value never touches the files, and a
  // failed load returns 1 without writing anything.
  ConsoleStore data(errors, dictionaryFolder);
  if (!data.Load()) return kExitFailed;
  apply(data.config);
  return data.Save() ? kExitOk : kExitFailed;
}

int RunDnsblCommand(const std::vector<std::string>& args, CommandStreams io, common::ErrorReporter& errors,
                    const std::string& dictionaryFolder) {
  const std::string action = args.empty() ? "" : args[0];
  if (action != "add" && action != "remove")
    return Bad(io, action.empty() ? "dnsbl needs add or remove" : "unknown dnsbl command: " + action);
  if (args.size() != 2) return Bad(io, "dnsbl " + action + " needs one zone");
  const std::string zone = common::Trimmed(args[1]);
  // Rejects a zone that is empty after trimming, longer than 253 characters, or contains a space,
  // tab, CR, LF or NUL; the explicit length of 5 keeps the NUL in the set.
  if (zone.empty() || zone.find_first_of(std::string(" \t\r\n\0", 5)) != std::string::npos || zone.size() > 253)
    return Bad(io, "'" + args[1] + "' is not a DNS zone");

  ConsoleStore data(errors, dictionaryFolder);
  if (!data.Load()) return kExitFailed;
  auto& servers = data.store.dnsblServers;
  // Zones compare case-insensitively, so adding "ZONE.TEST" when "zone.test" is listed is refused.
  const auto listed = [&](const model::DnsblServer& server) { return SameZone(server.zone, zone); };
  if (action == "add") {
    if (std::any_of(servers.begin(), servers.end(), listed))
      return Bad(io, "the zone '" + zone + "' is listed already");
    filter::AddDnsblServer(data.store, zone, 1);
  } else if (std::erase_if(servers, listed) == 0) {
    return Bad(io, "the zone '" + zone + "' is not listed");
  }
  // Both branches that changed the list end here, and Save's result decides the exit code.
  return data.Save() ? kExitOk : kExitFailed;
}

}  // namespace sorvane::app
