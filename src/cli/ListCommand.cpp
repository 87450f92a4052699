// sorvane-cli list show | add | remove
#include "cli/ListCommand.h"

#include <algorithm>
#include <optional>

#include "cli/CommandInput.h"
#include "cli/ConsoleStore.h"
#include "cli/ConsoleText.h"
#include "cli/ExitCodes.h"
#include "common/TextUtil.h"
#include "filter/Lists.h"

namespace sorvane::cli {
namespace {

// One of the sender lists and the operations that change it.
struct SenderList {
  // The word that picks this list on the command line; FindList compares it exactly with the
  // second argument.
  const char* name;
  const char* title;  // as a sentence names it
  // Member pointer into ListStore, so one row reaches its list in any loaded store as store.*list;
  // Change also compares it to pick the reject list's own refusal text.
  model::AddressList model::ListStore::*list;
  // The filter operations that change the list; Change calls them under the store lock and learns
  // their effect only by diffing every list afterwards.
  void (*add)(model::ListStore&, const std::string&);
  void (*remove)(model::ListStore&, const std::string&);
};

// Change's before[] is indexed by these rows, and changes are printed in this row order.
constexpr SenderList kLists[] = {
    {"reject", "the reject list", &model::ListStore::rejectList, filter::AddToReject, filter::RemoveReject},
    {"friend", "the friend list", &model::ListStore::friendList, filter::AddFriend, filter::RemoveFriend},
    {"white", "the whitelist", &model::ListStore::whiteList, filter::AddWhite, filter::RemoveWhite},
    {"contact", "the contact list", &model::ListStore::contactList, filter::AddContact, filter::RemoveContact},
};

// Case-sensitive match on the list word; null for an unknown word, which RunListCommand reports as
// a usage error.
const SenderList* FindList(const std::string& name) {
  for (const SenderList& list : kLists)
    if (name == list.name) return &list;
  return nullptr;
}

// The entries' texts in list order; Change compares two such snapshots to see what an operation
// added or removed.
std::vector<std::string> Texts(const model::AddressList& list) {
  std::vector<std::string> texts;
  for (const model::AddressEntry& entry : list) texts.push_back(entry.text);
  return texts;
}

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Why the reject list took nothing: the operation says nothing itself.
std::string RejectRefusal(model::ListStore& store, const std::string& entry) {
  // Tries three causes in this order: an account's own address (lowercased, as the entry is), a
  // missing or leading '@', and otherwise the list covering the entry already.
  for (const model::MailAccount& account : store.accounts)
    if (common::ToLower(account.address) == entry) return "it is the address of one of your accounts";
  if (entry.find('@') == std::string::npos || entry.front() == '@')
    return "a reject entry needs an '@' before its domain (*@example.com rejects a whole domain)";
  return "the reject list rejects it already";
}

// Loads read-only and prints one single-field line per entry; an empty list prints nothing and
// still returns kExitOk.
int Show(const SenderList& list, const CommandContext& context) {
  CommandStore run(context);
  if (!run.Load(FolderUse::Read)) return kExitFailed;
  for (const std::string& text : Texts(run.data().store.*list.list))
    context.io.out << TabSeparatedLine({text});
  return kExitOk;
}

int Change(const SenderList& list, bool adding, const std::string& given, const CommandContext& context) {
  std::string problem;
  std::optional<std::string> field = ConfigField("the entry", given, false, problem);
  // A blank is refused even when the rest of the entry is accepted.
  if (field && field->find(' ') != std::string::npos) problem = "the entry '" + *field + "' holds a blank";
  if (!field || !problem.empty()) return UsageError(context, "list", problem);
  const std::string entry = common::ToLower(*field);
  if (adding && entry.front() == '~')
    return UsageError(context, "list",
                      "exceptions (~address) are made by removing an address that a wildcard covers");

  CommandStore run(context);
  if (!run.Load(FolderUse::Write)) return kExitFailed;
  model::ListStore& store = run.data().store;
  // Snapshot of all four lists, not just the target, because one operation can take the sender out
  // of the others.
  std::vector<std::vector<std::string>> before;
  for (const SenderList& each : kLists) before.push_back(Texts(store.*each.list));
  {
    auto lock = store.Lock();
    (adding ? list.add : list.remove)(store, entry);
  }
  // What changed, in every list: a sender taken into one of reject, friend
  // and white leaves the other two.
  bool changed = false;
  for (size_t i = 0; i < std::size(kLists); ++i) {
    const std::vector<std::string> after = Texts(store.*kLists[i].list);
    for (const std::string& text : before[i])
      if (!Holds(after, text)) context.io.out << TabSeparatedLine({"removed", kLists[i].name, text});
    for (const std::string& text : after)
      if (!Holds(before[i], text)) context.io.out << TabSeparatedLine({"added", kLists[i].name, text});
    changed = changed || after != before[i];
  }
  if (!changed) {
    // &list - kLists is the row index of list, which FindList always takes from kLists.
    const std::vector<std::string>& listed = before[&list - kLists];
    if (!adding) return UsageError(context, "list", "'" + entry + "' is not in " + list.title);
    if (Holds(listed, entry)) return UsageError(context, "list", "'" + entry + "' is in " + list.title + " already");
    // Only the reject list gets a specific reason; the others fall back to saying they cover the
    // entry already.
    const std::string why = list.list == &model::ListStore::rejectList ? RejectRefusal(store, entry)
                                                                        : list.title + std::string(" covers it already");
    return UsageError(context, "list", "'" + entry + "' was not added to " + list.title + ": " + why);
  }
  // Reached only when some list changed, so a refused or empty change never writes the data
  // folder.
  return run.Save();
}

}  // namespace

// Checks run in order action, list word, argument count; for example "list add friend" with no
// entry passes the first two and fails with "list add needs one entry".
int RunListCommand(const std::vector<std::string>& args, const CommandContext& context) {
  const std::string action = args.empty() ? "" : args[0];
  if (action != "show" && action != "add" && action != "remove")
    return UsageError(context, "list", action.empty() ? "list needs show, add or remove" : "unknown list command: " + action);
  const size_t wanted = action == "show" ? 2 : 3;
  if (args.size() < 2) return UsageError(context, "list", "list " + action + " needs a list: reject, friend, white or contact");
  const SenderList* list = FindList(args[1]);
  if (list == nullptr)
    return UsageError(context, "list", "unknown list '" + args[1] + "'; the lists are reject, friend, white and contact");
  if (args.size() != wanted)
    return UsageError(context, "list", action == "show" ? "list show takes only the list" : "list " + action + " needs one entry");
  if (action == "show") return Show(*list, context);
  return Change(*list, action == "add", args[2], context);
}

}  // namespace sorvane::cli
