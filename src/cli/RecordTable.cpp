/*
 * Turns the store's held records into table rows and prints them as tab-separated lines.
 * PrintDeletionTable takes rows that RecordRows captured before a deletion, checks each against
 * the store afterwards, and marks it kept or deleted by its account and uid.
 */
#include "cli/RecordTable.h"

#include <set>
#include <utility>

#include "cli/ConsoleText.h"
#include "model/StatusFlags.h"

namespace sorvane::cli {

std::vector<RecordRow> RecordRows(const model::ListStore& store) {
  std::vector<RecordRow> rows;
  for (const model::MailMessage& m : store.messages()) {
    // Withdrawn records are left out here and in PrintDeletionTable's held set, so a record
    // withdrawn by the deletion is reported as deleted.
    if (m.withdrawn) continue;
    std::string flags = model::StatusFlags(m);
    rows.push_back(
        {m.account, m.uid, m.fromAddress, m.subjectDisplay, m.category, m.reason, flags.empty() ? "-" : flags});
  }
  return rows;
}

std::string RecordTableHeader(bool withFate) {
  return withFate ? TabSeparatedLine({"account", "uid", "from", "subject", "category", "reason", "status", "fate"})
                  : TabSeparatedLine({"account", "uid", "from", "subject", "category", "reason", "status"});
}

int PrintRecordTable(const model::ListStore& store, std::ostream& out) {
  const std::vector<RecordRow> rows = RecordRows(store);
  for (const RecordRow& r : rows)
    out << TabSeparatedLine({r.account, r.uid, r.from, r.subject, r.category, r.reason, r.flags});
  out.flush();
  return static_cast<int>(rows.size());
}

int PrintDeletionTable(const std::vector<RecordRow>& seen, const model::ListStore& store, std::ostream& out) {
  // A uid is unique among one account's records that are held.
  std::set<std::pair<std::string, std::string>> held;
  // Holds every (account, uid) pair the store still keeps after the deletion.
  for (const model::MailMessage& m : store.messages())
    if (!m.withdrawn) held.emplace(m.account, m.uid);
  for (const RecordRow& r : seen) {
    // The look-up uses the account and uid together because a uid alone may repeat across
    // accounts.
    const char* fate = held.count({r.account, r.uid}) != 0 ? "kept" : "deleted";
    out << TabSeparatedLine({r.account, r.uid, r.from, r.subject, r.category, r.reason, r.flags, fate});
  }
  out.flush();
  return static_cast<int>(seen.size());
}

}  // namespace sorvane::cli
