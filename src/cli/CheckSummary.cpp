/*
 * Builds the per-account outcome of a check for the command line. CountAccounts counts rows from
 * the table taken after the check and records still in the store, under the caller's lock.
 * AddOutcomes then fills in each account's final state from the engine once its worker has ended.
 * SummaryLine renders one summary as a single line.
 */
#include "cli/CheckSummary.h"

#include "app/Engine.h"
#include "common/ControlBytes.h"

namespace sorvane::cli {

namespace {

std::string Count(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::vector<AccountSummary> CountAccounts(const std::vector<std::string>& accounts, const std::vector<RecordRow>& seen,
                                          const model::ListStore& store, const std::set<std::string>& known,
                                          bool deleting) {
  // Pairs of account and uid for records still held; a row seen before deletion whose pair is
  // missing here was deleted on the server.
  std::set<std::pair<std::string, std::string>> held;
  for (const model::MailMessage& m : store.messages())
    if (!m.withdrawn) held.emplace(m.account, m.uid);

  std::vector<AccountSummary> summaries;
  for (const std::string& account : accounts) {
    AccountSummary summary;
    summary.account = account;
    for (const RecordRow& row : seen) {
      if (row.account != account) continue;
      ++summary.messages;
      // `known` holds uids only, not account and uid pairs.
      summary.fresh += known.count(row.uid) == 0;
      // A row counts as junk when its flags hold 'J'.
      summary.junk += row.flags.find('J') != std::string::npos;
      if (deleting && held.count({account, row.uid}) == 0) ++summary.deleted;
    }
    for (const model::MailMessage& m : store.messages()) {
      if (m.account != account) continue;
      summary.quarantined += m.quarantined != 0;
      // Only records that are not withdrawn count, so the count means still on the server.
      if (deleting) summary.tagged += m.deleteTag != 0 && !m.withdrawn;
    }
    summaries.push_back(summary);
  }
  return summaries;
}

void AddOutcomes(std::vector<AccountSummary>& summaries, const app::Engine& engine) {
  for (AccountSummary& summary : summaries) {
    const app::AccountResult result = engine.accountResult(summary.account);
    summary.lastStatus = result.status;
    summary.errors = result.errors;
    // An account counts as checked only when it ended Completed with no error status along the
    // way.
    summary.checked = summary.errors == 0 && result.state == model::AccountState::Completed;
  }
}

std::string SummaryLine(const AccountSummary& s) {
  const std::string state = s.checked             ? "checked"
                            : s.lastStatus.empty() ? "not checked"
                                                   : "not checked (" + s.lastStatus + ")";
  // Control bytes are escaped over the whole line because the account name and status text come
  // from stored data.
  return common::EscapeControlBytes(s.account + ": " + state + ", " + Count(s.messages, "message", "messages") + ", " +
                     std::to_string(s.fresh) + " new, " + std::to_string(s.junk) + " junk, " +
                     std::to_string(s.deleted) + " deleted, " + std::to_string(s.quarantined) + " quarantined, " +
                     Count(s.errors, "error", "errors"));
}

}  // namespace sorvane::cli
