// sorvane-cli show, set KEY VALUE, dnsbl add | remove | list
#include "cli/SettingCommands.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "cli/CommandArgs.h"
#include "cli/CommandInput.h"
#include "cli/ConsoleStore.h"
#include "cli/ConsoleText.h"
#include "cli/ConsoleUi.h"
#include "cli/ExitCodes.h"
#include "common/ControlBytes.h"
#include "common/ServerAddress.h"
#include "common/TextUtil.h"
#include "filter/Dnsbl.h"
#include "platform/TrustedCertificates.h"
#include "store/Scramble.h"

namespace sorvane::cli {
namespace {

// The largest int32_t value, used as the upper bound WholeNumber accepts for a Number setting.
constexpr int32_t kLargest = 2147483647;
// A DNS name is at most 253 characters.
constexpr size_t kLongestZone = 253;

// Decides how set checks a value and which setter it calls: Number and Flag go through setNumber,
// every other kind through setText.
enum class Kind { Number, Flag, Text, OptionalText, SmtpServer, CertificateFile, Password };

// A setting that `set` changes and `show` prints, and where its value lives.
struct SettableKey {
  const char* name;
  Kind kind;
  // Filled only for Number and Flag keys and null otherwise; RunSetCommand calls it only for those
  // two kinds.
  std::function<void(store::AppConfig&, int32_t)> setNumber;
  // Filled only for the text kinds; RunSetCommand calls it for every kind except Number and Flag.
  std::function<void(store::AppConfig&, const std::string&)> setText;
  // The text `show` prints for the key; for AuthPasswd it yields only "(set)" or an empty string,
  // never the password.
  std::function<std::string(const store::AppConfig&)> shown;
};

// The table is built on the first call as a function-local static and lives until exit, so the
// pointer RunSetCommand keeps into it stays valid. Its order is the order `show` prints and
// KeyNames lists.
const std::vector<SettableKey>& Keys() {
  using C = store::AppConfig;
  // Wraps a pointer to an int32_t member in a getter that prints the number in decimal.
  auto number = [](int32_t C::*field) {
    return std::function<std::string(const C&)>([field](const C& c) { return std::to_string(c.*field); });
  };
  // Wraps a pointer to a string member in a getter that returns it unchanged; `show` escapes
  // control bytes afterwards.
  auto text = [](std::string C::*field) {
    return std::function<std::string(const C&)>([field](const C& c) { return c.*field; });
  };
  static const std::vector<SettableKey> keys = {
      {"CheckMail", Kind::Number, [](C& c, int32_t v) { c.checkMail = v; }, nullptr, number(&C::checkMail)},
      {"Quarantine", Kind::Flag, [](C& c, int32_t v) { c.quarantine = v; }, nullptr, number(&C::quarantine)},
      {"skipVirusQuarantine", Kind::Flag, [](C& c, int32_t v) { c.skipVirusQuarantine = v; }, nullptr,
       number(&C::skipVirusQuarantine)},
      {"QuarantineDays", Kind::Number, [](C& c, int32_t v) { c.quarantineDays = v; }, nullptr,
       number(&C::quarantineDays)},
      {"QuarantinePath", Kind::Text, nullptr, [](C& c, const std::string& v) { c.quarantinePath = v; },
       text(&C::quarantinePath)},
      {"SMTPServer", Kind::SmtpServer, nullptr, [](C& c, const std::string& v) { c.smtpServer = v; },
       text(&C::smtpServer)},
      {"Authenticate", Kind::Flag, [](C& c, int32_t v) { c.authenticate = v; }, nullptr, number(&C::authenticate)},
      {"AuthLogin", Kind::OptionalText, nullptr, [](C& c, const std::string& v) { c.authLogin = v; },
       text(&C::authLogin)},
      {"AuthPasswd", Kind::Password, nullptr, [](C& c, const std::string& v) { c.authPasswd = v; },
       [](const C& c) { return std::string(c.authPasswd.empty() ? "" : "(set)"); }},
      {"AutoDelete", Kind::Flag, [](C& c, int32_t v) { c.autoDelete = v; }, nullptr, number(&C::autoDelete)},
      {"ShowTextOnly", Kind::Flag, [](C& c, int32_t v) { c.showTextOnly = v; }, nullptr, number(&C::showTextOnly)},
      {"LearningFilter", Kind::Flag, [](C& c, int32_t v) { c.learningFilter = v; }, nullptr,
       number(&C::learningFilter)},
      {"TrustedCertificates", Kind::CertificateFile, nullptr,
       [](C& c, const std::string& v) { c.trustedCertificates = v; }, text(&C::trustedCertificates)},
      {"MessageCache", Kind::Flag, [](C& c, int32_t v) { c.messageCache = v; }, nullptr, number(&C::messageCache)},
  };
  return keys;
}

// Builds the list of key names, comma-separated and in table order, for usage messages, e.g.
// "CheckMail, Quarantine, skipVirusQuarantine, ...".
std::string KeyNames() {
  std::string names;
  for (const SettableKey& key : Keys()) names += (names.empty() ? "" : ", ") + std::string(key.name);
  return names;
}


// "smtpuser@smtp.example.org": whom the SMTP password is for.
std::string SmtpPasswordOwner(const store::AppConfig& config) {
  // When the configured server does not parse, a generic phrase stands in for the host.
  std::optional<common::ServerAddress> server = common::ParseServerAddress(config.smtpServer, common::kSmtpScheme);
  const std::string host = server ? server->host : "the SMTP server";
  return config.authLogin.empty() ? host : config.authLogin + "@" + host;
}

// The certificate file's absolute path, once it is known to hold certificates.
std::optional<std::string> CertificateFile(const CommandContext& context, const std::string& given,
                                           std::string& problem) {
  // The `true` lets an empty value through, and it returns at once as an empty string, so clearing
  // the setting reads no file.
  std::optional<std::string> text = ConfigField("TrustedCertificates", given, true, problem);
  if (!text || text->empty()) return text;
  // A relative path is resolved against the folder the command was started from, so the stored
  // path does not depend on a later working folder.
  const std::string path = FromStartFolder(context, *text);
  std::string why;
  // A negative count means the file could not be read, with the reason in `why`; zero means it was
  // read but holds no PEM certificate. Both cases set `problem` and return nullopt.
  const int count = platform::CountPemCertificates(path, why);
  if (count < 0) {
    problem = "cannot read the certificate file '" + path + "': " + why;
  } else if (count == 0) {
    problem = "'" + path + "' holds no certificate in PEM form (-----BEGIN CERTIFICATE-----)";
  } else {
    return path;
  }
  return std::nullopt;
}

}  // namespace

int RunShowCommand(const std::vector<std::string>& args, const CommandContext& context) {
  if (!args.empty()) return UsageError(context, "show", "show takes no arguments");
  // Loads for reading only; a failed load gives kExitFailed.
  CommandStore run(context);
  if (!run.Load(FolderUse::Read)) return kExitFailed;
  for (const SettableKey& key : Keys()) {
    // Control bytes in a stored value are escaped so each setting stays on its own line.
    const std::string value = common::EscapeControlBytes(key.shown(run.data().config));
    // An empty value prints the key name alone, with no trailing space.
    context.io.out << key.name << (value.empty() ? "" : " " + value) << "\n";
  }
  return kExitOk;
}

int RunSetCommand(const std::vector<std::string>& args, const CommandContext& context) {
  if (args.empty()) return UsageError(context, "set", "set needs a key and a value; the keys are " + KeyNames());
  const SettableKey* key = nullptr;
  for (const SettableKey& candidate : Keys())
    if (common::EqualsNoCase(candidate.name, args[0])) key = &candidate;
  if (key == nullptr) return UsageError(context, "set", "unknown key '" + args[0] + "'; the keys are " + KeyNames());

  // The value is checked before anything is loaded, so bad input changes nothing.
  std::function<void(store::AppConfig&)> apply;
  // AuthPasswd takes no value on the command line. The password is read only after loading because
  // the prompt names the login and server from the loaded configuration.
  if (key->kind == Kind::Password) {
    if (args.size() != 1)
      return UsageError(context, "set", "set AuthPasswd reads the password from standard input, not the command line");
  } else {
    if (args.size() != 2) return UsageError(context, "set", std::string("set ") + key->name + " needs exactly one value");
    const std::string& given = args[1];
    std::string problem;
    std::optional<std::string> value;
    switch (key->kind) {
      case Kind::Number:
      case Kind::Flag:
        // A Flag accepts 0 through 1 and a Number 0 through kLargest; "2" given for a Flag fails
        // with a message that it takes "0 or 1".
        if (const std::optional<int32_t> number = WholeNumber(given, 0, key->kind == Kind::Flag ? 1 : kLargest)) {
          apply = [key, v = *number](store::AppConfig& c) { key->setNumber(c, v); };
        } else {
          problem = std::string(key->name) + " takes " + (key->kind == Kind::Flag ? "0 or 1" : "a whole number") +
                    ", not '" + given + "'";
        }
        break;
      case Kind::SmtpServer:
        // A blank or whitespace-only value is stored as "" and clears the server; anything else
        // must parse as an SMTP server address.
        value = common::Trimmed(given).empty() ? std::optional<std::string>("")
                                               : ServerField(key->name, given, common::kSmtpScheme, problem);
        break;
      case Kind::CertificateFile:
        value = CertificateFile(context, given, problem);
        break;
      default:
        // Covers Text and OptionalText; only OptionalText accepts an empty value.
        value = ConfigField(key->name, given, key->kind == Kind::OptionalText, problem);
        break;
    }
    // The Number and Flag branch sets `apply` itself and leaves `value` empty, so the check below
    // catches failures from both paths.
    if (value) apply = [key, v = *value](store::AppConfig& c) { key->setText(c, v); };
    if (!apply) return UsageError(context, "set", problem);
  }

  CommandStore run(context);
  // The data is loaded for writing only after the value has passed its checks, so bad input never
  // reaches the files.
  if (!run.Load(FolderUse::Write)) return kExitFailed;
  if (key->kind == Kind::Password) {
    std::optional<std::string> password = ReadPassword(context, SmtpPasswordOwner(run.data().config));
    if (!password) return UsageError(context, "set", "set AuthPasswd reads the password from standard input; none came");
    // Checked before `apply` is built, so a password the configuration file would not store
    // exactly is refused rather than saved altered.
    if (!store::PasswordSurvivesFile(*password))
      return UsageError(context, "set",
                        "this password cannot be kept in sorvane.cfg (blanks at its ends, or bytes it cannot hold)");
    apply = [key, v = *password](store::AppConfig& c) { key->setText(c, v); };
  }
  // The change is applied to the loaded configuration and everything is saved; the result of Save
  // is the exit code.
  apply(run.data().config);
  return run.Save();
}

int RunDnsblCommand(const std::vector<std::string>& args, const CommandContext& context) {
  // A missing action becomes "" and falls through to the "dnsbl needs add, remove or list"
  // message.
  const std::string action = args.empty() ? "" : args[0];
  if (action == "list") {
    std::string problem;
    // Only --header is accepted after "list"; any operand is refused just below.
    std::optional<CommandArgs> parsed =
        ParseCommandArgs(std::vector<std::string>(args.begin() + 1, args.end()), {{"--header"}, {}}, "dnsbl list",
                         problem);
    if (!parsed) return UsageError(context, "dnsbl", problem);
    if (!parsed->operands.empty()) return UsageError(context, "dnsbl", "dnsbl list takes no arguments");
    CommandStore run(context);
    if (!run.Load(FolderUse::Read)) return kExitFailed;
    if (parsed->Has("--header")) context.io.out << TabSeparatedLine({"zone", "state"});
    for (const model::DnsblServer& server : run.data().store.dnsblServers)
      context.io.out << TabSeparatedLine({server.zone, server.enabled ? "enabled" : "disabled"});
    return kExitOk;
  }
  if (action != "add" && action != "remove")
    return UsageError(context, "dnsbl",
                      action.empty() ? "dnsbl needs add, remove or list" : "unknown dnsbl command: " + action);
  // Both add and remove take exactly one zone after the action word.
  if (args.size() != 2) return UsageError(context, "dnsbl", "dnsbl " + action + " needs one zone");
  const std::string zone = common::Trimmed(args[1]);
  // A zone is refused when it is empty after trimming, longer than 253 bytes, contains a space or
  // contains any control byte; "bl example.org", for instance, fails.
  if (zone.empty() || zone.size() > kLongestZone || zone.find(' ') != std::string::npos ||
      std::any_of(zone.begin(), zone.end(), common::IsControlByte))
    return UsageError(context, "dnsbl", "'" + args[1] + "' is not a DNS zone");

  CommandStore run(context);
  if (!run.Load(FolderUse::Write)) return kExitFailed;
  auto& servers = run.data().store.dnsblServers;
  // Zones compare without regard to case, so adding "BL.Example.org" is refused while
  // "bl.example.org" is listed.
  const auto listed = [&](const model::DnsblServer& server) { return common::EqualsNoCase(server.zone, zone); };
  if (action == "add") {
    if (std::any_of(servers.begin(), servers.end(), listed))
      return UsageError(context, "dnsbl", "the zone '" + zone + "' is listed already");
    filter::AddDnsblServer(run.data().store, zone, 1);
  } else if (std::erase_if(servers, listed) == 0) {
    return UsageError(context, "dnsbl", "the zone '" + zone + "' is not listed");
  }
  return run.Save();
}

}  // namespace sorvane::cli
