// sorvane-cli account add | set | password | list | remove
#include "cli/AccountCommand.h"

#include <optional>

#include "cli/CommandArgs.h"
#include "cli/CommandInput.h"
#include "cli/ConsoleStore.h"
#include "cli/ConsoleText.h"
#include "cli/ConsoleUi.h"
#include "cli/ExitCodes.h"
#include "common/ServerAddress.h"
#include "common/TextUtil.h"
#include "store/Scramble.h"

namespace sorvane::cli {
namespace {

// The fields of an account that the line may give; unset: not given.
struct AccountFields {
  // An empty optional means the option was not on the line, so Set changes only what was given.
  std::optional<std::string> name, server, user, address;
  std::optional<bool> disabled;
};

// Checks every given field as the configuration file and the sessions will
// read it; the first problem found is named.
bool CheckFields(const CommandArgs& parsed, AccountFields& fields, std::string& problem) {
  // Returns true when the option is absent. Otherwise ConfigField checks the value, and an empty
  // result means it has written the reason into `problem`.
  auto take = [&](const char* option, const char* what, std::optional<std::string>& into, bool mayBeEmpty) {
    std::optional<std::string> given = parsed.Value(option);
    if (!given) return true;
    into = ConfigField(what, *given, mayBeEmpty, problem);
    return into.has_value();
  };
  // The || chain stops at the first failing field, so `problem` names only that one; only the
  // address may be given empty, which clears it.
  if (!take("--name", "the name", fields.name, false) || !take("--user", "the user", fields.user, false) ||
      !take("--address", "the address", fields.address, true))
    return false;
  // The server is checked as a POP3 server setting.
  if (std::optional<std::string> server = parsed.Value("--server")) {
    fields.server = ServerField("the server", *server, common::kPop3Scheme, problem);
    if (!fields.server) return false;
    // The file tells an address from a server by its "@".
    if (fields.server->find('@') != std::string::npos) {
      problem = "the server '" + *fields.server + "' is not a server name (it holds an '@')";
      return false;
    }
  }
  // An address without "@" would be read back as the server.
  if (fields.address && !fields.address->empty() && fields.address->find('@') == std::string::npos) {
    problem = "the address '" + *fields.address + "' has no '@'";
    return false;
  }
  if (parsed.Has("--enable") && parsed.Has("--disable")) {
    problem = "--enable and --disable exclude each other";
    return false;
  }
  if (parsed.Has("--enable")) fields.disabled = false;
  // Add knows --disabled and Set knows --disable; either one turns the account off.
  if (parsed.Has("--disable") || parsed.Has("--disabled")) fields.disabled = true;
  return true;
}

// "joe@pop.example.org": whom a password is for.
std::string PasswordOwner(const std::string& user, const std::string& server) {
  // When the server setting parses, only its host goes into the owner; otherwise the setting is
  // used as typed.
  std::optional<common::ServerAddress> address = common::ParseServerAddress(server, common::kPop3Scheme);
  return user + "@" + (address ? address->host : server);
}

// A password from standard input that sorvane.cfg can keep; none with the problem named.
std::optional<std::string> NewPassword(const CommandContext& context, const std::string& owner) {
  // An empty result means standard input gave no password.
  std::optional<std::string> password = ReadPassword(context, owner);
  if (!password) {
    UsageError(context, "account", "the password is read from standard input; none came");
    return std::nullopt;
  }
  // A password the configuration file could not hold is refused here, before anything is saved.
  if (!store::PasswordSurvivesFile(*password)) {
    UsageError(context, "account",
               "this password cannot be kept in sorvane.cfg (blanks at its ends, or bytes it cannot hold)");
    return std::nullopt;
  }
  return password;
}

// Names are compared exactly, so callers trim the operand first. The first match is returned.
model::MailAccount* FindAccount(ConsoleStore& data, const std::string& name) {
  for (model::MailAccount& account : data.store.accounts)
    if (account.name == name) return &account;
  return nullptr;
}

// The words after the subcommand: the options of `known`, the operands counted.
std::optional<CommandArgs> Arguments(const std::vector<std::string>& args, const KnownOptions& known,
                                     const std::string& subcommand, size_t operands, const CommandContext& context,
                                     const std::string& operandName) {
  std::string problem;
  // args[0] is the subcommand, already matched by RunAccountCommand, so it is skipped.
  std::optional<CommandArgs> parsed = ParseCommandArgs(
      std::vector<std::string>(args.begin() + 1, args.end()), known, "account " + subcommand, problem);
  // The operand count must match exactly: "account set" without a name gives "account set needs
  // the account's name", and "account list x" gives "account list takes no arguments".
  if (parsed && parsed->operands.size() != operands) {
    problem = "account " + subcommand + (operands == 0 ? " takes no arguments" : " needs " + operandName);
    parsed.reset();
  }
  // Both parse and count problems are reported here, so callers only return kExitUsage.
  if (!parsed) UsageError(context, "account " + subcommand, problem);
  return parsed;
}


int Add(const std::vector<std::string>& args, const CommandContext& context) {
  // The first set holds bare flags and the second holds options that take a value.
  const KnownOptions known{{"--disabled"}, {"--name", "--server", "--user", "--address"}};
  std::optional<CommandArgs> parsed = Arguments(args, known, "add", 0, context, "");
  if (!parsed) return kExitUsage;
  std::vector<std::string> missing;
  for (const char* option : {"--name", "--server", "--user"})
    if (!parsed->Value(option)) missing.push_back(option);
  if (!missing.empty()) {
    std::string list;
    for (size_t i = 0; i < missing.size(); ++i)
      list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    return UsageError(context, "account add", "account add needs " + list);
  }
  AccountFields fields;
  std::string problem;
  // Every field is checked before the data is loaded, so bad input leaves the files untouched.
  if (!CheckFields(*parsed, fields, problem)) return UsageError(context, "account add", problem);

  CommandStore run(context);
  if (!run.Load(FolderUse::Write)) return kExitFailed;
  // A duplicate name is refused before the password is read from standard input.
  if (FindAccount(run.data(), *fields.name) != nullptr)
    return UsageError(context, "account add", "an account named '" + *fields.name + "' exists already");
  std::optional<std::string> password = NewPassword(context, PasswordOwner(*fields.user, *fields.server));
  if (!password) return kExitUsage;
  model::MailAccount added;
  added.name = *fields.name;
  added.server = *fields.server;
  added.user = *fields.user;
  added.address = fields.address.value_or("");
  added.password = *password;
  added.disabled = fields.disabled.value_or(false);
  // New accounts go to the head of the list.
  run.data().store.accounts.insert(run.data().store.accounts.begin(), std::move(added));
  // Save's result is the exit code.
  return run.Save();
}

int Set(const std::vector<std::string>& args, const CommandContext& context) {
  const KnownOptions known{{"--enable", "--disable"}, {"--server", "--user", "--address"}};
  std::optional<CommandArgs> parsed = Arguments(args, known, "set", 1, context, "the account's name");
  if (!parsed) return kExitUsage;
  AccountFields fields;
  std::string problem;
  if (!CheckFields(*parsed, fields, problem)) return UsageError(context, "account set", problem);
  // The name itself cannot be changed here because --name is not a known option of set.
  if (!fields.server && !fields.user && !fields.address && !fields.disabled)
    return UsageError(context, "account set", "account set needs something to change");

  CommandStore run(context);
  if (!run.Load(FolderUse::Write)) return kExitFailed;
  // The lookup uses the trimmed operand, but the error message shows the operand as typed.
  model::MailAccount* account = FindAccount(run.data(), common::Trimmed(parsed->operands[0]));
  if (account == nullptr)
    return UsageError(context, "account set", "there is no account named '" + parsed->operands[0] + "'");
  if (fields.server) account->server = *fields.server;
  if (fields.user) account->user = *fields.user;
  if (fields.address) account->address = *fields.address;
  if (fields.disabled) account->disabled = *fields.disabled;
  return run.Save();
}

int Password(const std::vector<std::string>& args, const CommandContext& context) {
  // password takes no options, only the account's name.
  std::optional<CommandArgs> parsed = Arguments(args, {}, "password", 1, context, "the account's name");
  if (!parsed) return kExitUsage;
  CommandStore run(context);
  if (!run.Load(FolderUse::Write)) return kExitFailed;
  model::MailAccount* account = FindAccount(run.data(), common::Trimmed(parsed->operands[0]));
  if (account == nullptr)
    return UsageError(context, "account password", "there is no account named '" + parsed->operands[0] + "'");
  std::optional<std::string> password = NewPassword(context, PasswordOwner(account->user, account->server));
  if (!password) return kExitUsage;
  account->password = *password;
  return run.Save();
}

int List(const std::vector<std::string>& args, const CommandContext& context) {
  std::optional<CommandArgs> parsed = Arguments(args, {{"--header"}, {}}, "list", 0, context, "");
  if (!parsed) return kExitUsage;
  CommandStore run(context);
  // Read use is enough because list saves nothing.
  if (!run.Load(FolderUse::Read)) return kExitFailed;
  // The optional header is printed first, then one tab-separated line per account in stored order,
  // with the state "enabled" or "disabled".
  if (parsed->Has("--header")) context.io.out << TabSeparatedLine({"name", "address", "server", "user", "state"});
  for (const model::MailAccount& account : run.data().store.accounts)
    context.io.out << TabSeparatedLine(
        {account.name, account.address, account.server, account.user, account.disabled ? "disabled" : "enabled"});
  return kExitOk;
}

int Remove(const std::vector<std::string>& args, const CommandContext& context) {
  std::optional<CommandArgs> parsed = Arguments(args, {}, "remove", 1, context, "the account's name");
  if (!parsed) return kExitUsage;
  CommandStore run(context);
  if (!run.Load(FolderUse::Write)) return kExitFailed;
  const std::string name = common::Trimmed(parsed->operands[0]);
  // erase_if removes every account with that name and returns how many it removed; zero means
  // there was none.
  if (std::erase_if(run.data().store.accounts, [&](const model::MailAccount& a) { return a.name == name; }) == 0)
    return UsageError(context, "account remove", "there is no account named '" + name + "'");
  return run.Save();
}

}  // namespace

int RunAccountCommand(const std::vector<std::string>& args, const CommandContext& context) {
  // With no words after "account" the action is empty, and the message lists the subcommands.
  const std::string action = args.empty() ? "" : args[0];
  if (action == "add") return Add(args, context);
  if (action == "set") return Set(args, context);
  if (action == "password") return Password(args, context);
  if (action == "list") return List(args, context);
  if (action == "remove") return Remove(args, context);
  return UsageError(context, "account",
                    action.empty() ? "account needs add, set, password, list or remove"
                                   : "unknown account command: " + action);
}

}  // namespace sorvane::cli
