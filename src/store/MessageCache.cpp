#include "store/MessageCache.h"

#include <algorithm>
#include <list>
#include <optional>
#include <vector>

#include "model/StatusFlags.h"
#include "store/CachedRecord.h"

namespace sorvane::store {
namespace {

using model::MailMessage;

// As many messages as one mailbox may hold.
constexpr int kMaxRecordsPerAccount = 100000;

constexpr const char* kRemoveRowSql = "DELETE FROM messages WHERE rowid = ?";

// Status letters compared as a set ("-" is none).
std::string LetterSet(std::string letters) {
  std::erase(letters, '-');
  std::sort(letters.begin(), letters.end());
  letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
  return letters;
}

// What the user and the engine made of the record goes; the status list's
// letters come back as for a new record, and the classifier takes it up
// again from the body analysis. The texts and header fields stay.
void ClassifyAgain(MailMessage& record, const std::string& statusLetters) {
  record.category.clear();
  record.reason.clear();
  record.colour = 0;
  record.mark.clear();
  record.junkTag = record.junkBin = record.friendTag = record.acceptTag = record.deleteTag = 0;
  record.restoredFlag = record.keepFlag = 0;
  record.rulesDone = record.contentDone = record.dnsblDone = record.classified = 0;
  record.checksum = 0;
  record.urls.clear();
  record.attachmentName.clear();
  record.analysisReleased = 0;
  model::ApplyStatusFlags(record, statusLetters);
}

// Appends a cached record to the chain as a record that has its headers.
void Adopt(model::ListStore& store, MailMessage&& cached, const std::string& cachedLetters) {
  const std::string statusLetters = store.FindStatus(cached.uid);
  MailMessage& record = *store.FindOrAddMessage(cached.uid, cached.account);
  cached.number = record.number;
  record = std::move(cached);
  if (LetterSet(cachedLetters) != LetterSet(statusLetters)) ClassifyAgain(record, statusLetters);
  // A junk checksum learned later re-marks the records filed under it.
  if (record.checksum != 0) store.NoteChecksum(record);
  store.UpdateStatus(record);
}

}  // namespace

bool MessageCache::Open(std::string& problem) {
  if (database_ != nullptr) return true;
  database_ = SqliteDatabase::OpenOrRebuild(path_, kMessageCacheVersion, CachedRecordSchema(), problem);
  if (database_ == nullptr) return false;
  database_->LimitLength(kMaxCachedRowBytes);
  return true;
}

void MessageCache::Rebuild(std::string& problem) {
  database_.reset();
  saved_.clear();
  unclaimed_.clear();
  SqliteDatabase::Remove(path_);
  std::string openProblem;
  if (!Open(openProblem)) problem += "; " + openProblem;
}

MessageCache::LoadReport MessageCache::Load(model::ListStore& store, const std::set<std::string>& accounts) {
  LoadReport report;
  saved_.clear();
  unclaimed_.clear();
  if (!Open(report.problem)) return report;

  struct Staged {
    MailMessage record;
    CachedKey key;
  };
  // A list: each record leaves it as it goes to the chain, so the two never
  // hold the records twice over.
  std::list<Staged> staged;
  {
    std::map<std::string, int> perAccount;
    SqliteDatabase::Statement read = database_->Prepare(ReadCachedRecordsSql());
    while (read.Step()) {
      CachedKey key = ReadCachedKey(read);
      if (accounts.count(key.account) == 0) {
        unclaimed_.push_back(key.rowid);
        continue;
      }
      std::optional<MailMessage> record = ReadCachedRecord(read);
      if (!record || ++perAccount[key.account] > kMaxRecordsPerAccount) {
        unclaimed_.push_back(key.rowid);
        ++report.unusable;
        continue;
      }
      staged.push_back({std::move(*record), std::move(key)});
    }
    if (!read.ok() || read.failed()) {
      // Damaged where the open's check did not look: nothing is taken from it.
      report.problem = database_->lastError();
      report.unusable = 0;
      staged.clear();
    }
  }
  if (!report.problem.empty()) {
    Rebuild(report.problem);
    return report;
  }
  for (; !staged.empty(); staged.pop_front()) {
    Staged& entry = staged.front();
    Key key{entry.key.account, entry.key.uid};
    if (store.FindAccountMessage(key.second, key.first) != nullptr) {
      // Two rows of one key (a table we did not make): the first one counts.
      unclaimed_.push_back(entry.key.rowid);
      ++report.unusable;
      continue;
    }
    Adopt(store, std::move(entry.record), entry.key.statusLetters);
    saved_[key] = {entry.key.rowid, CachedRecordDigest(*store.FindAccountMessage(key.second, key.first))};
    ++report.records;
  }
  return report;
}

MessageCache::SaveReport MessageCache::Save(const model::ListStore& store, std::string& problem) {
  SaveReport report;
  problem.clear();
  if (!Open(problem)) return report;

  // The records the file is to hold, in chain order; null for one that holds
  // more than a header fetch keeps (its row, if any, stays as it is).
  struct Held {
    Key key;
    const MailMessage* record;
    std::uint64_t digest;
  };
  std::vector<Held> held;
  std::set<Key> heldKeys;
  for (const MailMessage& record : store.messages()) {
    if (!Cacheable(record)) continue;
    Key key{record.account, record.uid};
    if (!heldKeys.insert(key).second) continue;
    const bool fits = FitsCache(record);
    held.push_back({std::move(key), fits ? &record : nullptr, fits ? CachedRecordDigest(record) : 0});
  }

  SqliteDatabase::Transaction transaction(*database_);
  SqliteDatabase::Statement write = database_->Prepare(WriteCachedRecordSql());
  SqliteDatabase::Statement remove = database_->Prepare(kRemoveRowSql);
  bool ok = transaction.active() && write.ok() && remove.ok();
  const auto removeRow = [&](std::int64_t rowid) {
    if (!ok) return;
    ok = remove.Bind(1, rowid).Run();
    remove.Reset();
    ++report.removed;
  };
  // Removed first: a row written below may take the key of one removed.
  for (std::int64_t rowid : unclaimed_) removeRow(rowid);
  for (const auto& [key, row] : saved_)
    if (heldKeys.count(key) == 0) removeRow(row.rowid);

  std::map<Key, Row> next;
  for (Held& entry : held) {
    if (!ok) break;
    const auto old = saved_.find(entry.key);
    if (entry.record == nullptr || (old != saved_.end() && old->second.digest == entry.digest)) {
      if (old != saved_.end()) next.insert(*old);
      continue;
    }
    BindCachedRecord(write, *entry.record);
    ok = write.Step();
    next[std::move(entry.key)] = {write.Int64(0), entry.digest};
    write.Reset();
    ++report.written;
  }
  if (!ok || !transaction.Commit()) {
    problem = database_->lastError();
    return {};
  }
  saved_ = std::move(next);
  unclaimed_.clear();
  return report;
}

}  // namespace sorvane::store
